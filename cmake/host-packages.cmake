# For a build whose target system has a root of its own (MinGW-w64, Emscripten): the host's
# /usr is for Linux, and its C headers would hide the target's. nlohmann-json, d88info's JSON
# library, is the exception: it is header-only, so the target uses the host's package. A second
# root in the build tree holds that package alone (links to its header and CMake folders), which
# lets find_package find it and puts its headers on the include path without the rest of
# /usr/include. Sets host_package_root to that root.
set(host_package_root ${CMAKE_BINARY_DIR}/host-packages)
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  foreach(folder include/nlohmann share/cmake/nlohmann_json)
    if(EXISTS /usr/${folder} AND NOT EXISTS ${host_package_root}/usr/${folder})
      get_filename_component(parent ${host_package_root}/usr/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK /usr/${folder} ${host_package_root}/usr/${folder} SYMBOLIC)
    endif()
  endforeach()
endif()
