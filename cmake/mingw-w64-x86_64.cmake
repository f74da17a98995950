# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so the .exe files need no DLL beside them.
# TAMBRILO_WINE_EMULATOR names a wrapper that runs a Windows program on this machine
# (scripts/wine-run.sh); with it the build runs mkdemo and the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAMBRILO_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour: its threads give std::thread and std::this_thread::sleep_until.
set(CMAKE_C_COMPILER ${TAMBRILO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMBRILO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMBRILO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMBRILO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(DEFINED ENV{TAMBRILO_WINE_EMULATOR} AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR $ENV{TAMBRILO_WINE_EMULATOR})
endif()
