// D88 files crafted to make a listing of their tracks run away, and files that are no D88 file
// at all: for the tests of d88info's bounds and the fuzz targets' seeds.
#pragma once

#include "tests/support/d88_builder.h"

namespace d88test {

// How the 164 track-table entries of OneRunFile point into its run of records.
enum class RunStarts {
    kSame,       // every entry points at the first record
    kStaggered,  // entry t points at record t
};

// A file of one image of about 1 MiB: a run of 65,535 records, each a bare 16-byte header
// with a sector count of 0 and no data, which a listing walks whole from wherever it starts,
// and a track table whose 164 entries all lead into it.
Bytes OneRunFile(RunStarts starts);

// OneRunFile(RunStarts::kSame) followed by a second header whose negative disk size leads the
// chain of images back to offset 0: a reader goes round the two images up to 64 in all.
Bytes ChainBackFile();

// A page of text, as a user might mistake for a D88 file: read as an image header, its disk
// size and track table are whatever its letters make.
Bytes TextFile();

}  // namespace d88test
