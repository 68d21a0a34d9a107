#include "tool/diskset/identification.h"

namespace diskset {
namespace {

// The disk that a forced disk 0 to 2 takes the first image for; 3 (disk number 4) is none.
int ForcedDisk(int forcedDisk) {
    return forcedDisk >= 0 && forcedDisk <= 2 ? forcedDisk + 1 : 0;
}

}  // namespace

Identification ReadIdentification(d88::D88Image& reader, WorkBuffer& buffer) {
    reader.SetSectorRange(kFirstSector, kLastSector);
    const d88::SectorAddress& id = kIdentificationSector;
    Identification read;
    read.bytes = reader.ReadSector(id.track, id.c, id.h, id.r, id.n, buffer.data(), kIdReadLength);
    // d88cut takes the signature from its work buffer whether or not the sector reached it.
    // Where it did not, the byte there is what an earlier image's identification read left (or
    // the buffer's first zero), and that matched no disk, or d88cut would have stopped at that
    // image: so a missing or short sector is one without a signature.
    if (read.bytes > kSignatureOffset) {
        read.signature = buffer[kSignatureOffset];
    }
    return read;
}

int DiskBySignature(std::optional<std::uint8_t> signature) {
    if (!signature) {
        return 0;
    }
    switch (*signature) {
        case kSignatureDisk1:
            return 1;
        case kSignatureDisk2:
            return 2;
        case kSignatureDisk3:
            return 3;
        default:
            return 0;
    }
}

TakenImage TakeImage(d88::D88Image& reader, int forcedDisk, WorkBuffer& buffer,
                     bool findLaterDisk1) {
    TakenImage taken;
    for (int image = 0; image < reader.ImageCount(); ++image) {
        reader.SelectImage(image);
        const Identification read = ReadIdentification(reader, buffer);
        if (reader.Error()) {
            return {};
        }
        if (taken.image >= 0) {
            if (DiskBySignature(read.signature) == 1) {
                taken.laterDisk1 = image;
                break;
            }
            continue;
        }
        taken.disk =
            forcedDisk == kNoForcedDisk ? DiskBySignature(read.signature) : ForcedDisk(forcedDisk);
        if (taken.disk != 0) {
            taken.image = image;
            if (!findLaterDisk1 || taken.disk == 1) {
                break;
            }
        }
    }
    return taken;
}

}  // namespace diskset
