# The demo's run: d88cut on the sample disk in DEMO_DIR, then where the files are. The Japanese
# line that d88cut writes in Shift_JIS is shown through ICONV as UTF-8, so that a terminal of
# today reads it; without ICONV it comes as it is.
#
#   cmake -DD88CUT=... -DDEMO_DIR=... [-DICONV=...] [-DEMULATOR=...] -P run_demo.cmake
#
# EMULATOR, where given, runs the program (Wine, for a Windows build).
if(ICONV)
  execute_process(COMMAND ${EMULATOR} ${D88CUT} sample.d88
    COMMAND ${ICONV} -f SHIFT_JIS -t UTF-8
    WORKING_DIRECTORY ${DEMO_DIR}
    RESULTS_VARIABLE statuses)
else()
  execute_process(COMMAND ${EMULATOR} ${D88CUT} sample.d88
    WORKING_DIRECTORY ${DEMO_DIR}
    RESULTS_VARIABLE statuses)
endif()
foreach(status ${statuses})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the demo's run failed (${statuses})")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "The files are in ${DEMO_DIR}")
