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
    std::vector<std::string> notes;
};

struct FileReport {
    std::string path;
    std::int64_t fileSize = 0;
    // Whether it looks like a D88 file, and if not, why, and what it is.
    Verdict verdict;
    // The images in chain order, up to where the chain comes back to an image it has been
    // through (the reader would go round again: the images from there are these again).
    std::vector<ImageReport> images;
    bool moreThan64Images = false;   // a 65th header follows the 64th image, and is not read
    std::vector<std::string> notes;  // what is wrong with the file as a whole
    // The image d88cut stops at, as it walks the images in order, and what it takes it for; and
    // the first image after it that says disk 1.
    diskset::TakenImage d88cut;
};

// Describes the images of the file that `reader` has open (of `fileSize` bytes).
FileReport DescribeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize);

// The meaning of a media-type byte: "2D", "2DD", "2HD", "1D", "1DD" or "unknown".
const char* MediaName(int mediaType);

// A media-type byte and its meaning: "0x20 2HD".
std::string MediaText(int mediaType);

// The name of a density byte ("double", "single", "high"), or its value where the format gives
// it no meaning.
std::string DensityText(std::uint8_t density);

// What a deleted-data byte other than 0x00 says: "deleted data", or "deleted-data byte 0x05" for
// a value that is not the mark.
std::string DeletedDataText(std::uint8_t deleted);

// Whether a record's data length is what its size code N says (128 << N bytes).
bool DataLengthMatchesSizeCode(const d88::RecordInfo& record);

// The largest size code N that a sector of a floppy disk has (16384 bytes); a record header
// with a larger one cannot be that of a real sector.
constexpr int kLargestRealSizeCode = 7;

inline bool SizeCodeCanBeReal(int n) {
    return n <= kLargestRealSizeCode;
}

// A disk name for display, as UTF-8: the bytes decoded from Shift_JIS where they decode, and
// every byte that does not, or that decodes to a control character, written as \xNN; a
// backslash is written as \\ and a double quote as \".
std::string DisplayName(std::string_view nameBytes);

// "track 5", or "tracks 3, 7 to 9" for runs of consecutive tracks (`tracks` is ascending).
std::string TrackList(const std::vector<int>& tracks);

}  // namespace d88info
