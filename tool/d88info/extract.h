// d88info --extract: one image of a D88 file written as a D88 file of its own.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "d88/d88_image.h"

namespace d88info {

// Writes image `image` of the D88 file `path` (of `fileSize` bytes, indexed by `reader`) to the
// file `outPath`: the image's bytes from its offset, as many as its disk size says, or up to
// the end of the file when that comes first (said in a note). The file is written whole or not
// at all, and never over `path` itself. Returns the exit status.
int RunExtract(d88::D88Image& reader, const std::string& path, std::int64_t fileSize, int image,
               const std::string& outPath, std::ostream& out, std::ostream& err);

}  // namespace d88info
