# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so that they need no DLL beside them, and the tests run
# them under Wine (wine64), in a Wine prefix of their own inside the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
# The -posix compilers use winpthreads, which std::thread needs.
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# Libraries and headers are found for the target only, under MinGW's own root, and nlohmann-json
# in a root of the host's package alone (see host-packages.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/host-packages.cmake)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${host_package_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(D88CUT_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader for 64-bit programs")
set(D88CUT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# WINEDLLOVERRIDES keeps a new prefix from offering to install Mono and Gecko.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env
    WINEPREFIX=${D88CUT_WINE_PREFIX}
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
    ${D88CUT_WINE_LOADER})
# What the tests run, with "start" or "stop" added, before and after them all.
set(D88CUT_EMULATOR_SESSION
    ${CMAKE_COMMAND} -DWINE_LOADER=${D88CUT_WINE_LOADER} -DWINEPREFIX=${D88CUT_WINE_PREFIX}
    -P ${CMAKE_CURRENT_LIST_DIR}/wine-session.cmake)
