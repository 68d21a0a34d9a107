# What `cmake --install` puts where, and the packages that `cpack` makes of it:
# - on Windows (the MinGW-w64 build), a zip: d88cut-VERSION-win64/ holding d88cut.exe,
#   d88info.exe, README.md, LICENSE.txt and the manual pages as text (d88cut.txt, d88info.txt;
#   rendered by groff at build time, or the .1 sources in man/ where groff is missing);
# - elsewhere, a .tar.gz of the usual tree: bin/, share/man/man1/ and share/doc/d88cut/
#   (README.md, LICENSE); and where dpkg is found, a .deb that installs the same under /usr.
# The packages land in packages/ of the build tree.
set(manual_pages d88cut d88info)

if(WIN32)
  # Everything side by side at the top of the zip, as Windows programs come.
  install(TARGETS d88cut d88info RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  find_program(D88CUT_GROFF groff)
  if(D88CUT_GROFF)
    set(manual_texts)
    foreach(page ${manual_pages})
      set(text ${PROJECT_BINARY_DIR}/man/${page}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -DGROFF=${D88CUT_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
          -DTEXT=${text} -P ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
        DEPENDS man/${page}.1 cmake/render-manual.cmake
        COMMENT "Rendering the manual page ${page}(1) as text"
        VERBATIM)
      list(APPEND manual_texts ${text})
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${manual_texts})
    install(FILES ${manual_texts} DESTINATION .)
  else()
    message(STATUS "groff not found: the Windows package holds the manual pages as .1 sources")
    foreach(page ${manual_pages})
      install(FILES man/${page}.1 DESTINATION man)
    endforeach()
  endif()
else()
  install(TARGETS d88cut d88info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(page ${manual_pages})
    install(FILES man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "the d88cut authors")
set(CPACK_PACKAGE_CONTACT "the d88cut authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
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
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "d88cut recognises which disk of a known three-disk set a D88 floppy-disk image holds and cuts the thirteen files of disk 1 out of it; d88info lists what a D88 file holds.")
  find_program(D88CUT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(D88CUT_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()
include(CPack)
