// d88info --map, drawn: the picture of a disk map (see disk_map.h) as an SVG document, and the
// mode that writes it to a file.
#pragma once

#include <ostream>
#include <string>

#include "d88/d88_image.h"
#include "tool/d88info/disk_map.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

namespace d88info {

// The SVG document (UTF-8) of `map`.
std::string DrawDiskMap(const DiskMap& map);

// Writes the map of image `askedImage` of the file of `report` (or of the image d88cut takes, or
// image 0 when it takes none, for -1) to the file `svgPath`, whole or not at all, and never over
// the file itself. Returns the exit status.
int RunMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int askedImage,
           const std::string& svgPath, std::ostream& out, std::ostream& err);

}  // namespace d88info
