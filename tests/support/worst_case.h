// The costliest input for its size that a run of the tool can be given, for the benchmark and
// for robustness checks.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/d88_builder.h"

namespace d88test {

// Records that one search walks at most (the reader's cap, and the stop rule of a sector count
// of 0xFFFF).
constexpr int kLongestWalk = 0xFFFF;

// A D88 file of about `fileSize` bytes (2 MB at the least, 2 GB at the most) on which a run of
// the tool without a disk number does the most work the reader allows:
//
// - 64 images are indexed. Images 0 to 62 are bare headers chained 688 bytes apart, each with
//   track 1 at its own end, so its identification search starts at the next header and reads
//   the headers that follow as sector records (their name bytes make the ID, the count 0xFFFF
//   and a data length that leads to the next header), then runs on into image 63. Each of
//   these 63 searches starts somewhere else, walks kLongestWalk records and finds nothing.
// - Image 63 is disk 1. Its records form one run of kLongestWalk records: first fillers that
//   no search asks for, of irregular lengths that bring the file to `fileSize` (so that where
//   a record starts is known only once the one before it has been read), then every sector
//   C = t / 2, H = t % 2, R 1 to 26, N 1 of tracks t = 0 to 153 (256 bytes each), and last the
//   identification sector with the disk-1 signature, which only image 63's own search reaches.
//   Track t of the table points at record t of the run, so every track's searches start at a
//   different place and walk past all the fillers before they find their sector; every cut
//   reads whole.
Bytes WorstCaseFile(std::int64_t fileSize);

// The records that each track a cut of disk 1 reads starts with in LongWalksFile.
constexpr int kForeignRecords = 60000;

// A D88 file of about 80 MiB whose records lie back to back, on which a run of the tool without
// a disk number walks about as many records as the reader allows:
//
// - Images 0 to 62: track 1 is a chain of kLongestWalk records without data, none of them the
//   identification sector, so each identification search walks all of them and finds nothing.
// - Image 63: disk 1 in the formatted layout, but each track that a cut reads (49 to 52 and 139
//   to 151) starts with kForeignRecords records without data that no search asks for, so every
//   search of a cut walks past them first; every cut reads whole.
//
// Every record of the file claims a sector count of 0xFFFF: no walk stops before its sector.
Bytes LongWalksFile();

// Writes a D88 file of about 1 GiB to `path`, a record at a time (it is never held in memory),
// whose 64 identification searches all walk one long chain of records far apart: images 0 to
// 63 are bare headers chained 688 bytes apart, as in WorstCaseFile, and after the last one
// comes a chain of kLongestWalk records of 16 KiB of data each, image 63's track 1. Each search
// starts at another header, reads the headers that follow as records, and runs on into the
// chain for the rest of its kLongestWalk records; none finds anything, so no disk is
// recognised. False when the file cannot be written.
bool WriteSharedChainFile(const std::string& path);

// The shape of a file whose walks begin at places of their own and run into long chains of
// records far apart, partway along them.
struct MergingChains {
    int spacing = 16 * 1024;  // bytes from one record of a chain to the next (2 KiB at least)
    int chains = 1;           // 1, or 2 interleaved over the same bytes, taken in turn
    int entryStep = 1000;     // records of a chain from one image's entry to the next one's
    int records = 0;          // of each chain; 0: as many as the last walk reaches
};

// Writes a D88 file of 64 images for the shape `shape` to `path`, a record at a time: the
// chains' records (IDs no search asks for, each claiming a sector count of 0xFFFF) lie
// `spacing` bytes apart after image 0's header, whose track 1 starts the first chain. Image k
// (1 to 63) lies inside the data of record k * entryStep of chain k % chains, and its track 1
// is one record of its own that leads into the record after it. So every identification walk
// starts somewhere else and runs into the records that the walks before it read, partway; none
// finds anything. False when the file cannot be written.
bool WriteMergingChainsFile(const std::string& path, const MergingChains& shape);

// The same file in memory, for a small shape.
Bytes MergingChainsFile(const MergingChains& shape);

// A D88 file of about 1 MiB whose 64 identification walks go through one chain of kLongestWalk
// records without data, each from another start, as in WorstCaseFile. With `colliding`, their
// IDs are ones that a table of IDs hashed by Fibonacci hashing (the high half of the ID times
// 0x9E3779B97F4A7C15) and probed linearly puts into one cluster; without it, IDs of the same
// count drawn at random.
Bytes CollidingIdsFile(bool colliding);

}  // namespace d88test
