# d88cut.exe under Wine with a Japanese UI language (Wine takes it from LANG): its hints are
# Japanese both on a console, as Unicode (a pseudo-terminal, which Wine makes the program's
# console, then shows them in UTF-8), and redirected, in the ANSI code page (932); the line it
# has always written stays the Shift_JIS bytes it was.
# d88info.exe (-DRECORDED=OFF, which has no such line) says the same of a missing file.
#   cmake -DSCRIPT=<script> -DWINE_LOADER=<wine64> -DWINEPREFIX=<prefix> -DPROGRAM=<d88cut.exe>
#         -DRECORDED=ON -DWORK_DIR=<scratch folder> -P languages_wine.cmake
cmake_minimum_required(VERSION 3.25)
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(ENV{LANG} "ja_JP.UTF-8")
unset(ENV{LANGUAGE})
unset(ENV{LC_ALL})

# "開けません" ("cannot be opened"), in UTF-8 and in code page 932.
string(ASCII 233 150 139 227 129 145 227 129 190 227 129 155 227 130 147 utf8)
string(ASCII 138 74 130 175 130 220 130 185 130 241 cp932)
# The start of the Shift_JIS line "ファイルをオープンできません.".
string(ASCII 131 116 131 64 131 67 recorded)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(COMMAND "${WINE_LOADER}" "${PROGRAM}" missing.d88
  WORKING_DIRECTORY "${WORK_DIR}" INPUT_FILE /dev/null
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(RECORDED AND NOT err MATCHES "^${recorded}")
  message(FATAL_ERROR "Redirected, the line d88cut has always written is not as it was:\n${err}")
endif()
if(result EQUAL 0 OR NOT err MATCHES "missing.d88: ${cp932}")
  message(FATAL_ERROR "Redirected, the hint is not Japanese in code page 932 (status ${result}):\n${err}")
endif()

execute_process(
  COMMAND "${SCRIPT}" -q -c "\"${WINE_LOADER}\" \"${PROGRAM}\" missing.d88" /dev/null
  WORKING_DIRECTORY "${WORK_DIR}" INPUT_FILE /dev/null
  OUTPUT_VARIABLE screen ERROR_VARIABLE screen)
string(ASCII 27 escape)
string(REGEX REPLACE "${escape}\\[[?0-9;]*[A-Za-z]" "" screen "${screen}")
# Wine draws a blank as a move of the cursor, which the line above drops.
if(NOT screen MATCHES "missing.d88: ?${utf8}")
  message(FATAL_ERROR "On the console, the hint is not Japanese:\n${screen}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
