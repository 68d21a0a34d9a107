#include "tool/diskset/identification.h"

#include "tool/common/text.h"

namespace diskset {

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
    const std::uint8_t signatures[] = {kSignatureDisk1, kSignatureDisk2, kSignatureDisk3};
    for (int disk = 1; disk <= 3; ++disk) {
        if (signature == signatures[disk - 1]) {
            return disk;
        }
    }
    return 0;
}

TakenImage TakeImage(int imageCount, int forcedDisk, const IdentifyImage& identify,
                     bool findLaterDisk1) {
    TakenImage taken;
    for (int image = 0; image < imageCount; ++image) {
        const std::optional<Identification> read = identify(image);
        if (!read) {
            return taken.image >= 0 ? taken : TakenImage{};
        }
        const int disk = DiskBySignature(read->signature);
        if (taken.image >= 0) {
            if (disk == 1) {
                taken.laterDisk1 = image;
                break;
            }
            continue;
        }
        // A disk number 1 to 3 takes the first image as that disk; 4 takes none.
        const bool forced = forcedDisk != kNoForcedDisk;
        taken.disk = !forced ? disk : forcedDisk < 3 ? forcedDisk + 1 : 0;
        if (taken.disk != 0) {
            taken.image = image;
            taken.identification = *read;
            if (!findLaterDisk1 || taken.disk == 1) {
                break;
            }
        }
    }
    return taken;
}

TakenImage TakeImage(d88::D88Image& reader, int forcedDisk, WorkBuffer& buffer,
                     bool findLaterDisk1) {
    // The images are searched one after another, so the reader takes each next one's walk
    // along: where their walks run through the same bytes, those are read once.
    reader.ExpectTrackOfEachImage(kIdentificationSector.track);
    const auto read = [&](int image) -> std::optional<Identification> {
        reader.SelectImage(image);
        const Identification identification = ReadIdentification(reader, buffer);
        return reader.Error() ? std::nullopt : std::optional(identification);
    };
    TakenImage taken = TakeImage(reader.ImageCount(), forcedDisk, read, findLaterDisk1);
    reader.ExpectTrackOfEachImage(-1);
    return taken;
}

std::string CutImageCommand(int image, const std::string& fileWord) {
    return "d88info --extract=" + std::to_string(image) + " DISK1.d88 " + fileWord +
           " && d88cut DISK1.d88";
}

}  // namespace diskset
