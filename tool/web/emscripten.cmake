# What the build with Emscripten needs before the libraries are added (see the root
# CMakeLists.txt): the libraries and headers of the target are found only in Emscripten's own
# root, where nlohmann-json, d88info's JSON library, is not. It is header-only, so the page uses
# the host's package: a second root in the build tree holds that package alone (links to its
# header and CMake folders), which lets find_package find it and puts its headers on the include
# path without the rest of /usr/include, as the MinGW-w64 toolchain file does.
set(host_package_root ${CMAKE_BINARY_DIR}/host-packages)
foreach(folder include/nlohmann share/cmake/nlohmann_json)
  if(EXISTS /usr/${folder} AND NOT EXISTS ${host_package_root}/usr/${folder})
    get_filename_component(parent ${host_package_root}/usr/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK /usr/${folder} ${host_package_root}/usr/${folder} SYMBOLIC)
  endif()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH ${host_package_root})

# Emscripten's JavaScript optimiser, run at the link, needs Debian's acorn (node-acorn), which
# the installed node finds only when NODE_PATH names Debian's folder of node modules. Each link
# of the page is started with it (see D88CUT_NODE_LAUNCHER in tool/web/CMakeLists.txt).
find_path(D88CUT_NODE_MODULES acorn/package.json
  PATHS /usr/share/nodejs /usr/lib/nodejs /usr/lib/node_modules
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "A folder of node modules that holds acorn, for Emscripten's optimiser")
if(NOT D88CUT_NODE_MODULES)
  message(FATAL_ERROR "acorn not found for Emscripten's optimiser: install node-acorn, or set "
    "D88CUT_NODE_MODULES to a folder of node modules that holds it")
endif()
set(D88CUT_NODE_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${D88CUT_NODE_MODULES})
