# Checks every po/LANG.po against the texts of the code: each text translated, none fuzzy, and
# msgfmt --check content.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DXGETTEXT=... -DMSGCAT=... -DMSGMERGE=... -DMSGFMT=...
#     -P check-translations.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(pot ${WORK_DIR}/check.pot)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DOUTPUT=${pot}
    -DXGETTEXT=${XGETTEXT} -DMSGCAT=${MSGCAT} -P ${SOURCE_DIR}/cmake/make-pot.cmake
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the template could not be made")
endif()
file(GLOB po_files ${SOURCE_DIR}/po/*.po)
if(NOT po_files)
  message(FATAL_ERROR "no translation in ${SOURCE_DIR}/po")
endif()
set(faults "")
foreach(po IN LISTS po_files)
  get_filename_component(language ${po} NAME_WE)
  set(merged ${WORK_DIR}/${language}.merged.po)
  # Without fuzzy matching, a text of the code that the translation lacks stays untranslated.
  execute_process(COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching -o ${merged} ${po} ${pot}
    RESULT_VARIABLE failed)
  if(failed)
    list(APPEND faults "${language}.po: msgmerge failed")
    continue()
  endif()
  execute_process(COMMAND ${MSGFMT} --check --statistics -o /dev/null ${merged}
    RESULT_VARIABLE failed ERROR_VARIABLE statistics)
  string(STRIP "${statistics}" statistics)
  message(STATUS "${language}.po: ${statistics}")
  if(failed OR statistics MATCHES "untranslated|fuzzy")
    list(APPEND faults "${language}.po: ${statistics}")
  endif()
  # Texts that the code no longer has.
  execute_process(COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching -o ${merged}.obsolete ${po} ${pot})
  file(STRINGS ${merged}.obsolete obsolete REGEX "^#~ msgid ")
  list(LENGTH obsolete obsolete_count)
  if(obsolete_count GREATER 0)
    list(APPEND faults "${language}.po: ${obsolete_count} texts that the code no longer has")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "translations incomplete:\n  ${text}\n"
    "Update them: cmake --build build --target pot && msgmerge --update --no-fuzzy-matching "
    "po/LANG.po build/po/d88cut.pot, then translate what is new.")
endif()
