# Read by cpack before each package (CPACK_PROJECT_CONFIG_FILE): every time stamp that cpack and
# the strip of its install write is SOURCE_DATE_EPOCH, which defaults to the one configured
# (see packaging.cmake).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_D88CUT_SOURCE_DATE_EPOCH}")
endif()
