# Renders a manual page as plain text (UTF-8, no bold or underlining by overstriking), for
# systems without man:
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DTEXT=<page.txt> -P render-manual.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND "${GROFF}" -k -man -Tutf8 -P-cbou "${PAGE}"
  OUTPUT_FILE "${TEXT}.new"
  ERROR_VARIABLE warnings
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE "${TEXT}.new")
  message(FATAL_ERROR "groff could not render ${PAGE} (${result}):\n${warnings}")
endif()
file(RENAME "${TEXT}.new" "${TEXT}")
