// How the tool tells the three disks of the set apart: one signature byte in a fixed sector.
#pragma once

#include <cstdint>

namespace d88cut {

// Every image is read with sectors 1 to 26 a track.
constexpr int kFirstSector = 1;
constexpr int kLastSector = 26;

// The identification sector: track 1 (cylinder 0, head 1), sector 1, 256 bytes.
constexpr int kIdTrack = 1;
constexpr int kIdCylinder = 0;
constexpr int kIdHead = 1;
constexpr int kIdSector = 1;
constexpr int kIdSizeCode = 1;
constexpr int kIdReadLength = 256;
constexpr int kSignatureOffset = 16;

constexpr std::uint8_t kSignatureDisk1 = 0xBD;
constexpr std::uint8_t kSignatureDisk2 = 0x0F;
constexpr std::uint8_t kSignatureDisk3 = 0x01;

constexpr int kNoForcedDisk = -1;

// Which disk an image is, 1 to 3, or 0 when it is none of them. `forcedDisk` is the disk number
// given on the command line minus one (0 to 3), or kNoForcedDisk; a forced disk wins over the
// signature, and a forced 3 (disk 4) matches nothing.
inline int IdentifyDisk(std::uint8_t signature, int forcedDisk) {
    const bool bySignature = forcedDisk == kNoForcedDisk;
    if ((bySignature && signature == kSignatureDisk1) || forcedDisk == 0) {
        return 1;
    }
    if ((bySignature && signature == kSignatureDisk2) || forcedDisk == 1) {
        return 2;
    }
    if ((bySignature && signature == kSignatureDisk3) || forcedDisk == 2) {
        return 3;
    }
    return 0;
}

}  // namespace d88cut
