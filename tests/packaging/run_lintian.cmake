# Runs Debian's lintian on the .deb that cpack made; fails on any error or warning (the
# informational tags are shown too).
#   cmake -DLINTIAN=<lintian> -DPACKAGE=<the .deb, or a pattern that matches it alone>
#         -P run_lintian.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB found "${PACKAGE}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Not one package ${PACKAGE}: ${found}")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info "${found}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian finds fault with ${found} (${result})")
endif()
