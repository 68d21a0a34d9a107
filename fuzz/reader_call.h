// How the reader's fuzz input is split: the last kReaderCallSize bytes choose the arguments of
// the sector operations, everything before them is the D88 file. The seed maker writes the
// same layout, so that the file part of every seed is a real D88 file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "d88/d88_format.h"

namespace d88fuzz {

// The arguments of one round of sector operations on each image.
struct ReaderCall {
    int track = 0;
    int c = 0;
    int h = 0;
    int r = 0;
    int n = 0;
    int firstSector = 1;  // SetSectorRange
    int lastSector = 16;
    int maxLen = 0;  // ReadSector
    int total = 0;   // ReadSectors
    int outLen = 0;  // ListSectorIds
};

// Byte lengths are taken into these ranges, a little below 0 included: the tool asks at most
// 60416 bytes of a run, and a track holds at most 65535 records.
constexpr int kLowestLength = -16;
constexpr int kLongestSectorRead = 0x10000 + 16;
constexpr int kLongestRun = 0x10000 + 16;
constexpr int kLongestListing = 4 * 0x10000 + 16;

// track, c, h, r: 2 bytes each; n: 1; first, last: 2 each; maxLen, total, outLen: 4 each.
constexpr std::size_t kReaderCallSize = 2 * 4 + 1 + 2 * 2 + 4 * 3;

namespace detail {

inline int Signed16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(d88::ReadLe16(bytes));
}

// A 32-bit field taken into lowest..highest.
inline int InRange(const std::uint8_t* bytes, int lowest, int highest) {
    const auto span = static_cast<std::uint32_t>(highest - lowest) + 1;
    return lowest + static_cast<int>(d88::ReadLe32(bytes) % span);
}

inline void PutLe16(std::vector<std::uint8_t>& out, int value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

inline void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// The field value that InRange takes to `value`.
inline std::uint32_t RangeField(int value, int lowest) {
    return static_cast<std::uint32_t>(value - lowest);
}

}  // namespace detail

inline ReaderCall DecodeReaderCall(const std::uint8_t* bytes) {
    using detail::InRange;
    using detail::Signed16;
    ReaderCall call;
    call.track = Signed16(bytes);
    call.c = Signed16(bytes + 2);
    call.h = Signed16(bytes + 4);
    call.r = Signed16(bytes + 6);
    call.n = static_cast<std::int8_t>(bytes[8]);
    call.firstSector = Signed16(bytes + 9);
    call.lastSector = Signed16(bytes + 11);
    call.maxLen = InRange(bytes + 13, kLowestLength, kLongestSectorRead);
    call.total = InRange(bytes + 17, kLowestLength, kLongestRun);
    call.outLen = InRange(bytes + 21, kLowestLength, kLongestListing);
    return call;
}

// `file` followed by the bytes that decode to `call`.
inline std::vector<std::uint8_t> EncodeReaderInput(std::vector<std::uint8_t> file,
                                                   const ReaderCall& call) {
    using detail::PutLe16;
    using detail::PutLe32;
    using detail::RangeField;
    PutLe16(file, call.track);
    PutLe16(file, call.c);
    PutLe16(file, call.h);
    PutLe16(file, call.r);
    file.push_back(static_cast<std::uint8_t>(call.n));
    PutLe16(file, call.firstSector);
    PutLe16(file, call.lastSector);
    PutLe32(file, RangeField(call.maxLen, kLowestLength));
    PutLe32(file, RangeField(call.total, kLowestLength));
    PutLe32(file, RangeField(call.outLen, kLowestLength));
    return file;
}

}  // namespace d88fuzz
