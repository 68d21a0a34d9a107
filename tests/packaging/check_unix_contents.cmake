# Part of check_package.cmake: the .tar.gz or the .deb, unpacked in ${unpacked}.

# The gzipped files hold their sources, and their gzip headers no name and no time (gzip -n),
# which would make two builds differ: magic, deflate, no flags, time 0.
set(gzipped share/man/man1/d88cut.1.gz=man/d88cut.1 share/man/man1/d88info.1.gz=man/d88info.1
  share/man/ja/man1/d88cut.1.gz=man/ja/d88cut.1 share/man/ja/man1/d88info.1.gz=man/ja/d88info.1
  share/doc/d88cut/changelog.gz=packaging/debian/changelog)
foreach(pair ${gzipped})
  string(REGEX REPLACE "=.*" "" file "${pair}")
  string(REGEX REPLACE ".*=" "" source "${pair}")
  file(READ "${unpacked}${file}" header HEX LIMIT 8)
  if(NOT header STREQUAL "1f8b080000000000")
    message(FATAL_ERROR "${file} in ${PACKAGE} is not gzipped without a name and a time: ${header}")
  endif()
  execute_process(COMMAND ${GZIP} -dc "${unpacked}${file}" OUTPUT_VARIABLE content
    RESULT_VARIABLE result)
  file(READ "${SOURCE_DIR}/${source}" expected_content)
  if(NOT result EQUAL 0 OR NOT content STREQUAL expected_content)
    message(FATAL_ERROR "${file} in ${PACKAGE} does not hold ${source}")
  endif()
endforeach()

# The changelog's last entry is of the package's version.
file(STRINGS "${SOURCE_DIR}/packaging/debian/changelog" entry LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT entry MATCHES "^d88cut \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts '${entry}', not with version ${VERSION}")
endif()

# The copyright file holds LICENSE: its copyright line, and its text as a field's lines (one
# space in front, a lone dot for an empty line).
file(READ "${unpacked}share/doc/d88cut/copyright" debian_copyright)
file(READ "${SOURCE_DIR}/LICENSE" license)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]*)" line "${license}")
set(holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\nPermission" "Permission" license_text "${license}")
string(REGEX REPLACE "^.*\nLicense: Expat\n" "" debian_text "${debian_copyright}")
string(REGEX REPLACE "\n \\.\n" "\n\n" debian_text "${debian_text}")
string(REGEX REPLACE "(^|\n) " "\\1" debian_text "${debian_text}")
if(NOT debian_copyright MATCHES "\nCopyright: ${holders}\n" OR
   NOT debian_text STREQUAL license_text)
  message(FATAL_ERROR "The copyright file in ${PACKAGE} does not hold LICENSE")
endif()
