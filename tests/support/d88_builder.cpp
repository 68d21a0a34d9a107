/*
 * Turns descriptions of D88 images into bytes, in memory or straight to a file, and makes the
 * standard test disks. Each image is walked twice in the same order: ImageHeader adds up record
 * sizes to find the offsets, then EmitImage hands out the header and the records. Sector contents
 * come from PatternByte, which depends on the position alone, so a test can work out the expected
 * bytes with FlatSlice without reading an image.
 */
#include "tests/support/d88_builder.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace d88test {
namespace {

constexpr std::size_t kHeaderSize = 0x2B0;
constexpr std::size_t kRecordHeaderSize = 16;
constexpr int kTrackCount = 164;

void PutLe32(Bytes& bytes, std::size_t at, std::int32_t value) {
    // Shifting the unsigned form gives a negative value its two's complement bytes: -16 becomes F0
    // FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

constexpr std::uint8_t kFillerByte = 0xE5;

// Must equal what EmitImage appends for one record, or the track table points astray: its offsets
// and the default disk size are sums of this.
std::size_t RecordSize(const Record& record) {
    return kRecordHeaderSize + record.data.size() + record.filler;
}

using RecordHeaderBytes = std::array<std::uint8_t, kRecordHeaderSize>;

RecordHeaderBytes RecordHeader(const Record& record, std::size_t recordsInTrack) {
    // Values set in the record win over the true ones, so a header can contradict its track. The
    // defaults keep only their low 16 bits: 65,536 bytes of data would be recorded as 0.
    const std::uint16_t count =
        record.sectorCount.value_or(static_cast<std::uint16_t>(recordsInTrack));
    const std::uint16_t length =
        record.dataLength.value_or(static_cast<std::uint16_t>(record.data.size() + record.filler));
    RecordHeaderBytes out{};
    out[0] = record.c;
    out[1] = record.h;
    out[2] = record.r;
    out[3] = record.n;
    out[4] = static_cast<std::uint8_t>(count);
    out[5] = static_cast<std::uint8_t>(count >> 8);
    out[6] = record.density;
    out[7] = record.deleted;
    out[8] = record.status;
    out[14] = static_cast<std::uint8_t>(length);
    out[15] = static_cast<std::uint8_t>(length >> 8);
    return out;
}

// The image header, with each track's table entry where its records will lie.
Bytes ImageHeader(const Image& image) {
    Bytes out(kHeaderSize, 0);
    std::copy_n(image.name.begin(), std::min<std::size_t>(image.name.size(), 16), out.begin());
    out[0x1A] = image.writeProtect;
    out[0x1B] = image.mediaType;
    std::size_t size = kHeaderSize;
    for (const auto& [track, records] : image.tracks) {
        // A track number outside 0 to 163 gets no table entry, but its records still count towards
        // the size and are still written.
        if (track >= 0 && track < kTrackCount) {
            PutLe32(out, 0x20 + 4 * static_cast<std::size_t>(track),
                    static_cast<std::int32_t>(size));
        }
        for (const Record& record : records) {
            size += RecordSize(record);
        }
    }
    // Applied after the computed entries, so that these win. Track numbers must lie in 0 to 163:
    // entry 163 fills the header's last four bytes, 0x2AC to 0x2AF.
    for (const auto& [track, offset] : image.trackOffsets) {
        PutLe32(out, 0x20 + 4 * static_cast<std::size_t>(track), offset);
    }
    PutLe32(out, 0x1C, image.diskSize.value_or(static_cast<std::int32_t>(size)));
    return out;
}

// Hands the bytes of `image` to append(pointer, count) in order: the header, then each track's
// records.
template <typename Append>
void EmitImage(const Image& image, Append append) {
    // A record's filler is cut from this one shared block, so it can be 65,536 bytes at most.
    static const Bytes filler(0x10000, kFillerByte);
    const Bytes header = ImageHeader(image);
    append(header.data(), header.size());
    for (const auto& [track, records] : image.tracks) {
        for (const Record& record : records) {
            const RecordHeaderBytes recordHeader = RecordHeader(record, records.size());
            append(recordHeader.data(), recordHeader.size());
            append(record.data.data(), record.data.size());
            append(filler.data(), std::size_t{record.filler});
        }
    }
}

}  // namespace

Bytes BuildImage(const Image& image) {
    Bytes out;
    EmitImage(image, [&out](const std::uint8_t* bytes, std::size_t count) {
        out.insert(out.end(), bytes, bytes + count);
    });
    return out;
}

Bytes BuildFile(const std::vector<Image>& images) {
    Bytes out;
    for (const Image& image : images) {
        const Bytes bytes = BuildImage(image);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error shows in fail() too, as does a
    // failed open.
    file.close();
    return !file.fail();
}

bool WriteFile(const std::string& path, const std::vector<Image>& images) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const Image& image : images) {
        // Each piece goes straight to the stream, so the image is not first built in memory; the
        // bytes match BuildFile's.
        EmitImage(image, [&file](const std::uint8_t* bytes, std::size_t count) {
            file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
        });
    }
    file.close();
    return !file.fail();
}

std::uint8_t PatternByte(std::int64_t index) {
    // A 64-bit mix of the position: neighbouring bytes, sectors and tracks all differ.
    auto x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<std::uint8_t>(x);
}

std::int64_t FlatOffset(int track, int r) {
    return (static_cast<std::int64_t>(track) * kFormattedSectors + (r - 1)) * kFormattedSectorSize;
}

// The slice may run past the end of its sector: positions go on into the next sector, then into
// the next track.
Bytes FlatSlice(int track, int r, int skip, int length) {
    Bytes out(static_cast<std::size_t>(length));
    const std::int64_t start = FlatOffset(track, r) + skip;
    for (int i = 0; i < length; ++i) {
        out[static_cast<std::size_t>(i)] = PatternByte(start + i);
    }
    return out;
}

std::vector<Record> FormattedTrack(int track) {
    std::vector<Record> records;
    for (int r = 1; r <= kFormattedSectors; ++r) {
        Record record;
        record.c = static_cast<std::uint8_t>(track / 2);
        record.h = static_cast<std::uint8_t>(track % 2);
        record.r = static_cast<std::uint8_t>(r);
        record.n = 1;
        record.data = FlatSlice(track, r, 0, kFormattedSectorSize);
        records.push_back(std::move(record));
    }
    return records;
}

Image FormattedDisk(std::uint8_t signature, const std::string& name) {
    Image image;
    image.name = name;
    for (int track = 0; track < kFormattedTracks; ++track) {
        image.tracks[track] = FormattedTrack(track);
    }
    // Replaces the pattern byte at FlatOffset(1, 1) + 16, so a FlatSlice over that position need
    // not match the disk.
    image.tracks[1][0].data[16] = signature;
    return image;
}

// Holds the same record that FormattedDisk puts first in track 1; the table entries of all other
// tracks stay 0.
Image IdentificationOnlyDisk(std::uint8_t signature) {
    Image image;
    Record record;
    record.c = 0;
    record.h = 1;
    record.r = 1;
    record.n = 1;
    record.data = FlatSlice(1, 1, 0, kFormattedSectorSize);
    record.data[16] = signature;
    image.tracks[1] = {record};
    return image;
}

}  // namespace d88test
