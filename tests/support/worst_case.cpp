#include "tests/support/worst_case.h"

#include <algorithm>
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

}  // namespace d88test
