# Checks a package that cpack made: it holds exactly the files it should, and its programs run
# from it on their own (the Windows ones under Wine); the zip and the .tar.gz hold the page PAGE
# where one is given, byte for byte, and the .deb holds no page. Besides:
# - zip: the text manuals (English and Japanese) have Windows line ends and no word hyphenated at
#   a line end, the Japanese ones a byte-order mark; the start file START_FILE, README.md,
#   README.ja.md and LICENSE.txt are their sources with Windows line ends (and the Japanese ones
#   with a byte-order mark); a name that is not ASCII is marked as UTF-8; both programs carry a
#   version resource (read back by windres);
# - tgz, deb: the manual pages (English and Japanese) and the changelog are gzipped without a
#   name or time in the header and hold their sources, the changelog's last entry is of this
#   version, and the copyright file holds the licence of LICENSE.
#   cmake -DPACKAGE=<the archive, or a pattern that matches it alone> -DKIND=zip|tgz|deb
#         -DVERSION=<version> -DMANUAL=text|roff -DSOURCE_DIR=<the project's sources>
#         -DWORK_DIR=<scratch folder> [-DPAGE=<d88cut.html>] [-DGZIP=<gzip>]
#         [-DSTART_FILE=<the start file's name in the zip>] [-DWINDRES=<windres>]
#         [-DWINE_LOADER=<wine64> -DWINEPREFIX=<prefix>] -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB found "${PACKAGE}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "Not one package ${PACKAGE}: ${found}")
endif()
set(PACKAGE "${found}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(KIND STREQUAL "zip")
  set(top "d88cut-${VERSION}-win64/")
  set(expected d88cut.exe d88info.exe README.md README.ja.md LICENSE.txt "${START_FILE}")
  if(MANUAL STREQUAL "text")
    list(APPEND expected d88cut.txt d88info.txt d88cut.ja.txt d88info.ja.txt)
  else()
    list(APPEND expected man/d88cut.1 man/d88info.1 man/ja/d88cut.1 man/ja/d88info.1)
  endif()
  set(page d88cut.html)
  set(bin "")
  set(suffix .exe)
else()
  if(KIND STREQUAL "tgz")
    set(top "d88cut-${VERSION}-Linux-x86_64/")
  else()
    set(top "./usr/")
  endif()
  set(expected bin/d88cut bin/d88info share/man/man1/d88cut.1.gz share/man/man1/d88info.1.gz
    share/man/ja/man1/d88cut.1.gz share/man/ja/man1/d88info.1.gz
    share/doc/d88cut/README.md share/doc/d88cut/README.ja.md share/doc/d88cut/copyright
    share/doc/d88cut/changelog.gz)
  if(KIND STREQUAL "tgz")
    list(APPEND expected share/doc/d88cut/LICENSE)  # in the .deb, copyright holds it
    set(page share/d88cut/d88cut.html)
  endif()
  set(bin "bin/")
  set(suffix "")
endif()
if(PAGE AND page)
  list(APPEND expected ${page})
endif()
list(TRANSFORM expected PREPEND "${top}")
list(SORT expected)

# The archives are read in a UTF-8 locale, in which libarchive takes a name marked as UTF-8.
set(tar ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${CMAKE_COMMAND} -E tar)

# A .deb is an ar archive around the control files and a tar of the files it installs.
set(archive "${PACKAGE}")
if(KIND STREQUAL "deb")
  file(MAKE_DIRECTORY "${WORK_DIR}/deb")
  execute_process(COMMAND ${tar} xf "${PACKAGE}"
    WORKING_DIRECTORY "${WORK_DIR}/deb" RESULT_VARIABLE result)
  file(GLOB archive "${WORK_DIR}/deb/data.tar.*")
  if(NOT result EQUAL 0 OR NOT archive)
    message(FATAL_ERROR "${PACKAGE} does not open as a Debian package")
  endif()
endif()

execute_process(COMMAND ${tar} tf "${archive}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${archive} cannot be listed")
endif()
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "(^$|/$)")  # the folders
list(SORT entries)
if(NOT entries STREQUAL expected)
  string(REPLACE ";" "\n  " entries "${entries}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "${PACKAGE} holds\n  ${entries}\nnot\n  ${expected}")
endif()

# Run from the unpacked package, both programs must start and say who they are.
file(MAKE_DIRECTORY "${WORK_DIR}/unpacked")
execute_process(COMMAND ${tar} xf "${archive}"
  WORKING_DIRECTORY "${WORK_DIR}/unpacked")
set(programs "${WORK_DIR}/unpacked/${top}${bin}")
set(run)
if(WINE_LOADER)
  set(run ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= ${WINE_LOADER})
endif()
execute_process(COMMAND ${run} "${programs}d88info${suffix}" --version
  INPUT_FILE /dev/null OUTPUT_VARIABLE version ERROR_VARIABLE errors RESULT_VARIABLE result)
string(STRIP "${version}" version)
if(NOT result EQUAL 0 OR NOT version STREQUAL "d88info ${VERSION}")
  message(FATAL_ERROR "d88info from ${PACKAGE} says '${version}' (${result}) ${errors}")
endif()
execute_process(COMMAND ${run} "${programs}d88cut${suffix}"
  INPUT_FILE /dev/null OUTPUT_VARIABLE output ERROR_VARIABLE usage RESULT_VARIABLE result)
if(NOT result EQUAL 1 OR NOT usage MATCHES "^Usage: .*d88cut")
  message(FATAL_ERROR "d88cut from ${PACKAGE} gives ${result}: ${output}${usage}")
endif()

set(unpacked "${WORK_DIR}/unpacked/${top}")
if(PAGE AND page)
  file(SHA256 "${PAGE}" page_sum)
  file(SHA256 "${unpacked}${page}" packed_page_sum)
  if(NOT packed_page_sum STREQUAL page_sum)
    message(FATAL_ERROR "${page} in ${PACKAGE} is not the page ${PAGE}")
  endif()
endif()
if(KIND STREQUAL "zip")
  include(${CMAKE_CURRENT_LIST_DIR}/check_zip_contents.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/check_unix_contents.cmake)
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
