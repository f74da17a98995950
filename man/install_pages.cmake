# Run by `cmake --install`: fills the pages in with the folders of the prefix they are
# installed under (which --prefix may change after the build was configured), compresses
# them and installs them. Set by man/CMakeLists.txt: PAGES_SOURCE, PAGES_STAGE, PAGES,
# VERSION, GZIP, LIBEXECDIR, DATADIR, MANDIR (the last three as GNUInstallDirs has them).
function(under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
under_prefix(libexec "${LIBEXECDIR}")
under_prefix(data "${DATADIR}")
under_prefix(man "${MANDIR}")
set(KITDIR "${libexec}/tambrilo")
set(DATADIR "${data}/tambrilo")
# A stage of this install's own: two installs of one build tree at once (into two
# prefixes) must not fill in each other's pages.
string(RANDOM LENGTH 12 stage_name)
set(PAGES_STAGE "${PAGES_STAGE}/${stage_name}")
file(MAKE_DIRECTORY "${PAGES_STAGE}")
set(staged)
foreach(name IN LISTS PAGES)
  configure_file("${PAGES_SOURCE}/${name}.1" "${PAGES_STAGE}/${name}.1" @ONLY)
  execute_process(COMMAND "${GZIP}" -9 -n -f "${name}.1" WORKING_DIRECTORY "${PAGES_STAGE}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${name}.1")
  endif()
  list(APPEND staged "${PAGES_STAGE}/${name}.1.gz")
endforeach()
file(CREATE_LINK capson.1.gz "${PAGES_STAGE}/capsoff.1.gz" SYMBOLIC)
file(INSTALL ${staged} "${PAGES_STAGE}/capsoff.1.gz" DESTINATION "${man}/man1")
file(REMOVE_RECURSE "${PAGES_STAGE}")
