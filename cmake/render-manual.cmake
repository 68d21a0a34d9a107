# Renders a manual page as plain text (UTF-8, no bold or underlining by overstriking, no word
# hyphenated at a line end, so that a search finds every word), for systems without man:
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DTEXT=<page.txt> [-DLINE_ENDS=CRLF]
#         -P render-manual.cmake
# LINE_ENDS=CRLF ends the lines as Windows does.
cmake_minimum_required(VERSION 3.25)
# -rHY=0 hyphenates no word; the lines read first (.cflags) keep a line from breaking after the
# hyphen inside a word such as "deleted-data" too.
file(WRITE "${TEXT}.prelude" ".cflags 0 -\n")
execute_process(
  COMMAND "${GROFF}" -k -man -rHY=0 -Tutf8 -P-cbou "${TEXT}.prelude" "${PAGE}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} (${result}):\n${warnings}")
endif()
if(LINE_ENDS STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(REMOVE "${TEXT}.prelude")
file(WRITE "${TEXT}.new" "${text}")
file(RENAME "${TEXT}.new" "${TEXT}")
