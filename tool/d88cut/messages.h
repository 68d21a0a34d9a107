// The tool's console texts. The Japanese ones are Shift_JIS bytes, written out as escapes so
// that no source encoding can change them; each ends in an ASCII full stop.
#pragma once

#include "tool/common/translate.h"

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

// d88cut --help (or -h); no line is wider than 80 columns, in any language.
constexpr const char* kHelp = common::TrMark(
    "Usage: d88cut FILE [DISK]\n"
    "Cuts the files of a three-disk set out of FILE, a D88 file of floppy-disk\n"
    "images.\n"
    "\n"
    "The images of FILE (the first 64) are looked at in turn; the disks of the set\n"
    "are told apart by byte 16 of track 1, sector C 0 H 1 R 1 N 1: 0xBD is disk 1,\n"
    "0x0F disk 2 and 0x01 disk 3. The first image recognised ends the search. From\n"
    "disk 1 thirteen files, DRIVER, DATA and MUS00 to MUS10, are written into the\n"
    "current directory, replacing files of those names; for disk 2 or 3 the\n"
    "program only says which disk it found. FILE is only read.\n"
    "\n"
    "  DISK        1 to 4: take the first image as that disk, whatever its\n"
    "              signature byte (4 matches no disk); only the first character\n"
    "              counts\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Each option is one only as the lone argument: a file called -h, --help or\n"
    "--version is reached as ./-h, ./--help or ./--version.\n"
    "\n"
    "Exit status: 0 when the run completed, whether or not a disk was recognised;\n"
    "1 for a usage error, a file that cannot be opened or read, or a disk-1 file\n"
    "that could not be cut whole. Every failure is explained on standard error,\n"
    "where hints also say when nothing was recognised, when the disk number goes\n"
    "against the signature, and how to cut a disk 1 that lies after the disk found.\n");

constexpr const char* kCuttingPrefix = "cutting ... ";

// Prefix of the tool's own English error lines.
constexpr const char* kErrorPrefix = "d88cut: ";

}  // namespace d88cut
