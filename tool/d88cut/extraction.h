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

// One file of disk 1 as the tool cuts it: its name, the sector where its run starts, and the
// bytes of the run that it takes after the first `skip`.
struct Disk1File {
    std::string name;
    d88::SectorAddress first;
    int skip;
    int length;
};

// The thirteen files of disk 1 in the order they are cut: DRIVER, DATA, MUS00 to MUS10. Every
// tool that tells what a cut will read takes the positions from here.
const std::vector<Disk1File>& Disk1Files();

// Reads the run of one cut into `buffer`, from its first byte: `total` bytes (the cut's skip +
// length; a total past kWorkBufferSize reads what fits) from the sector `first` on, through
// ReadSectors with the sector range in force; `report` tells how the run went. A short sector's
// bytes stay where they arrived; every byte of the run that no sector delivered is zero (never
// what an earlier read left in the buffer). Returns what ReadSectors returns: the bytes of the
// whole steps. Every tool that tells what a cut gets reads it through here.
int ReadCut(d88::D88Image& reader, const d88::SectorAddress& first, int total, WorkBuffer& buffer,
            d88::RunReport& report);

// How many of a cut's `length` file bytes (after its first `skip`) arrived from sectors in a
// run read by ReadCut.
int FileBytesRead(const d88::RunReport& report, int skip, int length);

// A sector ID as the messages give it: "C 70 H 0 R 3 N 1".
std::string SectorId(int c, int h, int r, int n);

// "track 140, sector C 70 H 0 R 3 N 1".
std::string SectorName(const d88::SectorAddress& sector);

// Why a run broke off, said of the sector where it stopped: "is missing", or "is short: 128 of
// 256 bytes" (the bytes that arrived, of the sector's size).
std::string StopReason(const d88::RunReport& report);

// Reads skip + length bytes from the run of sectors (SectorBytes(n) each) that starts at the
// file's first sector, and writes the `length` bytes after the first `skip` to the file of its
// name in the current directory, announced by "cutting ... NAME". True only when the file was
// written whole from sector data. When the first sector is missing or short nothing is written;
// when the run breaks off part-way the file is still written at its full length, with the bytes
// that the failing sector delivered and zeros for those that never arrived. A file whose name is
// the input file's is never written. Each failure is reported on the error stream, and so are
// sectors that the dump recorded as read with an error (the file is cut all the same).
//
// After a read error of the input (reader.Error()) nothing is written and nothing is said: what
// was read may be wrong, and the caller reports the error.
bool CutFile(CutContext& context, const Disk1File& file);

// Cuts DRIVER, DATA and MUS00 to MUS10, in that order, each whether or not the ones before it
// could be cut, but stops at a read error of the input. True when all thirteen were written
// whole.
bool ExtractDisk1(CutContext& context);

}  // namespace d88cut
