// What d88info finds in a D88 file, gathered through the reader before anything is printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "d88/d88_image.h"

namespace d88info {

struct TrackReport {
    int track = 0;
    std::int32_t offset = 0;  // table entry, from the start of the image
    std::vector<d88::RecordInfo> records;
    std::vector<std::string> notes;  // what is wrong with the track
};

struct ImageReport {
    int index = 0;
    std::int64_t offset = 0;  // in the file
    std::string nameBytes;    // the header's name bytes up to the first NUL
    int mediaType = 0;
    std::int32_t diskSize = 0;
    int tracksPresent = 0;
    // The identification sector as d88cut reads it: how many bytes arrived, and the signature
    // byte when the sector reached that far.
    int idBytes = 0;
    std::optional<std::uint8_t> signature;
    int disk = 0;  // what d88cut takes the image for: 1 to 3, or 0 for none
    std::vector<std::string> notes;
    bool tracksListed = false;
    std::vector<TrackReport> tracks;  // the present tracks, when listed
};

struct FileReport {
    std::string path;
    std::int64_t fileSize = 0;
    std::vector<ImageReport> images;
    std::vector<std::string> notes;  // what is wrong with the file as a whole
    // The image d88cut stops at, as it walks the images in order; -1 when none is recognised.
    int d88cutImage = -1;
};

// Describes every image of the file that `reader` has open (of `fileSize` bytes); the records
// of each present track too for the image `tracksOf`, or for every image when it is
// kAllImages, or for none when it is kNoImage.
constexpr int kAllImages = -1;
constexpr int kNoImage = -2;
FileReport DescribeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize,
                        int tracksOf);

// The usual meaning of a media-type byte: "2D", "2DD", "2HD" or "unknown".
const char* MediaName(int mediaType);

// Whether a record's data length is what its size code N says (128 << N bytes).
bool DataLengthMatchesSizeCode(const d88::RecordInfo& record);

// A disk name for display, as UTF-8: the bytes decoded from Shift_JIS where they decode, and
// every byte that does not, or that decodes to a control character, written as \xNN; a
// backslash is written as \\.
std::string DisplayName(std::string_view nameBytes);

}  // namespace d88info
