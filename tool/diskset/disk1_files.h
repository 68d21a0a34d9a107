// The thirteen files of disk 1: where d88cut cuts each of them from, how the run of sectors of a
// cut is read, and what d88cut says of a cut that does not come out whole.
#pragma once

#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tool/diskset/work_buffer.h"

namespace diskset {

// One file of disk 1: its name, the sector where its run starts, and the bytes of the run that it
// takes after the first `skip`.
struct Disk1File {
    std::string name;
    d88::SectorAddress first;
    int skip;
    int length;
};

// Whether an image whose signature says `disk` (1 to 3, or 0 for none) may be one that the files
// are cut from: d88cut cuts them from disk 1 only, and from an image it takes as disk 1 whatever
// its signature, but never one that says disk 2 or 3.
bool MayHoldDisk1Files(int disk);

// The thirteen files in the order they are cut: DRIVER, DATA, MUS00 to MUS10. Each fits the work
// buffer, skip and length together.
const std::vector<Disk1File>& Disk1Files();

// The sectors that the run of `file` steps through when nothing is missing, in order.
std::vector<d88::SectorAddress> RunPlaces(const Disk1File& file);

// Reads the run of `file` (its skip + length bytes) into `buffer`, from its first byte, through
// ReadSectors with the sector range of the cuts; `report` tells how the run went. A short
// sector's bytes stay where they arrived; every byte of the run that no sector delivered is zero
// (never what an earlier read left in the buffer). Returns what ReadSectors returns: the bytes of
// the whole steps. Every tool that tells what a cut gets reads it through here.
int ReadCut(d88::D88Image& reader, const Disk1File& file, WorkBuffer& buffer,
            d88::RunReport& report);

// How many of the file's own bytes (after its first `skip`) arrived from sectors in its run.
int FileBytesRead(const Disk1File& file, const d88::RunReport& report);

// What d88cut makes of a cut, by how far ReadCut read its run.
enum class CutOutcome {
    kWhole,       // every byte read
    kBrokenOff,   // written at its full length, zeros for what could not be read
    kNotWritten,  // the first sector is missing or short
};
CutOutcome OutcomeOf(const Disk1File& file, const d88::RunReport& report);

// The sectors of the run that the dump recorded with an error status, in order: d88cut cuts
// them all the same, and warns of them.
std::vector<d88::RunSector> RecordedErrorSectors(const d88::RunReport& report);

// What d88cut says of a cut whose run ReadCut read as `report`, after "d88cut: NAME: ", when the
// run broke off: "not written: its first sector (track 142, sector C 71 H 0 R 1 N 1) is missing",
// or "only 5719 of 14686 bytes could be read: track 140, sector C 70 H 0 R 3 N 1 is short: 128 of
// 256 bytes; the rest is written as zeros". Empty for a run read whole.
std::string CutShortfall(const Disk1File& file, const d88::RunReport& report);

// What d88cut says of a sector of a cut's run that the dump recorded with an error status:
// "track 140, sector C 70 H 0 R 3 N 1 was recorded with status 0xB0 (data CRC error); its bytes
// may be wrong".
std::string RecordedErrorWarning(const d88::RunSector& sector);

}  // namespace diskset
