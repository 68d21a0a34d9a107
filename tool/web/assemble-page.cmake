# Makes the page one file: the template with its version (every @VERSION@) and the three scripts
# put in their places.
#   cmake -DTEMPLATE=page.html -DVERSION=1.0.0 -DFFLATE=fflate.js -DFFLATE_LICENSE=LICENSE
#         -DMODULE=module.js -DPAGE_JS=page.js -DOUTPUT=d88cut.html -P assemble-page.cmake
# A script that holds "</script" or "<!--" would end its element early or change how the
# browser reads it, so such a script stops the build instead.
cmake_minimum_required(VERSION 3.25)

function(read_script variable path)
  file(READ "${path}" content)
  string(TOLOWER "${content}" lower)
  string(FIND "${lower}" "</script" end_tag)
  string(FIND "${content}" "<!--" comment)
  if(NOT end_tag EQUAL -1 OR NOT comment EQUAL -1)
    message(FATAL_ERROR "${path} holds \"</script\" or \"<!--\": it cannot go inside the page")
  endif()
  set(${variable} "${content}" PARENT_SCOPE)
endfunction()

# Puts `content` in the place of the one `placeholder` of `page`.
function(fill page_variable placeholder content)
  set(page "${${page_variable}}")
  string(FIND "${page}" "${placeholder}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE} has no ${placeholder}")
  endif()
  string(SUBSTRING "${page}" 0 ${at} before)
  string(LENGTH "${placeholder}" length)
  math(EXPR after_start "${at} + ${length}")
  string(SUBSTRING "${page}" ${after_start} -1 after)
  set(${page_variable} "${before}${content}${after}" PARENT_SCOPE)
endfunction()

file(READ "${TEMPLATE}" page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
file(READ "${FFLATE_LICENSE}" license)
string(FIND "${license}" "*/" comment_end)
if(NOT comment_end EQUAL -1)
  message(FATAL_ERROR "${FFLATE_LICENSE} holds \"*/\": it cannot go inside a comment")
endif()
read_script(fflate "${FFLATE}")
read_script(module "${MODULE}")
read_script(page_js "${PAGE_JS}")
# The page is filled from its end, so that nothing put in is searched for a placeholder.
fill(page "@PAGE_JS@" "${page_js}")
fill(page "@MODULE_JS@" "${module}")
fill(page "@FFLATE_JS@" "${fflate}")
fill(page "@FFLATE_LICENSE@" "${license}")
file(WRITE "${OUTPUT}.new" "${page}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
