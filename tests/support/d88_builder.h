// Composes D88 files in memory, for test fixtures and the sample disk.
//
// Every field the reader looks at can be set, also to values that no well-formed image holds:
// a record's sector count and data length default to what the track really holds, a track's
// table entry and the disk size to where the bytes really are. Files are byte vectors, so a
// truncated file is a resize away.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace d88test {

using Bytes = std::vector<std::uint8_t>;

struct Record {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 1;
    std::uint8_t n = 1;
    std::optional<std::uint16_t> sectorCount;  // default: the records of the track
    std::uint8_t density = 0x00;               // 0x00 double, 0x40 single, 0x01 high
    std::uint8_t deleted = 0x00;               // 0x10: deleted data address mark
    std::uint8_t status = 0x00;                // controller result; 0x00 normal end
    std::optional<std::uint16_t> dataLength;   // default: data.size() + filler
    Bytes data;
    // This many bytes of 0xE5 (a formatted sector's filler) after `data`, counted in the default
    // data length: sector data that need not be held in memory, for files larger than it.
    std::uint16_t filler = 0;
};

struct Image {
    std::string name;  // the name field's 16 bytes; longer names are cut, shorter NUL-padded
    std::uint8_t writeProtect = 0x00;  // 0x10: write-protected
    std::uint8_t mediaType = 0x20;
    std::optional<std::int32_t> diskSize;       // default: the image's real size
    std::map<int, std::vector<Record>> tracks;  // by track index, laid out in index order
    std::map<int, std::int32_t> trackOffsets;   // table entries that override the layout
};

// The bytes of one image: header, then each track's records.
Bytes BuildImage(const Image& image);

// Several images back to back.
Bytes BuildFile(const std::vector<Image>& images);

// Writes `bytes` to `path`; false when that fails.
bool WriteFile(const std::string& path, const Bytes& bytes);

// Writes the bytes of BuildFile(images) to `path` a record at a time, so that a file larger than
// memory can be made; false when that fails.
bool WriteFile(const std::string& path, const std::vector<Image>& images);

// A regular two-sided 8-inch layout: 77 cylinders, 26 sectors of 256 bytes a track.
constexpr int kFormattedTracks = 154;
constexpr int kFormattedSectors = 26;
constexpr int kFormattedSectorSize = 256;

// The byte at `index` of a formatted disk's sectors laid end to end (track 0 sector 1 first,
// then sectors 2 to 26, then track 1, ...). Distinct enough that a slice taken from the wrong
// place never matches.
std::uint8_t PatternByte(std::int64_t index);

// Position of sector `r` of `track` in that flat layout.
std::int64_t FlatOffset(int track, int r);

// `length` bytes of the flat layout from `skip` bytes into sector `r` of `track`.
Bytes FlatSlice(int track, int r, int skip, int length);

// One track of the formatted layout: records R 1 to 26 with IDs C = track / 2, H = track % 2,
// N = 1, holding the pattern bytes.
std::vector<Record> FormattedTrack(int track);

// A whole formatted disk; `signature` goes to byte 16 of track 1 sector 1, the byte that tells
// the disks of the set apart.
Image FormattedDisk(std::uint8_t signature, const std::string& name = "SAMPLE");

// Signature bytes of the three disks of the set.
constexpr std::uint8_t kDisk1Signature = 0xBD;
constexpr std::uint8_t kDisk2Signature = 0x0F;
constexpr std::uint8_t kDisk3Signature = 0x01;

// A small image that holds only the identification sector, for tests that need no other data.
Image IdentificationOnlyDisk(std::uint8_t signature);

}  // namespace d88test
