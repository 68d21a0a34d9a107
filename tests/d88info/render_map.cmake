# Draws the map of the demo's sample disk with d88info and renders it with rsvg-convert; the
# PNG it makes must not be empty.
#   cmake -DMAKE_SAMPLE_DISK=... -DD88INFO=... -DRSVG_CONVERT=... -DWORK_DIR=... -P render_map.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${MAKE_SAMPLE_DISK} ${WORK_DIR}/sample.d88)
run(${D88INFO} --map=${WORK_DIR}/sample.svg ${WORK_DIR}/sample.d88)
run(${RSVG_CONVERT} --format=png --output=${WORK_DIR}/sample.png ${WORK_DIR}/sample.svg)
file(SIZE ${WORK_DIR}/sample.png size)
if(size EQUAL 0)
  message(FATAL_ERROR "rsvg-convert made an empty PNG of the sample map")
endif()
message(STATUS "sample.png: ${size} bytes")
