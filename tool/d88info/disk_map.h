// d88info --map: an SVG picture of one image of a D88 file, a row per track and a cell per
// sector number, coloured by what the dump recorded of each sector, with the identification
// sector and d88cut's cuts outlined.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "d88/d88_image.h"

namespace d88info {

// The SVG document (UTF-8) of image `image` of the D88 file `path` (of `fileSize` bytes), which
// `reader` has open.
std::string DrawDiskMap(d88::D88Image& reader, const std::string& path, std::int64_t fileSize,
                        int image);

// Writes the map of image `askedImage` of `path` (or of the image d88cut takes, or image 0 when
// it takes none, for -1) to the file `svgPath`, whole or not at all, and never over `path`.
// Returns the exit status.
int RunMap(d88::D88Image& reader, const std::string& path, std::int64_t fileSize, int askedImage,
           const std::string& svgPath, std::ostream& out, std::ostream& err);

}  // namespace d88info
