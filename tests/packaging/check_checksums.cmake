# Checks the SHA256SUMS that cpack wrote beside the packages: it lists every package of the
# folder, once, and `sha256sum -c` finds each as listed.
#   cmake -DDIR=<package folder> -DSHA256SUM=<sha256sum> -P check_checksums.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(DIR "${DIR}" ABSOLUTE)
file(GLOB packages RELATIVE "${DIR}" "${DIR}/*.zip" "${DIR}/*.tar.gz" "${DIR}/*.deb")
list(SORT packages)
file(STRINGS "${DIR}/SHA256SUMS" lines)
set(listed)
foreach(line ${lines})
  if(NOT line MATCHES "^[0-9a-f]+  (.+)$")
    message(FATAL_ERROR "SHA256SUMS has a line that sha256sum does not read: ${line}")
  endif()
  list(APPEND listed "${CMAKE_MATCH_1}")
endforeach()
if(NOT packages OR NOT listed STREQUAL packages)
  message(FATAL_ERROR "SHA256SUMS lists '${listed}', the folder holds '${packages}'")
endif()
execute_process(COMMAND ${SHA256SUM} --check --strict SHA256SUMS WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "sha256sum -c SHA256SUMS fails in ${DIR}")
endif()
