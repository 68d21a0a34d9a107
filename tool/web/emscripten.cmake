# What the build with Emscripten needs before the libraries are added (see the root
# CMakeLists.txt): the libraries and headers of the target are found only in Emscripten's own
# root, and nlohmann-json in a root of the host's package alone.
include(${PROJECT_SOURCE_DIR}/cmake/host-packages.cmake)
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
