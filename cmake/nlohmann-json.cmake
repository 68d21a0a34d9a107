# nlohmann-json, d88info's JSON library (header-only; Debian package nlohmann-json3-dev), as the
# target nlohmann_json::nlohmann_json. Include this file where the target is needed.
#
# A cross build finds no copy of it for the target system, and the host's include folder as a
# whole must not come before the target's C library; so it takes the host's nlohmann/ headers,
# which hold nothing of the host's platform, through a folder that holds only them.
if(TARGET nlohmann_json::nlohmann_json)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  return()
endif()
find_path(D88CUT_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
  PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT D88CUT_NLOHMANN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(nlohmann_json_only ${PROJECT_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${nlohmann_json_only})
file(CREATE_LINK ${D88CUT_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${nlohmann_json_only}/nlohmann
  SYMBOLIC COPY_ON_ERROR)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_only})
