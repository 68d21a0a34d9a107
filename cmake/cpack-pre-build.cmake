# Run by cpack on the installed tree of a package before it packs it (CPACK_PRE_BUILD_SCRIPTS).
# In the .deb, Debian's copyright file holds the licence: Debian wants no second copy of it. Nor
# does the .deb hold the page (see packaging.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(installed "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
  file(REMOVE "${installed}/${CPACK_D88CUT_DOCDIR}/LICENSE")
  if(CPACK_D88CUT_PAGE_DIR)
    file(REMOVE_RECURSE "${installed}/${CPACK_D88CUT_PAGE_DIR}")
  endif()
endif()
