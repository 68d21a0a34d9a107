// The costliest input for its size that a run of the tool can be given, for the benchmark and
// for robustness checks.
#pragma once

#include <cstdint>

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

}  // namespace d88test
