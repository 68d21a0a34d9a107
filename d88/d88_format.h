// The D88 floppy-disk image format, as far as this tool reads it.
//
// A D88 file is a sequence of disk images stored back to back, with no file header and no
// image count: image k+1 starts where image k ends, at the sum of the disk-size fields of the
// images before it. Every image starts with a 688-byte header whose track table points at the
// sector records of each track. A track is a run of records, each a 16-byte header followed at
// once by the sector's data, with no gap and no terminator.
//
// Every multi-byte field is little-endian and is decoded byte by byte, so nothing here depends
// on the host's byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace d88 {

// How many images the reader indexes in one file; later ones are ignored.
constexpr int kMaxImages = 64;

// Image header.
constexpr std::size_t kImageHeaderSize = 0x2B0;
constexpr std::size_t kDiskNameOffset = 0x00;
constexpr std::size_t kDiskNameSize = 16;          // up to the first NUL
constexpr std::size_t kWriteProtectOffset = 0x1A;  // 0x00: writable, 0x10: write-protected
constexpr std::size_t kMediaTypeOffset = 0x1B;
constexpr std::size_t kDiskSizeOffset = 0x1C;  // whole image, header included
constexpr std::size_t kTrackTableOffset = 0x20;
constexpr int kTrackCount = 164;  // two-sided: track index = 2 * cylinder + head
constexpr std::size_t kTrackEntrySize = 4;
static_assert(kTrackTableOffset + kTrackCount * kTrackEntrySize == kImageHeaderSize,
              "the track table ends the image header");

// Sector record header.
constexpr std::size_t kRecordHeaderSize = 16;
constexpr std::size_t kRecordCylinderOffset = 0x00;
constexpr std::size_t kRecordHeadOffset = 0x01;
constexpr std::size_t kRecordSectorOffset = 0x02;    // R
constexpr std::size_t kRecordSizeCodeOffset = 0x03;  // N: nominally 128 << N bytes
constexpr std::size_t kRecordCountOffset = 0x04;     // sector records in this track
// How the dumping program found the sector (their values: d88/record_fields.h).
constexpr std::size_t kRecordDensityOffset = 0x06;     // 0x00 double, 0x40 single, 0x01 high
constexpr std::size_t kRecordDeletedOffset = 0x07;     // 0x10: deleted data
constexpr std::size_t kRecordStatusOffset = 0x08;      // 0x00: normal end
constexpr std::size_t kRecordDataLengthOffset = 0x0E;  // data bytes after this header
static_assert(kRecordDataLengthOffset + 2 == kRecordHeaderSize,
              "the data length ends the record header");

// The sector-count field is 16 bits wide, so no well-formed track holds more records than
// this. A walk over a track never reads more, whatever the records say.
constexpr int kMaxRecordsPerTrack = 0xFFFF;

// Bytes of one sector ID (C, H, R, N) as ListSectorIds writes them.
constexpr int kSectorIdSize = 4;

// The size code N says that a sector holds 128 << N bytes. Codes above kLargestSizeCode count as
// that code: 2 GiB already exceeds any run or record, so nothing tells larger ones apart. A
// negative code, which no record holds, gives 0.
constexpr int kLargestSizeCode = 24;

constexpr std::int64_t SectorBytes(int n) {
    if (n < 0) {
        return 0;
    }
    return std::int64_t{128} << (n < kLargestSizeCode ? n : kLargestSizeCode);
}

// The largest size code N that a sector of a floppy disk has (16384 bytes); a record header
// with a larger one cannot be that of a real sector.
constexpr int kLargestRealSizeCode = 7;

constexpr bool SizeCodeCanBeReal(int n) {
    return n <= kLargestRealSizeCode;
}

// The header sizes as lengths in the file, for arithmetic on signed file positions.
constexpr std::int64_t kImageHeaderBytes = kImageHeaderSize;
constexpr std::int64_t kRecordHeaderBytes = kRecordHeaderSize;

// Where a sector is looked for: on track `track` (the index into the track table), by its ID C,
// H, R, N. Any values may be asked for; one outside 0 to 255 matches no record.
struct SectorAddress {
    int track = 0;
    int c = 0;
    int h = 0;
    int r = 0;
    int n = 0;

    // The sector that a run of consecutive sectors reads after this one, on tracks whose
    // sectors are numbered `first` to `last`: the next R on the same track, and after `last`,
    // R `first` of the next track. Side 0 of a cylinder is followed by side 1, side 1 by side 0
    // of the next cylinder, as track index = 2 * cylinder + head has it.
    constexpr SectorAddress Next(int first, int last) const {
        if (r != last) {
            return {track, c, h, r + 1, n};
        }
        if (h == 0) {
            return {track + 1, c, 1, first, n};
        }
        return {track + 1, c + 1, 0, first, n};
    }

    friend constexpr bool operator==(const SectorAddress& a, const SectorAddress& b) {
        return a.track == b.track && a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
    }
    friend constexpr bool operator!=(const SectorAddress& a, const SectorAddress& b) {
        return !(a == b);
    }
};

inline std::uint16_t ReadLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t ReadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Disk sizes and track offsets are signed 32-bit fields: a value of 0x80000000 or more is
// negative.
inline std::int32_t ReadLe32Signed(const std::uint8_t* bytes) {
    const std::uint32_t value = ReadLe32(bytes);
    return value <= 0x7FFFFFFFu ? static_cast<std::int32_t>(value)
                                : -static_cast<std::int32_t>(~value) - 1;
}

// The fields of an image header that the reader uses, decoded.
struct ImageHeader {
    std::array<char, kDiskNameSize + 1> name{};  // up to the first NUL, NUL-padded
    int writeProtect = 0;
    int mediaType = 0;
    std::int32_t diskSize = 0;  // as stored: 0 or negative in a damaged file
    std::array<std::int32_t, kTrackCount> trackOffsets{};  // 0: no track
};

inline ImageHeader DecodeImageHeader(const std::uint8_t* bytes) {
    ImageHeader header;
    const std::uint8_t* name = bytes + kDiskNameOffset;
    for (std::size_t i = 0; i < kDiskNameSize && name[i] != 0; ++i) {
        header.name[i] = static_cast<char>(name[i]);
    }
    header.writeProtect = bytes[kWriteProtectOffset];
    header.mediaType = bytes[kMediaTypeOffset];
    header.diskSize = ReadLe32Signed(bytes + kDiskSizeOffset);
    for (int i = 0; i < kTrackCount; ++i) {
        header.trackOffsets[i] = ReadLe32Signed(bytes + kTrackTableOffset + kTrackEntrySize * i);
    }
    return header;
}

// One sector record header as it is stored: the sector's ID, the sector count it claims for
// the track, what the dump recorded of reading it (see d88/record_fields.h), and how many data
// bytes follow the header.
struct RecordInfo {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::uint16_t sectorCount = 0;
    std::uint8_t density = 0;
    std::uint8_t deleted = 0;
    std::uint8_t status = 0;
    std::uint16_t dataLength = 0;
};

inline RecordInfo DecodeRecordHeader(const std::uint8_t* bytes) {
    RecordInfo record;
    record.c = bytes[kRecordCylinderOffset];
    record.h = bytes[kRecordHeadOffset];
    record.r = bytes[kRecordSectorOffset];
    record.n = bytes[kRecordSizeCodeOffset];
    record.sectorCount = ReadLe16(bytes + kRecordCountOffset);
    record.density = bytes[kRecordDensityOffset];
    record.deleted = bytes[kRecordDeletedOffset];
    record.status = bytes[kRecordStatusOffset];
    record.dataLength = ReadLe16(bytes + kRecordDataLengthOffset);
    return record;
}

// Whether a record's data length is what its size code N says (128 << N bytes).
constexpr bool DataLengthMatchesSizeCode(const RecordInfo& record) {
    return record.dataLength == SectorBytes(record.n);
}

}  // namespace d88
