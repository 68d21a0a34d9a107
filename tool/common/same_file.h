// Telling whether two file names stand for one file, so that no output replaces an input.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "d88/native_path.h"

namespace common {

// Whether the names `a` and `b` (as the programs carry them, see NativePath) lead to the same
// file: the same path written two ways, or two links to one file. False when either names
// nothing that exists, or the system cannot tell.
inline bool IsSameFile(std::string_view a, std::string_view b) {
    std::error_code error;
    return std::filesystem::equivalent(d88::NativePath(a), d88::NativePath(b), error);
}

}  // namespace common
