# Renders a manual page as plain text (UTF-8, no bold or underlining by overstriking, no word
# hyphenated at a line end, so that a search finds every word), for systems without man:
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DTEXT=<page.txt> [-DLANGUAGE=ja] [-DLINE_ENDS=CRLF]
#         [-DBOM=ON] -P render-manual.cmake
# LANGUAGE=ja renders a Japanese page with groff's Japanese rules (ja.tmac: a line may break
# between two Japanese characters, since Japanese puts no spaces between words), as man does for
# a page under man/ja/. LINE_ENDS=CRLF ends the lines as Windows does, and BOM=ON puts a UTF-8
# byte-order mark first, by which every Notepad knows the text as UTF-8.
cmake_minimum_required(VERSION 3.25)
# -rHY=0 hyphenates no word; the lines read first (.cflags) keep a line from breaking after the
# hyphen inside a word such as "deleted-data" too.
file(WRITE "${TEXT}.prelude" ".cflags 0 -\n")
set(language_macros)
if(LANGUAGE)
  set(language_macros -m${LANGUAGE})
endif()
execute_process(
  COMMAND "${GROFF}" -Kutf8 ${language_macros} -man -rHY=0 -Tutf8 -P-cbou "${TEXT}.prelude"
    "${PAGE}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE result
  TIMEOUT 60)  # groff 1.22 can loop on a Japanese line that it finds no place to break
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} (${result}):\n${warnings}")
endif()
if(LINE_ENDS STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
if(BOM)
  string(ASCII 239 187 191 byte_order_mark)
  string(PREPEND text "${byte_order_mark}")
endif()
file(REMOVE "${TEXT}.prelude")
file(WRITE "${TEXT}.new" "${text}")
file(RENAME "${TEXT}.new" "${TEXT}")
