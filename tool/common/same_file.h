// Telling whether an output would take the place of an input, so that no output replaces one.
#pragma once

#include <string>

#include "tool/common/platform.h"

namespace common {

// Whether writing the output `output` would replace the input `input` (both names as the
// programs carry them, see NativePath): the output's own entry is the input's, by the same
// path written another way or by another hard link, or it is a name of the file that the input
// leads to. A symbolic link at `output` is not followed, since an output replaces the link and
// not what it leads to: a link to the input is no input. False when `output` names nothing,
// or the system cannot tell.
inline bool IsSameFile(const std::string& output, const std::string& input) {
    return platform::TakesThePlaceOf(output, input);
}

}  // namespace common
