// The translations compiled into the programs: each po/LANG.po as msgfmt compiles it (a .mo
// file), in a source file that the build makes (see tool/common/CMakeLists.txt).
#pragma once

#include <cstddef>

namespace common::catalogue {

struct Compiled {
    const char* language;  // "ja"
    const unsigned char* bytes;
    std::size_t size;
};

// Every compiled catalogue, ended by one whose language is null.
extern const Compiled kCompiled[];

}  // namespace common::catalogue
