#include "tests/support/worst_case.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace d88test {
namespace {

constexpr int kImages = 64;
constexpr std::int32_t kHeaderSize = 0x2B0;
constexpr int kRecordHeaderSize = 16;
constexpr int kSectorsPerTrack = kFormattedSectors;
constexpr int kTargets = kFormattedTracks * kSectorsPerTrack;  // the identification sector too
constexpr int kFillers = kLongestWalk - kTargets;
constexpr int kTargetRecordSize = kRecordHeaderSize + kFormattedSectorSize;

// An image name that, read as a sector record, has an ID no search asks for, a sector count
// of 0xFFFF and a data length that ends where the header ends.
std::string HeaderAsRecordName() {
    constexpr int kLength = kHeaderSize - kRecordHeaderSize;
    const unsigned char bytes[16] = {
        0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF,           'W',         'O', 'R',
        'S',  'T',  'C',  'A',  'S',  kLength & 0xFF, kLength >> 8};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

Record WalkRecord(int c, int h, int r, int n, Bytes data) {
    Record record;
    record.c = static_cast<std::uint8_t>(c);
    record.h = static_cast<std::uint8_t>(h);
    record.r = static_cast<std::uint8_t>(r);
    record.n = static_cast<std::uint8_t>(n);
    record.sectorCount = 0xFFFF;
    record.data = std::move(data);
    return record;
}

// The mean filler data length that brings the file to `fileSize`, at most half the largest
// length so that a filler's length can vary up to twice the mean.
int MeanFillerLength(std::int64_t fileSize) {
    const std::int64_t fixed = std::int64_t{kImages} * kHeaderSize +
                               std::int64_t{kTargets} * kTargetRecordSize +
                               std::int64_t{kFillers} * kRecordHeaderSize;
    return static_cast<int>(std::clamp<std::int64_t>((fileSize - fixed) / kFillers, 0, 0x7FFF));
}

// Filler lengths vary irregularly between 0 and twice the mean, so that nothing can guess where
// the next record starts before the record before it has been read.
int FillerLength(int index, int mean) {
    return mean * PatternByte(index) / 128;
}

Image Decoy() {
    Image image;
    image.name = HeaderAsRecordName();
    image.diskSize = kHeaderSize;
    image.trackOffsets[1] = kHeaderSize;  // the largest offset still inside the image
    return image;
}

Image Disk1(std::int64_t fileSize) {
    const int meanLength = MeanFillerLength(fileSize);
    std::vector<Record> run;
    run.reserve(kLongestWalk);
    for (int i = 0; i < kFillers; ++i) {
        const auto length = static_cast<std::size_t>(FillerLength(i, meanLength));
        run.push_back(WalkRecord(0xFF, 0xFF, 0xFF, 0xFF, Bytes(length, 0xE5)));
    }
    for (int track = 0; track < kFormattedTracks; ++track) {
        for (int r = 1; r <= kSectorsPerTrack; ++r) {
            if (track != 1 || r != 1) {
                run.push_back(WalkRecord(track / 2, track % 2, r, 1,
                                         FlatSlice(track, r, 0, kFormattedSectorSize)));
            }
        }
    }
    Bytes identification = FlatSlice(1, 1, 0, kFormattedSectorSize);
    identification[16] = kDisk1Signature;
    run.push_back(WalkRecord(0, 1, 1, 1, std::move(identification)));

    Image image;
    image.name = HeaderAsRecordName();
    std::int32_t offset = kHeaderSize;
    for (int track = 0; track < kFormattedTracks; ++track) {
        image.trackOffsets[track] = offset;
        offset +=
            kRecordHeaderSize + static_cast<std::int32_t>(run[std::size_t(track)].data.size());
    }
    image.tracks[0] = std::move(run);
    return image;
}

}  // namespace

Bytes WorstCaseFile(std::int64_t fileSize) {
    std::vector<Image> images(kImages - 1, Decoy());
    images.push_back(Disk1(fileSize));
    return BuildFile(images);
}

namespace {

// A record without data that no search asks for, claiming a sector count of 0xFFFF.
Record ForeignRecord() {
    return WalkRecord(0xEE, 0xEE, 0xEE, 0xEE, {});
}

// The tracks that the cuts of disk 1 read: 49 to 52 (the MUS files) and 139 to 151 (DATA and
// DRIVER).
bool IsCutTrack(int track) {
    return (track >= 49 && track <= 52) || (track >= 139 && track <= 151);
}

Image LongWalksDisk1() {
    Image image = FormattedDisk(kDisk1Signature);
    for (auto& [track, records] : image.tracks) {
        for (Record& record : records) {
            record.sectorCount = 0xFFFF;
        }
        if (IsCutTrack(track)) {
            records.insert(records.begin(), kForeignRecords, ForeignRecord());
        }
    }
    return image;
}

}  // namespace

Bytes LongWalksFile() {
    Image chain;
    chain.tracks[1] = std::vector<Record>(kLongestWalk, ForeignRecord());
    std::vector<Image> images(kImages - 1, chain);
    images.push_back(LongWalksDisk1());
    return BuildFile(images);
}

bool WriteSharedChainFile(const std::string& path) {
    constexpr std::uint16_t kChainDataLength = 16 * 1024;
    std::vector<Image> images(kImages - 1, Decoy());
    Record link = ForeignRecord();
    link.filler = kChainDataLength;
    Image last;
    last.name = HeaderAsRecordName();
    last.tracks[1] = std::vector<Record>(kLongestWalk, link);
    images.push_back(std::move(last));
    return WriteFile(path, images);
}

namespace {

// The bytes of a file of the shape, given to `emit` in order: pieces (image headers, record
// headers) at their positions, and filler between them.
template <typename Emit>
void EmitMergingChains(const MergingChains& shape, Emit emit) {
    constexpr std::int64_t kFirst = kHeaderSize;  // where the first chain starts
    const int chains = std::clamp(shape.chains, 1, 2);
    const std::int64_t spacing = std::clamp(shape.spacing, 2048, 0xFFFF);
    const std::int64_t entryStep = shape.entryStep;
    const std::int64_t chainRecords =
        shape.records > 0 ? shape.records : kLongestWalk + (kImages + 1) * entryStep;
    const auto recordAt = [&](int chain, std::int64_t j) {
        return kFirst + j * spacing + chain * (spacing / chains);
    };
    // Image k's header lies in the data of its record, its entry record right after it.
    const auto imageAt = [&](int k) {
        return k == 0 ? 0 : recordAt(k % chains, k * entryStep) + kRecordHeaderSize;
    };
    const std::int64_t fileEnd = recordAt(chains - 1, chainRecords);
    struct Piece {
        std::int64_t position;
        Bytes bytes;
    };
    const auto recordHeader = [](std::int64_t length) {
        Bytes header(kRecordHeaderSize, 0xEE);
        header[4] = header[5] = 0xFF;
        header[6] = header[7] = header[8] = 0;
        header[14] = static_cast<std::uint8_t>(length);
        header[15] = static_cast<std::uint8_t>(length >> 8);
        return header;
    };
    std::vector<Piece> pieces;
    for (int k = 0; k < kImages; ++k) {
        Image image;
        const std::int64_t end = k + 1 < kImages ? imageAt(k + 1) : fileEnd;
        image.diskSize = static_cast<std::int32_t>(end - imageAt(k));
        image.trackOffsets[1] = kHeaderSize;
        pieces.push_back({imageAt(k), BuildImage(image)});
        if (k > 0) {
            const std::int64_t entry = imageAt(k) + kHeaderSize;
            const std::int64_t next = recordAt(k % chains, k * entryStep + 1);
            pieces.push_back({entry, recordHeader(next - entry - kRecordHeaderSize)});
        }
    }
    for (int chain = 0; chain < chains; ++chain) {
        for (std::int64_t j = 0; j < chainRecords; ++j) {
            pieces.push_back({recordAt(chain, j), recordHeader(spacing - kRecordHeaderSize)});
        }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.position < b.position; });
    const Bytes filler(static_cast<std::size_t>(spacing), 0xE5);
    std::int64_t at = 0;
    for (const Piece& piece : pieces) {
        while (at < piece.position) {
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
                piece.position - at, static_cast<std::int64_t>(filler.size())));
            emit(filler.data(), count);
            at += static_cast<std::int64_t>(count);
        }
        emit(piece.bytes.data(), piece.bytes.size());
        at += static_cast<std::int64_t>(piece.bytes.size());
    }
    while (at < fileEnd) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(fileEnd - at, static_cast<std::int64_t>(filler.size())));
        emit(filler.data(), count);
        at += static_cast<std::int64_t>(count);
    }
}

}  // namespace

bool WriteMergingChainsFile(const std::string& path, const MergingChains& shape) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    EmitMergingChains(shape, [&file](const std::uint8_t* bytes, std::size_t count) {
        file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    });
    file.close();
    return !file.fail();
}

Bytes MergingChainsFile(const MergingChains& shape) {
    Bytes out;
    EmitMergingChains(shape, [&out](const std::uint8_t* bytes, std::size_t count) {
        out.insert(out.end(), bytes, bytes + count);
    });
    return out;
}

Bytes CollidingIdsFile(bool colliding) {
    // An ID whose Fibonacci hash lands in the first 1/128 of a table of 2^17 entries, the size
    // such a table grows to for kLongestWalk IDs: they all probe into one cluster there, and
    // into the first entries of every smaller table alike.
    const auto clusters = [](std::uint32_t id) {
        return ((std::uint64_t{id} * 0x9E3779B97F4A7C15u >> 32) & 0x1FFFF) < 1024;
    };
    std::vector<Record> chain;
    chain.reserve(kLongestWalk);
    std::uint64_t random = 0x2545F4914F6CDD1Du;
    for (std::uint32_t id = 0x01000000; chain.size() < static_cast<std::size_t>(kLongestWalk);
         ++id) {
        std::uint32_t value = id;
        if (colliding) {
            if (!clusters(id)) {
                continue;
            }
        } else {
            random ^= random << 13;
            random ^= random >> 7;
            random ^= random << 17;
            value = static_cast<std::uint32_t>(random) | 0x01000000;  // N of 1 or more: no
                                                                      // identification sector
        }
        chain.push_back(
            WalkRecord(value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF, value >> 24, {}));
    }
    std::vector<Image> images(kImages - 1, Decoy());
    Image last;
    last.name = HeaderAsRecordName();
    last.tracks[1] = std::move(chain);
    images.push_back(std::move(last));
    return BuildFile(images);
}

}  // namespace d88test
