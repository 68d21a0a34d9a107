# Makes OUTPUT, the template of every text for people that the programs and the page hold, from
# the code: the calls Tr, TrPlural and TrMark in C++, tr and trPlural in the page's script.
#   cmake -DSOURCE_DIR=... -DOUTPUT=d88cut.pot -DXGETTEXT=xgettext -DMSGCAT=msgcat -P make-pot.cmake
file(GLOB_RECURSE cpp_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tool/*.cpp ${SOURCE_DIR}/tool/*.h)
file(GLOB_RECURSE js_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tool/web/*.js)
list(FILTER js_sources EXCLUDE REGEX "/(tests|npm)/")
list(SORT cpp_sources)
list(SORT js_sources)
set(common_options --from-code=UTF-8 --add-comments=TRANSLATORS: --sort-by-file --force-po
  --package-name=d88cut "--msgid-bugs-address=d88cut developers" --no-wrap)
execute_process(COMMAND ${XGETTEXT} ${common_options} -L C++ --keyword=Tr:1 --keyword=TrPlural:1,2
    --keyword=TrMark:1 -o ${OUTPUT}.cpp.pot ${cpp_sources}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "xgettext failed on the C++ sources")
endif()
set(templates ${OUTPUT}.cpp.pot)
if(js_sources)
  execute_process(COMMAND ${XGETTEXT} ${common_options} -L JavaScript --keyword=tr:1
      --keyword=trPlural:1,2 -o ${OUTPUT}.js.pot ${js_sources}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "xgettext failed on the page's script")
  endif()
  if(EXISTS ${OUTPUT}.js.pot)
    list(APPEND templates ${OUTPUT}.js.pot)
  endif()
endif()
execute_process(COMMAND ${MSGCAT} --no-wrap --use-first --force-po -o ${OUTPUT} ${templates} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msgcat failed")
endif()
file(REMOVE ${OUTPUT}.cpp.pot ${OUTPUT}.js.pot)
