// d88info --map: an SVG picture of one image of a D88 file, a row per track and a cell per
// sector number of the disk's regular tracks (and one for a row's other sector numbers),
// coloured by what the dump recorded of each sector, with the identification sector and
// d88cut's cuts outlined, and the files that d88cut would not write whole named.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "d88/d88_image.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

namespace d88info {

// The SVG document (UTF-8) of image `image` of the D88 file of `report`, which `reader` has open;
// its rows are the reports of the image's walk with `walker`.
std::string DrawDiskMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker,
                        int image);

// Writes the map of image `askedImage` of the file of `report` (or of the image d88cut takes, or
// image 0 when it takes none, for -1) to the file `svgPath`, whole or not at all, and never over
// the file itself. Returns the exit status.
int RunMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int askedImage,
           const std::string& svgPath, std::ostream& out, std::ostream& err);

}  // namespace d88info
