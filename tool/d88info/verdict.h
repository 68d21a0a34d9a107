// Whether a file can be a D88 file at all, judged from the structure of its first image header:
// its disk size, its track table and the record header that the table leads to first. A file
// that is packed (gzip, zip, ...) is named as such, with the command that unpacks it.
#pragma once

#include <cstdint>
#include <string>

#include "d88/d88_image.h"

namespace d88info {

struct Verdict {
    // Why the file does not look like a D88 file; empty when its first header can be one.
    std::string notD88Reason;
    // For a packed file: what packed it ("gzip", "zip", ...), and the command that unpacks it,
    // its file names quoted for the shell. Empty for any other file.
    std::string archive;
    std::string unpackCommand;
    // For a file that ends inside its first image header, whose bytes so far are those of one:
    // the note that says it is a D88 file cut off. Empty otherwise.
    std::string cutOffNote;
};

// Judges the file that `reader` has open, of `fileSize` bytes, named `path`.
Verdict JudgeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize);

}  // namespace d88info
