# Starts or stops Wine's server and services around a run of the tests:
#   cmake -DWINE_LOADER=<wine64> -DWINEPREFIX=<prefix> -P wine-session.cmake start|stop
# Started by a test program, they would hold its standard error open for a few seconds after
# it ends, and ctest would wait for them after every test. Started here, with no console
# streams, they serve the whole run.
math(EXPR last_argument "${CMAKE_ARGC} - 1")
set(action "${CMAKE_ARGV${last_argument}}")

set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
get_filename_component(wine_dir "${WINE_LOADER}" DIRECTORY)
set(wineserver "${wine_dir}/wineserver")
set(no_streams INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)

if(action STREQUAL "start")
  # A server that a program started (listing the tests, say) quits as soon as its programs
  # are gone, and a test starting at that moment fails: end it first.
  execute_process(COMMAND "${wineserver}" -k ${no_streams})
  execute_process(COMMAND "${wineserver}" -w ${no_streams})
  # Ours stays a minute after the last program, in case the stop never comes.
  execute_process(COMMAND "${wineserver}" -p60 ${no_streams})
  # The first start in a new prefix sets the prefix up, which takes a few seconds.
  execute_process(COMMAND "${WINE_LOADER}" wineboot ${no_streams} RESULT_VARIABLE booted)
  if(NOT booted EQUAL 0)
    message(FATAL_ERROR "Wine did not start in ${WINEPREFIX}: ${booted}")
  endif()
elseif(action STREQUAL "stop")
  execute_process(COMMAND "${wineserver}" -k ${no_streams})
else()
  message(FATAL_ERROR "usage: cmake -P wine-session.cmake start|stop")
endif()
