// The floor of the benchmark: the least work that a correct run of the tool must do on a
// well-formed file whose disk 1 has the regular layout (26 sectors of 256 bytes a track).
#pragma once

#include <ostream>

namespace d88bench {

// Does what a run of `d88cut FILE` does on such a file, and no more: for each image in turn it
// reads the image header and track 1 (one positional read each) until track 1's first sector
// bears the disk-1 signature; then it reads the two spans of tracks that hold the cut sectors
// (49 to 52, 139 to 151) with one positional read each, writes the thirteen files into the
// current folder from them, and prints what the tool prints. It trusts the layout and checks
// nothing of it. False (with a line on stderr) when the file cannot be read as trusted or a
// file cannot be written.
bool RunFloor(const char* path, std::ostream& out);

}  // namespace d88bench
