// What d88info finds in the images of a D88 file: their headers, their identification sectors
// and what is wrong with them, gathered through the reader before anything is printed. (The
// records of the tracks are walked as they are printed: see track_walk.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "d88/d88_image.h"
#include "tool/d88info/texts.h"
#include "tool/d88info/verdict.h"
#include "tool/diskset/identification.h"

namespace d88info {

struct ImageReport {
    int index = 0;
    std::int64_t offset = 0;  // in the file
    std::string nameBytes;    // the header's name bytes up to the first NUL
    int mediaType = 0;
    int writeProtect = 0;  // the header's byte: 0x00 writable; anything else write-protected
    std::int32_t diskSize = 0;
    int tracksInTable = 0;  // track-table entries that point inside the image, as the reader has it
    int tracksPresent = 0;  // of those, the tracks whose first record header lies in the file
    int tracksCutOff = 0;   // and the rest, which the file ends before
    diskset::Identification id;  // the identification sector as d88cut reads it
    int disk = 0;                // what its signature says: 1 to 3, or 0 for none
    std::vector<Note> notes;
};

struct FileReport {
    std::string path;
    std::int64_t fileSize = 0;
    // Whether it looks like a D88 file, and if not, why, and what it is.
    Verdict verdict;
    // The images in chain order, up to where the chain comes back to an image it has been
    // through (the reader would go round again: the images from there are these again).
    std::vector<ImageReport> images;
    bool moreThan64Images = false;  // a 65th header follows the 64th image, and is not read
    std::vector<Note> notes;        // what is wrong with the file as a whole
    // The image d88cut stops at, as it walks the images in order, and what it takes it for; and
    // the first image after it that says disk 1.
    diskset::TakenImage d88cut;
};

// Describes the images of the file that `reader` has open (of `fileSize` bytes).
FileReport DescribeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize);

}  // namespace d88info
