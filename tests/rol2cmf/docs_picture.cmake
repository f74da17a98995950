# The README's picture is the program's own: drawn again from the demo song as the README
# says, it must be the file in docs/ byte for byte (after a change to the drawing or the
# check, draw it again with that command).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${DEMO}/SAINTS.ROL ${DEMO}/1238.BNK DESTINATION ${WORK})
execute_process(COMMAND ${ROL2CMF} --check --plot=check-saints.svg SAINTS.ROL
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rol2cmf --check --plot: status ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/check-saints.svg ${PICTURE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PICTURE} is not what the program draws now; draw it again: "
                      "rol2cmf --check --plot=check-saints.svg SAINTS.ROL in build/demo")
endif()
