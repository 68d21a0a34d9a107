// The tool's console texts. The Japanese ones are Shift_JIS bytes, written out as escapes so
// that no source encoding can change them; each ends in an ASCII full stop.
#pragma once

namespace d88cut {

// "Usage: %s [d88file] (DiskNo.)\n" around the invocation name.
constexpr const char* kUsagePrefix = "Usage: ";
constexpr const char* kUsageSuffix = " [d88file] (DiskNo.)\n";

// "The file cannot be opened."
constexpr const char* kCannotOpenFile =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

// "Disk N has been recognised." for N = 1, 2, 3.
constexpr const char* kDiskRecognised[] = {
    "Disk 1 \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
    "Disk 2 \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
    "Disk 3 \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
};

constexpr const char* kCuttingPrefix = "cutting ... ";

// Prefix of the tool's own English error lines.
constexpr const char* kErrorPrefix = "d88cut: ";

}  // namespace d88cut
