// What the fuzz targets share: a scratch folder for the files they write, and the check that
// turns a broken promise into a crash that libFuzzer reports and keeps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/scratch.h"

namespace d88fuzz {

// A folder of this process's own, removed when the fuzzer ends normally.
inline const std::filesystem::path& ScratchFolder() {
    static const d88test::ScratchDir folder;
    return folder.path();
}

inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

}  // namespace d88fuzz
