// How d88cut tells the three disks of the set apart, and which image of a D88 file it takes:
// by one signature byte in a fixed sector of each image, unless a disk number is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "d88/d88_image.h"
#include "tool/diskset/work_buffer.h"

namespace diskset {

// Every image is read with sectors 1 to 26 a track.
constexpr int kFirstSector = 1;
constexpr int kLastSector = 26;

// The identification sector: track 1 (cylinder 0, head 1), sector 1, of which 256 bytes are read
// to the start of the work buffer; byte 16 is the signature.
constexpr d88::SectorAddress kIdentificationSector = {1, 0, 1, 1, 1};
constexpr int kIdReadLength = 256;
constexpr int kSignatureOffset = 16;

constexpr std::uint8_t kSignatureDisk1 = 0xBD;
constexpr std::uint8_t kSignatureDisk2 = 0x0F;
constexpr std::uint8_t kSignatureDisk3 = 0x01;

// The disk number given on the command line, minus one (0 to 3), or none.
constexpr int kNoForcedDisk = -1;

// What the identification read of one image gave.
struct Identification {
    int bytes = 0;  // how many bytes of the sector arrived
    std::optional<std::uint8_t> signature;
};

// Reads the identification sector of the selected image into the start of `buffer`, as d88cut
// does: with the sector range of the cuts set first.
Identification ReadIdentification(d88::D88Image& reader, WorkBuffer& buffer);

// The disk of the set that a signature byte says: 1 to 3, or 0 for none (also without a byte).
int DiskBySignature(std::optional<std::uint8_t> signature);

// The image of a file that d88cut takes, and as which disk.
struct TakenImage {
    int image = -1;  // -1 when it takes none
    int disk = 0;    // 1 to 3, or 0 with no image
    // What the identification read of `image` gave: with a disk number, what the signature of
    // the image taken as that disk says.
    Identification identification;
    // Asked for: the first image after `image` whose signature says disk 1; -1 for none.
    int laterDisk1 = -1;
};

// The identification of image `image`, as ReadIdentification reads it; none when it cannot be
// had (a read error), which ends the search.
using IdentifyImage = std::function<std::optional<Identification>(int image)>;

// Which of `imageCount` images d88cut takes, for `forcedDisk` (see kNoForcedDisk): it identifies
// each image in turn and takes the first whose signature says disk 1, 2 or 3 (looked for in that
// order). With a disk number it takes the first image as that disk at once, whatever its
// signature; disk number 4 matches no image, so every image is identified and none is taken.
// With `findLaterDisk1`, when the image taken is disk 2 or 3, it goes on to name `laterDisk1`.
// An identification that cannot be had ends the search: before an image is taken, with none
// taken; after, with the image taken and no later disk 1.
TakenImage TakeImage(int imageCount, int forcedDisk, const IdentifyImage& identify,
                     bool findLaterDisk1 = false);

// The same of the file that `reader` has open, whose images it selects in turn and whose
// identification sectors it reads into `buffer`, as d88cut does. The last image read stays
// selected: the one taken, unless the search went on for a later disk 1. A read error ends the
// search (see above); reader.Error() then says why.
TakenImage TakeImage(d88::D88Image& reader, int forcedDisk, WorkBuffer& buffer,
                     bool findLaterDisk1 = false);

// The commands that cut image `image` of a D88 file as disk 1 where d88cut takes another
// image: make it a file of its own, and cut that. "d88info --extract=2 DISK1.d88 SET.d88 &&
// d88cut DISK1.d88", with `fileWord` the file as a word of the command (see common::CommandWord).
std::string CutImageCommand(int image, const std::string& fileWord);

}  // namespace diskset
