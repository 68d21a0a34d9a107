// Cutting the files of disk 1 out of fixed sector positions.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tool/d88cut/work_buffer.h"

namespace d88cut {

// What a cut works with: the reader with disk 1 selected, the shared buffer, and the console.
struct CutContext {
    d88::D88Image& reader;
    WorkBuffer& buffer;
    std::ostream& out;
    std::ostream& err;
    const char* inputPath;  // the D88 file, which no cut may replace
};

// One row of the MUS table: where a file starts and how long it is. A track of 0 ends the
// table. The first sector's cylinder and head follow from the track index.
struct ExtractionEntry {
    int track;
    int sector;
    int skip;  // bytes to pass over at the start of the first sector
    int length;
};

// One file of disk 1 as the tool cuts it: its name, the sector (track, C, H, R, N) where its run
// starts, and the bytes of the run that it takes after the first `skip`.
struct Disk1File {
    std::string name;
    int track;
    int c;
    int h;
    int r;
    int n;
    int skip;
    int length;
};

// The thirteen files of disk 1 in the order they are cut: DRIVER, DATA, MUS00 to MUS10. Every
// tool that tells what a cut will read takes the positions from here.
const std::vector<Disk1File>& Disk1Files();

// Reads skip + length bytes from the run of sectors (128 << n bytes each) that starts at
// sector (c, h, r, n) on `track`, and writes the `length` bytes after the first `skip` to the file
// `name` in the current directory, announced by "cutting ... NAME". True only when the file was
// written whole from sector data. When the first sector is missing nothing is written; when the run
// breaks off part-way the file is still written at its full length, zeros standing for the
// bytes that could not be read. A file whose name is the input file's is never written. Each
// failure is reported on the error stream.
bool CutFile(CutContext& context, const char* name, int track, int c, int h, int r, int n, int skip,
             int length);

// Cuts DRIVER, DATA and MUS00 to MUS10, in that order, each whether or not the ones before it
// could be cut.
// True when all thirteen were written whole.
bool ExtractDisk1(CutContext& context);

}  // namespace d88cut
