# The catalogue of texts for translators (see po/README.md):
#   cmake --build build --target pot     makes build/po/d88cut.pot from the code
# and the test translations_complete, which fails while a po/LANG.po misses a text of the code,
# holds a fuzzy one, or does not pass msgfmt --check.
find_program(D88CUT_XGETTEXT xgettext)
find_program(D88CUT_MSGCAT msgcat)
find_program(D88CUT_MSGMERGE msgmerge)
if(NOT D88CUT_XGETTEXT OR NOT D88CUT_MSGCAT OR NOT D88CUT_MSGMERGE)
  if(D88CUT_REQUIRE_ALL_PARTS)
    message(FATAL_ERROR "xgettext, msgcat and msgmerge (gettext) are needed for the catalogue")
  endif()
  message(STATUS "gettext's xgettext not found: no target pot, no check of the translations")
  return()
endif()
set(d88cut_pot ${PROJECT_BINARY_DIR}/po/d88cut.pot)
set(d88cut_pot_command ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${d88cut_pot}
  -DXGETTEXT=${D88CUT_XGETTEXT} -DMSGCAT=${D88CUT_MSGCAT}
  -P ${PROJECT_SOURCE_DIR}/cmake/make-pot.cmake)
add_custom_target(pot
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/po
  COMMAND ${d88cut_pot_command}
  COMMENT "Making po/d88cut.pot from the code"
  VERBATIM)
if(D88CUT_BUILD_TESTS)
  add_test(NAME translations_complete
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/po
      -DXGETTEXT=${D88CUT_XGETTEXT} -DMSGCAT=${D88CUT_MSGCAT} -DMSGMERGE=${D88CUT_MSGMERGE}
      -DMSGFMT=${D88CUT_MSGFMT} -P ${PROJECT_SOURCE_DIR}/cmake/check-translations.cmake)
endif()
