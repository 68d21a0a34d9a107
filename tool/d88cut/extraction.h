// Cutting the files of disk 1 into the current directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tool/diskset/work_buffer.h"

namespace d88cut {

// What a cut works with: the reader with disk 1 selected, the shared buffer, and the console.
struct CutContext {
    d88::D88Image& reader;
    diskset::WorkBuffer& buffer;
    std::ostream& out;
    std::ostream& err;
    const char* inputPath;  // the D88 file, which no cut may replace
    // Whether a line said already that no file can be made in the folder.
    bool folderDenySaid = false;
};

// What came of the cut of one file.
enum class FileOutcome {
    kWhole,       // written whole from sector data
    kBrokenOff,   // written at its full length, with zeros for the bytes that could not be read
    kMissing,     // not written: its first sector is missing or short
    kIsTheInput,  // not written: its name is the input file's
    kNotWritten,  // not written: the write was refused or failed
    kUnreadable,  // not written: a read error of the input stopped the cut
};

struct FileResult {
    std::string name;
    FileOutcome outcome;
};

// Cuts DRIVER, DATA and MUS00 to MUS10, in that order, each whether or not the ones before it
// could be cut, but stops at a read error of the input. Returns what came of each file cut, in
// that order: all thirteen, the last kUnreadable where a read error stopped the cut. The folder
// is held for the time of the cuts (see common::OutputFolderHold): where another run holds it,
// a line says so and the cuts wait for it; the leftovers of killed runs go first.
//
// Each file's run of sectors is read into the buffer, and the file's bytes are written to the file
// of its name, announced by "cutting ... NAME". When its first sector is missing or short nothing
// is written; when the run breaks off part-way the file is still written at its full length, with
// the bytes that the failing sector delivered and zeros for those that never arrived. A file whose
// name is the input file's is never written. Each failure is reported on the error stream
// (where no file can be made in the folder at all, once, by the first file), and so are sectors
// that the dump recorded as read with an error (the file is cut all the same). After a read
// error of the input (reader.Error()) nothing more is written or said: what was read may be
// wrong, and the caller reports the error.
std::vector<FileResult> ExtractDisk1(CutContext& context);

}  // namespace d88cut
