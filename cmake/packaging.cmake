# What `cmake --install` puts where, and the packages that `cpack` makes of it:
# - on Windows (the MinGW-w64 build), a zip: d88cut-VERSION-win64/ holding d88cut.exe,
#   d88info.exe, the Japanese start file (はじめにお読みください.txt), README.md, README.ja.md,
#   LICENSE.txt and the manual pages as text (d88cut.txt, d88info.txt and the Japanese
#   d88cut.ja.txt, d88info.ja.txt; rendered by groff at build time, with no hyphenation, or the
#   .1 sources in man/ where groff is missing), all with Windows line ends, the Japanese ones
#   with a byte-order mark, and the page d88cut.html;
# - elsewhere, a .tar.gz of the usual tree: bin/, share/man/man1/ and share/man/ja/man1/ (the
#   pages gzipped), share/doc/d88cut/ (README.md, README.ja.md, LICENSE, Debian's copyright
#   and changelog.gz) and share/d88cut/d88cut.html, the page; and where dpkg is found, a .deb
#   that installs the same under /usr but the page, as Debian wants it (lintian-clean).
# The page is built by the build for Emscripten (tool/web), not by this one; see D88CUT_PAGE.
# The packages land in packages/ of the build tree, with SHA256SUMS beside them. Two builds of one
# commit give the same bytes: the files are dated to the last commit (SOURCE_DATE_EPOCH), and
# cmake/cpack-post-build.cmake makes the archives again with sorted entries, owner root and
# modes that do not depend on the umask.
# The manual pages, by their paths under man/ without the .1: English, then Japanese.
set(manual_pages d88cut d88info ja/d88cut ja/d88info)
if(D88CUT_REQUIRE_ALL_PARTS)
  set(packaging_tool_missing FATAL_ERROR)
else()
  set(packaging_tool_missing STATUS)
endif()

# The time the packages date their files to: SOURCE_DATE_EPOCH where it is set, else the time of
# the last commit, else (a source tree without its history) the time of CMakeLists.txt.
set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT source_date_epoch MATCHES "^[0-9]+$")
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --git-path logs/HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_paths ERROR_QUIET
      RESULT_VARIABLE git_result OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" git_paths "${git_paths}")
    list(LENGTH git_paths git_path_count)
    if(git_result EQUAL 0 AND git_path_count EQUAL 2)
      list(GET git_paths 0 git_top)
      get_filename_component(git_top "${git_top}" REALPATH)
      get_filename_component(source_top "${PROJECT_SOURCE_DIR}" REALPATH)
    endif()
    # Only this project's own history, not that of a repository around an unpacked copy.
    if(git_top AND git_top STREQUAL source_top)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE source_date_epoch ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      # A new commit configures again, so that the packages take its time.
      list(GET git_paths 1 head_log)
      get_filename_component(head_log "${head_log}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(EXISTS "${head_log}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
      endif()
    endif()
  endif()
  if(NOT source_date_epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt source_date_epoch "%s" UTC)
  endif()
endif()

# The page, d88cut.html: both programs in one web page, made by the build for Emscripten
# (tool/web, the preset "web"), which this build cannot make. D88CUT_PAGE names it; where it is
# not given, the page of the build tree build-web (the preset's) is taken where it is there. It
# goes into the zip and the .tar.gz as it is, checked at packing to be of this version. The .deb
# holds no page (cmake/cpack-pre-build.cmake takes it out): it is minified JavaScript with a
# library vendored in, without its sources beside it, which Debian wants in no binary package,
# and whoever installs the .deb has the programs themselves.
set(D88CUT_PAGE "" CACHE FILEPATH
  "The page d88cut.html (built with Emscripten, tool/web) that the zip and the .tar.gz hold")
set(packaged_page "${D88CUT_PAGE}")
set(default_page ${PROJECT_SOURCE_DIR}/build-web/tool/web/d88cut.html)
if(NOT packaged_page AND EXISTS ${default_page})
  set(packaged_page ${default_page})
endif()
if(packaged_page AND NOT EXISTS "${packaged_page}")
  message(FATAL_ERROR "D88CUT_PAGE: ${packaged_page} does not exist; build the page first "
    "(cmake --preset web && cmake --build --preset web)")
elseif(packaged_page)
  message(STATUS "The packages hold the page ${packaged_page}")
elseif(D88CUT_REQUIRE_ALL_PARTS)
  message(FATAL_ERROR "No page, d88cut.html, for the packages: build it first with the preset "
    "web, or name it with -DD88CUT_PAGE=PATH")
else()
  message(STATUS "No page, d88cut.html: the packages are made without it (build it first with "
    "the preset web, or name it with -DD88CUT_PAGE=PATH)")
endif()
if(packaged_page)
  if(WIN32)
    set(page_destination .)
  else()
    set(page_destination ${CMAKE_INSTALL_DATADIR}/d88cut)
  endif()
  install(CODE "set(page \"${packaged_page}\")\nset(version \"${PROJECT_VERSION}\")")
  install(CODE [[
    set(generator "<meta name=\"generator\" content=\"d88cut ${version}\">")
    file(STRINGS "${page}" found LIMIT_COUNT 1 REGEX "<meta name=\"generator\"")
    if(NOT found STREQUAL generator)
      message(FATAL_ERROR "${page} is not the page of d88cut ${version} (${found}): build it again")
    endif()]])
  install(FILES ${packaged_page} DESTINATION ${page_destination})
endif()
set(CPACK_D88CUT_PAGE_DIR ${CMAKE_INSTALL_DATADIR}/d88cut)

# Directories as the install creates them, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # Everything side by side at the top of the zip, as Windows programs come.
  install(TARGETS d88cut d88info RUNTIME DESTINATION .)
  # The texts with Windows line ends, the Japanese ones with a byte-order mark too (see
  # cmake/windows-text.cmake): each as SOURCE=NAME, or SOURCE=NAME=bom. The start file is installed under
  # an ASCII name, which cpack's own archiver takes in any locale, and takes its Japanese name
  # when the zip is made again (cmake/cpack-post-build.cmake).
  set(windows_texts README.md=README.md README.ja.md=README.ja.md=bom LICENSE=LICENSE.txt
    packaging/windows/start.ja.txt=start.ja.txt=bom)
  set(texts)
  foreach(entry ${windows_texts})
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 name)
    list(LENGTH entry fields)
    set(bom OFF)
    if(fields EQUAL 3)
      set(bom ON)
    endif()
    set(text ${PROJECT_BINARY_DIR}/windows-text/${name})
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows-text
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${text}
        -DBOM=${bom} -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
      DEPENDS ${source} cmake/windows-text.cmake
      COMMENT "Writing ${name} with Windows line ends"
      VERBATIM)
    list(APPEND texts ${text})
  endforeach()
  add_custom_target(windows_text ALL DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)
  find_program(D88CUT_GROFF groff)
  if(D88CUT_GROFF)
    set(manual_texts)
    foreach(page ${manual_pages})
      # ja/d88cut.1 becomes d88cut.ja.txt, beside d88cut.txt.
      set(language)
      set(bom OFF)
      string(REGEX REPLACE "^(.*)/(.*)$" "\\2.\\1" name "${page}")
      if(NOT name STREQUAL page)
        string(REGEX REPLACE "/.*$" "" language "${page}")
        set(bom ON)
      endif()
      set(text ${PROJECT_BINARY_DIR}/man/${name}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -DGROFF=${D88CUT_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
          -DTEXT=${text} -DLANGUAGE=${language} -DLINE_ENDS=CRLF -DBOM=${bom}
          -P ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
        DEPENDS man/${page}.1 cmake/render-manual.cmake
        COMMENT "Rendering the manual page man/${page}.1 as text"
        VERBATIM)
      list(APPEND manual_texts ${text})
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${manual_texts})
    install(FILES ${manual_texts} DESTINATION .)
  else()
    message(${packaging_tool_missing}
      "groff not found (groff-base): the Windows package holds the manual pages as .1 sources")
    foreach(page ${manual_pages})
      get_filename_component(folder man/${page}.1 DIRECTORY)
      install(FILES man/${page}.1 DESTINATION ${folder})
    endforeach()
  endif()
  # The zip is made again from a tree of one time stamp (touch) in sorted order (zip).
  # dd marks the names that are not ASCII as UTF-8 in the zip, as Info-ZIP's zip does not.
  find_program(D88CUT_ZIP zip)
  find_program(D88CUT_TOUCH touch)
  find_program(D88CUT_DD dd)
  if(NOT D88CUT_ZIP OR NOT D88CUT_TOUCH OR NOT D88CUT_DD)
    message(${packaging_tool_missing} "zip, touch or dd not found: the Windows package is not "
      "reproducible, and its start file has an ASCII name")
  endif()
  set(packaged_start_file start.ja.txt)  # its name in the zip, which the tests check
  if(D88CUT_ZIP AND D88CUT_TOUCH AND D88CUT_DD)
    set(CPACK_D88CUT_ZIP ${D88CUT_ZIP})
    set(CPACK_D88CUT_TOUCH ${D88CUT_TOUCH})
    set(CPACK_D88CUT_DD ${D88CUT_DD})
    set(packaged_start_file はじめにお読みください.txt)
  endif()
  set(CPACK_D88CUT_START_FILE start.ja.txt=${packaged_start_file})
else()
  install(TARGETS d88cut d88info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped (cpack strips) as Debian strips: without the compiler's .comment too.
  if(CMAKE_OBJCOPY)
    install(CODE "set(objcopy \"${CMAKE_OBJCOPY}\")\nset(bindir \"${CMAKE_INSTALL_BINDIR}\")")
    install(CODE [[
      if(CMAKE_INSTALL_DO_STRIP)
        foreach(program d88cut d88info)
          execute_process(COMMAND "${objcopy}" --remove-section=.comment
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${bindir}/${program}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
      endif()]])
  endif()

  # The manual pages and the changelog gzipped, without a name or time in the gzip header.
  find_program(D88CUT_GZIP gzip REQUIRED)
  # The Japanese pages go to man/ja/man1, where man finds them for a Japanese locale and reads
  # them with groff's Japanese rules.
  set(gzipped)
  foreach(source ${manual_pages} packaging/debian/changelog)
    if(NOT source MATCHES "^packaging/")
      set(source man/${source}.1)
    endif()
    set(copy ${PROJECT_BINARY_DIR}/gzipped/${source})
    get_filename_component(copy_dir ${copy} DIRECTORY)
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${copy_dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
      COMMAND ${D88CUT_GZIP} -n -9 -f ${copy}
      DEPENDS ${source}
      COMMENT "Compressing ${source}"
      VERBATIM)
    if(source MATCHES "^man/ja/")
      install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
    elseif(source MATCHES "^man/")
      install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      set(changelog ${copy}.gz)
    endif()
    list(APPEND gzipped ${copy}.gz)
  endforeach()
  add_custom_target(gzipped_documents ALL DEPENDS ${gzipped})
  # LICENSE stays out of the .deb, whose copyright file holds the licence (cpack-pre-build).
  install(FILES README.md README.ja.md LICENSE packaging/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The tar.gz is made again by GNU tar, which sorts the entries and sets their owner and time.
  find_program(D88CUT_TAR NAMES gtar tar)
  if(D88CUT_TAR)
    execute_process(COMMAND ${D88CUT_TAR} --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
  endif()
  if(NOT tar_version MATCHES "GNU tar")
    message(${packaging_tool_missing} "GNU tar not found: the .tar.gz is not reproducible")
  else()
    set(CPACK_D88CUT_TAR ${D88CUT_TAR})
    set(CPACK_D88CUT_GZIP ${D88CUT_GZIP})
  endif()
endif()

set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "the d88cut authors")
set(CPACK_PACKAGE_CONTACT
  "Seed 4d234200 maintainers <maintainers@users.noreply.c-seed-4d234200.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_D88CUT_SOURCE_DATE_EPOCH ${source_date_epoch})
set(CPACK_D88CUT_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_D88CUT_AR ${CMAKE_AR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-project-config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-pre-build.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-post-build.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  # A .deb too, where the system is of Debian's kind.
  find_program(D88CUT_DPKG dpkg)
  if(D88CUT_DPKG)
    list(APPEND CPACK_GENERATOR DEB)
  endif()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The summary comes first from CPACK_PACKAGE_DESCRIPTION_SUMMARY; lines under 80 columns.
  string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "d88cut recognises which disk of a known three-disk set a D88 floppy-disk"
    "image holds, and cuts the thirteen files of disk 1 out of it."
    ""
    "d88info lists what a D88 file holds: its disk images, their tracks and"
    "sectors, what d88cut would cut, and a map of a disk as SVG.")
  find_program(D88CUT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(D88CUT_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()
include(CPack)
