# Fails unless `mkdemo --list SCORES...` prints exactly EXPECTED (a ;-list), in order.
# EMULATOR runs a cross-built mkdemo (Wine); there the lines end in CR LF.
execute_process(COMMAND ${EMULATOR} ${MKDEMO} --list ${SCORES} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(REPLACE "\r" "" out "${out}")
string(STRIP "${out}" out)
string(REPLACE "\n" ";" listed "${out}")
if(NOT rc EQUAL 0 OR NOT "${listed}" STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "mkdemo --list gives '${listed}' (status ${rc}); demo/CMakeLists.txt lists '${EXPECTED}'")
endif()
