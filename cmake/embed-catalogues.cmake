# Writes OUTPUT, a C++ source that holds the compiled catalogues MO_FILES (LANG.mo each) as byte
# arrays, in the table that tool/common/catalogue_data.h declares.
#   cmake -DOUTPUT=catalogue_data.cpp "-DMO_FILES=a.mo;b.mo" -P embed-catalogues.cmake
set(arrays "")
set(table "")
set(index 0)
foreach(mo IN LISTS MO_FILES)
  get_filename_component(language ${mo} NAME_WE)
  file(READ ${mo} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kCatalogue${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {\"${language}\", kCatalogue${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Made by the build from po/*.po; not to be edited.
#include \"tool/common/catalogue_data.h\"

namespace common::catalogue {
namespace {
${arrays}
}  // namespace

const Compiled kCompiled[] = {
${table}    {nullptr, nullptr, 0},
};

}  // namespace common::catalogue
")
# Written only when it changed, so that an unchanged catalogue compiles nothing again.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
