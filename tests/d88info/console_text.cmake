# d88info on a Windows console, under Wine: run in a pseudo-terminal, which Wine makes the
# program's console, it must show a Japanese file name as the same characters, in its listing
# (standard output) and in its message (standard error). Were it to write the UTF-8 bytes as
# they are, the console would read them in its code page (437) and show other characters.
#   cmake -DSCRIPT=<script> -DWINE_LOADER=<wine64> -DWINEPREFIX=<prefix> -DPROGRAM=<d88info.exe>
#         -DWORK_DIR=<scratch folder> -P console_text.cmake
cmake_minimum_required(VERSION 3.25)
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# "ディスク1.d88" in UTF-8.
string(ASCII 227 131 135 227 130 163 227 130 185 227 130 175 japanese)
set(name "${japanese}1.d88")
set(missing "${japanese}2.d88")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/${name}" "")

# Runs the program on `file` in a pseudo-terminal; the text it shows goes to `screen`.
function(run_on_console file screen)
  execute_process(
    COMMAND "${SCRIPT}" -q -c "\"${WINE_LOADER}\" \"${PROGRAM}\" \"${file}\"" /dev/null
    WORKING_DIRECTORY "${WORK_DIR}"
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
  # Wine's console draws with escape sequences (the cursor, a blank as a move right): drop them.
  string(ASCII 27 escape)
  string(REGEX REPLACE "${escape}\\[[?0-9;]*[A-Za-z]" "" output "${output}")
  set(${screen} "${output}" PARENT_SCOPE)
endfunction()

run_on_console("${name}" listing)
if(NOT listing MATCHES "${name}: 0 bytes")
  message(FATAL_ERROR "The listing does not show the name ${name}:\n${listing}")
endif()
run_on_console("${missing}" message)
if(NOT message MATCHES "${missing}: cannot be opened")
  message(FATAL_ERROR "The message does not show the name ${missing}:\n${message}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
