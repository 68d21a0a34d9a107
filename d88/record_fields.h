// What a dump recorded of the disk and of reading each sector: the media-type byte of an image
// header, and bytes 0x06 to 0x08 of a sector record header.
//
// The media type says what kind of disk the image was dumped from. The density byte says how
// the sector was recorded, the deleted-data byte whether its data field bore the deleted data
// address mark, and the status byte what the floppy disk controller reported when the sector
// was read, as the PC-98 disk BIOS result code. A reader that only wants the bytes ignores all
// of them; a tool that judges a dump looks at them.
#pragma once

#include <cstdint>

namespace d88 {

// Media type (image header byte 0x1B). 1D and 1DD are written by some tools only.
constexpr std::uint8_t kMedia2D = 0x00;
constexpr std::uint8_t kMedia2DD = 0x10;
constexpr std::uint8_t kMedia2HD = 0x20;
constexpr std::uint8_t kMedia1D = 0x30;
constexpr std::uint8_t kMedia1DD = 0x40;

// "2D", "2DD", "2HD", "1D" or "1DD"; null for a value the format gives no meaning.
inline const char* MediaName(std::uint8_t mediaType) {
    switch (mediaType) {
        case kMedia2D:
            return "2D";
        case kMedia2DD:
            return "2DD";
        case kMedia2HD:
            return "2HD";
        case kMedia1D:
            return "1D";
        case kMedia1DD:
            return "1DD";
        default:
            return nullptr;
    }
}

// Density (record byte 0x06).
constexpr std::uint8_t kDensityDouble = 0x00;  // MFM
constexpr std::uint8_t kDensitySingle = 0x40;  // FM
constexpr std::uint8_t kDensityHigh = 0x01;

// Deleted-data mark (record byte 0x07).
constexpr std::uint8_t kDataMarkNormal = 0x00;
constexpr std::uint8_t kDataMarkDeleted = 0x10;

// Controller status (record byte 0x08), the disk BIOS result codes.
constexpr std::uint8_t kStatusNormalEnd = 0x00;
constexpr std::uint8_t kStatusControlMark = 0x10;  // normal end; the data was deleted data
constexpr std::uint8_t kStatusDmaBoundary = 0x20;
constexpr std::uint8_t kStatusEndOfCylinder = 0x30;
constexpr std::uint8_t kStatusEquipmentCheck = 0x40;
constexpr std::uint8_t kStatusOverrun = 0x50;
constexpr std::uint8_t kStatusNotReady = 0x60;
constexpr std::uint8_t kStatusNotWritable = 0x70;
constexpr std::uint8_t kStatusError = 0x80;
constexpr std::uint8_t kStatusTimeOut = 0x90;
constexpr std::uint8_t kStatusIdCrcError = 0xA0;
constexpr std::uint8_t kStatusDataCrcError = 0xB0;
constexpr std::uint8_t kStatusNoData = 0xC0;
constexpr std::uint8_t kStatusBadCylinder = 0xD0;
constexpr std::uint8_t kStatusNoAddressMark = 0xE0;
constexpr std::uint8_t kStatusNoDataMark = 0xF0;

// "double", "single" or "high"; null for a value the format gives no meaning.
inline const char* DensityName(std::uint8_t density) {
    switch (density) {
        case kDensityDouble:
            return "double";
        case kDensitySingle:
            return "single";
        case kDensityHigh:
            return "high";
        default:
            return nullptr;
    }
}

// What the controller reported, in a few words ("data CRC error"); null for a value that is no
// result code.
inline const char* StatusName(std::uint8_t status) {
    switch (status) {
        case kStatusNormalEnd:
            return "normal end";
        case kStatusControlMark:
            return "normal end, deleted data";
        case kStatusDmaBoundary:
            return "DMA boundary error";
        case kStatusEndOfCylinder:
            return "end of cylinder";
        case kStatusEquipmentCheck:
            return "equipment check";
        case kStatusOverrun:
            return "overrun";
        case kStatusNotReady:
            return "drive not ready";
        case kStatusNotWritable:
            return "not writable";
        case kStatusError:
            return "controller error";
        case kStatusTimeOut:
            return "time-out";
        case kStatusIdCrcError:
            return "ID CRC error";
        case kStatusDataCrcError:
            return "data CRC error";
        case kStatusNoData:
            return "no data";
        case kStatusBadCylinder:
            return "bad cylinder";
        case kStatusNoAddressMark:
            return "no address mark";
        case kStatusNoDataMark:
            return "no data mark";
        default:
            return nullptr;
    }
}

// Whether the sector was read with an error: anything but a normal end, with or without the
// deleted data mark.
inline bool IsErrorStatus(std::uint8_t status) {
    return status != kStatusNormalEnd && status != kStatusControlMark;
}

}  // namespace d88
