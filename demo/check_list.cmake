# Fails unless `mkdemo --list SCORES...` prints exactly EXPECTED (a ;-list), in order.
execute_process(COMMAND ${MKDEMO} --list ${SCORES} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(STRIP "${out}" out)
string(REPLACE "\n" ";" listed "${out}")
if(NOT rc EQUAL 0 OR NOT "${listed}" STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "mkdemo --list gives '${listed}' (status ${rc}); demo/CMakeLists.txt lists '${EXPECTED}'")
endif()
