#include "d88/d88_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/d88/reader_fixtures.h"

namespace {

using d88test::BuildFile;
using d88test::BuildImage;
using d88test::Bytes;
using d88test::Filled;
using d88test::Image;
using d88test::OpenedReader;
using d88test::Record;
using d88test::Sector;
using d88test::SelectedReader;

std::string NameOf(const d88::D88Image& reader) {
    return std::string(reader.DiskName().data());
}

Image NamedImage(const std::string& name, std::uint8_t mediaType = 0x20) {
    Image image;
    image.name = name;
    image.mediaType = mediaType;
    image.tracks[1] = {Sector(0, 1, 1, Filled(256, 1))};
    return image;
}

// ---- Open: indexing the images of a file

TEST(OpenTest, MissingFileFailsAndLeavesReaderClosed) {
    d88::D88Image reader;
    EXPECT_FALSE(reader.Open("/nonexistent/dir/image.d88"));
    EXPECT_EQ(reader.ImageCount(), 0);
    EXPECT_FALSE(reader.SelectImage(0));
}

TEST(OpenTest, NameThatIsNotUtf8FailsLikeAMissingFile) {
    // On Windows names are UTF-8; bytes that are not must not end the program.
    d88::D88Image reader;
    EXPECT_FALSE(reader.Open("\xFF\xFE\x81-no-such.d88"));
    EXPECT_TRUE(reader.OpenError());
    EXPECT_EQ(reader.ImageCount(), 0);
}

TEST(OpenTest, FailedReopenClosesTheOldFileButKeepsTheCount) {
    OpenedReader opened(BuildFile({NamedImage("A"), NamedImage("B")}));
    ASSERT_EQ(opened.reader.ImageCount(), 2);
    EXPECT_FALSE(opened.reader.Open("/nonexistent/dir/image.d88"));
    EXPECT_EQ(opened.reader.ImageCount(), 2);
    EXPECT_FALSE(opened.reader.SelectImage(0));
}

struct CountCase {
    const char* what;
    Bytes file;
    int expectedCount;

    friend std::ostream& operator<<(std::ostream& os, const CountCase& testCase) {
        return os << testCase.what;
    }
};

class ImageCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(ImageCountTest, CountsTheChainedImages) {
    OpenedReader opened(GetParam().file);
    EXPECT_EQ(opened.reader.ImageCount(), GetParam().expectedCount);
}

Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes WithDiskSize(std::int32_t diskSize) {
    Image image = NamedImage("SIZED");
    image.diskSize = diskSize;
    return BuildImage(image);
}

std::vector<Image> Images(int count) {
    std::vector<Image> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(NamedImage("IMAGE" + std::to_string(i)));
    }
    return images;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageCountTest,
    testing::Values(CountCase{"empty", {}, 0}, CountCase{"shorter than a header", Bytes(687, 0), 0},
                    CountCase{"exactly one header", WithDiskSize(688), 1},
                    CountCase{"one image", BuildImage(NamedImage("ONE")), 1},
                    CountCase{"three images", BuildFile(Images(3)), 3},
                    CountCase{"second header cut short",
                              Truncated(BuildFile(Images(2)),
                                        BuildImage(NamedImage("IMAGE0")).size() + 687),
                              1},
                    CountCase{"64 images", BuildFile(Images(64)), 64},
                    CountCase{"65 images", BuildFile(Images(65)), 64},
                    CountCase{"disk size 0 counts the same header again", WithDiskSize(0), 64},
                    CountCase{"negative disk size ends the chain", WithDiskSize(-100), 1},
                    CountCase{"disk size past the end of the file", WithDiskSize(0x7FFFFFFF), 1}),
    d88test::CaseName<CountCase>);

TEST(OpenTest, SecondImageStartsAtTheFirstOnesDiskSize) {
    // The first image claims to be 2000 bytes long, though it holds fewer: padding follows, and
    // the second header must be read at 2000, not where the first image's bytes end.
    Image first = NamedImage("FIRST");
    first.diskSize = 2000;
    Bytes file = BuildImage(first);
    file.resize(2000, 0xEE);
    const Bytes second = BuildImage(NamedImage("SECOND", 0x10));
    file.insert(file.end(), second.begin(), second.end());

    OpenedReader opened(file);
    ASSERT_EQ(opened.reader.ImageCount(), 2);
    ASSERT_TRUE(opened.reader.SelectImage(1));
    EXPECT_EQ(NameOf(opened.reader), "SECOND");
    EXPECT_EQ(opened.reader.MediaType(), 0x10);
}

TEST(OpenTest, NullPathClosesTheFile) {
    OpenedReader opened(BuildImage(NamedImage("A")));
    ASSERT_TRUE(opened.reader.SelectImage(0));
    EXPECT_TRUE(opened.reader.Open(nullptr));
    EXPECT_EQ(opened.reader.ImageCount(), 0);
    EXPECT_EQ(opened.reader.CurrentImage(), -1);
    EXPECT_EQ(opened.reader.MediaType(), -1);
    std::uint8_t sector[256];
    EXPECT_EQ(opened.reader.ReadSector(1, 0, 1, 1, 1, sector, 256), 0);
    EXPECT_FALSE(opened.reader.SelectImage(0));
}

TEST(OpenTest, NullPathDropsTheSelectionSoALaterFileIsNotReadThroughIt) {
    OpenedReader opened(BuildImage(NamedImage("A", 0x10)));
    ASSERT_TRUE(opened.reader.SelectImage(0));
    ASSERT_TRUE(opened.reader.HasTrack(1));
    ASSERT_TRUE(opened.reader.Open(nullptr));
    EXPECT_EQ(opened.reader.DiskSize(), 0);
    EXPECT_EQ(opened.reader.WriteProtect(), -1);
    EXPECT_EQ(NameOf(opened.reader), "");

    // The same bytes as the closed file where its sectors were, but no track table.
    Bytes trackless = BuildImage(NamedImage("A", 0x10));
    std::fill(trackless.begin() + 0x20, trackless.begin() + 0x2B0, 0);
    const d88test::ScratchFile other(trackless);
    ASSERT_TRUE(opened.reader.Open(other.path().c_str()));
    EXPECT_FALSE(opened.reader.HasTrack(1));
    std::uint8_t sector[256];
    EXPECT_EQ(opened.reader.ReadSector(1, 0, 1, 1, 1, sector, 256), 0);
}

TEST(OpenTest, ReopenIndexesTheNewFileAndDropsTheOldSelection) {
    OpenedReader opened(BuildImage(NamedImage("OLD")));
    ASSERT_TRUE(opened.reader.SelectImage(0));
    const d88test::ScratchFile other(BuildFile(Images(3)));
    ASSERT_TRUE(opened.reader.Open(other.path().c_str()));
    EXPECT_EQ(opened.reader.ImageCount(), 3);
    EXPECT_EQ(opened.reader.CurrentImage(), -1);
    EXPECT_EQ(opened.reader.MediaType(), -1);
    EXPECT_EQ(NameOf(opened.reader), "");
    std::uint8_t sector[256];
    EXPECT_EQ(opened.reader.ReadSector(1, 0, 1, 1, 1, sector, 256), 0);
    ASSERT_TRUE(opened.reader.SelectImage(2));
    EXPECT_EQ(NameOf(opened.reader), "IMAGE2");
}

// ---- SelectImage

TEST(SelectImageTest, LoadsNameMediaTypeAndIndex) {
    OpenedReader opened(BuildFile({NamedImage("ALPHA", 0x00), NamedImage("BETA", 0x10)}));
    d88::D88Image& reader = opened.reader;
    EXPECT_EQ(reader.CurrentImage(), -1);
    EXPECT_EQ(reader.MediaType(), -1);
    ASSERT_TRUE(reader.SelectImage(1));
    EXPECT_EQ(NameOf(reader), "BETA");
    EXPECT_EQ(reader.MediaType(), 0x10);
    EXPECT_EQ(reader.CurrentImage(), 1);
    ASSERT_TRUE(reader.SelectImage(0));
    EXPECT_EQ(NameOf(reader), "ALPHA");
    EXPECT_EQ(reader.MediaType(), 0x00);
    EXPECT_EQ(reader.CurrentImage(), 0);
}

TEST(SelectImageTest, LoadsTheWriteProtectByte) {
    Image image = NamedImage("RO");
    image.writeProtect = 0x10;
    auto opened = SelectedReader(image);
    EXPECT_EQ(opened->reader.WriteProtect(), 0x10);
    EXPECT_FALSE(opened->reader.SelectImage(1));
    EXPECT_EQ(opened->reader.WriteProtect(), -1);
}

TEST(SelectImageTest, NameStopsAtTheFirstNulAndIsAlwaysTerminated) {
    Image full = NamedImage("0123456789ABCDEF");  // all 16 bytes, no NUL
    Image inner = NamedImage(std::string("AB\0CD", 5));
    OpenedReader opened(BuildFile({full, inner}));
    ASSERT_TRUE(opened.reader.SelectImage(0));
    EXPECT_EQ(NameOf(opened.reader), "0123456789ABCDEF");
    EXPECT_EQ(opened.reader.DiskName()[16], '\0');
    ASSERT_TRUE(opened.reader.SelectImage(1));
    EXPECT_EQ(NameOf(opened.reader), "AB");
    for (std::size_t i = 2; i < opened.reader.DiskName().size(); ++i) {
        EXPECT_EQ(opened.reader.DiskName()[i], '\0') << "byte " << i;
    }
}

TEST(SelectImageTest, OutOfRangeDeselectsAndSectorReadsFail) {
    OpenedReader opened(BuildImage(NamedImage("ONLY", 0x10)));
    d88::D88Image& reader = opened.reader;
    std::uint8_t sector[256];
    ASSERT_TRUE(reader.SelectImage(0));
    ASSERT_EQ(reader.ReadSector(1, 0, 1, 1, 1, sector, 256), 256);
    for (int index : {1, -1, 64}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(reader.SelectImage(index));
        EXPECT_EQ(reader.MediaType(), -1);
        EXPECT_EQ(reader.CurrentImage(), -1);
        EXPECT_EQ(NameOf(reader), "");
        // The old track table is still there, but nothing is selected to read it against.
        EXPECT_EQ(reader.ReadSector(1, 0, 1, 1, 1, sector, 256), 0);
        EXPECT_EQ(reader.ListSectorIds(1, sector, 256), 0);
    }
}

TEST(SelectImageTest, NeverOpenedReaderSelectsNothing) {
    d88::D88Image reader;
    EXPECT_FALSE(reader.SelectImage(0));
    EXPECT_EQ(reader.ImageCount(), 0);
    EXPECT_EQ(reader.MediaType(), -1);
    std::uint8_t sector[256];
    EXPECT_EQ(reader.ReadSector(1, 0, 1, 1, 1, sector, 256), 0);
}

// ---- ReadSector

TEST(ReadSectorTest, CopiesDataCappedAtMaxLen) {
    const Bytes data = Filled(256, 7);
    Image image;
    image.tracks[3] = {Sector(1, 1, 1, Filled(256, 6)), Sector(1, 1, 2, data)};
    auto opened = SelectedReader(image);

    Bytes dest(300, 0xAA);
    EXPECT_EQ(opened->reader.ReadSector(3, 1, 1, 2, 1, dest.data(), 256), 256);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 256), data);
    EXPECT_EQ(dest[256], 0xAA);

    Bytes shortDest(16, 0xAA);
    EXPECT_EQ(opened->reader.ReadSector(3, 1, 1, 2, 1, shortDest.data(), 7), 7);
    EXPECT_EQ(Bytes(shortDest.begin(), shortDest.begin() + 7),
              Bytes(data.begin(), data.begin() + 7));
    EXPECT_EQ(shortDest[7], 0xAA);

    EXPECT_EQ(opened->reader.ReadSector(3, 1, 1, 2, 1, dest.data(), 0), 0);
}

struct LookupCase {
    const char* what;
    int track, c, h, r, n;
    int expected;  // bytes returned

    friend std::ostream& operator<<(std::ostream& os, const LookupCase& testCase) {
        return os << testCase.what;
    }
};

class ReadSectorLookupTest : public testing::TestWithParam<LookupCase> {
  protected:
    // Track 2 holds unsorted records; R 9 has data shorter than its size code says, and R 5
    // appears twice (only the first is found).
    static Image MixedTrack() {
        Image image;
        image.tracks[2] = {Sector(1, 0, 3, Filled(256, 3)),  Sector(1, 0, 9, Filled(100, 9)),
                           Sector(1, 0, 1, Filled(256, 1)),  Sector(1, 0, 5, Filled(128, 5), 0),
                           Sector(1, 0, 5, Filled(256, 55)), Sector(1, 0, 2, Filled(256, 2))};
        return image;
    }
};

TEST_P(ReadSectorLookupTest, FindsTheFirstRecordWithTheId) {
    auto opened = SelectedReader(MixedTrack());
    const LookupCase& c = GetParam();
    Bytes dest(512, 0);
    EXPECT_EQ(opened->reader.ReadSector(c.track, c.c, c.h, c.r, c.n, dest.data(), 512), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, ReadSectorLookupTest,
    testing::Values(
        LookupCase{"first record", 2, 1, 0, 3, 1, 256},
        LookupCase{"after a short record, walked by its data length", 2, 1, 0, 1, 1, 256},
        LookupCase{"data shorter than the size code", 2, 1, 0, 9, 1, 100},
        LookupCase{"last record", 2, 1, 0, 2, 1, 256},
        LookupCase{"same R, other N: the first R 5", 2, 1, 0, 5, 0, 128},
        LookupCase{"same R, N 1: the second R 5", 2, 1, 0, 5, 1, 256},
        LookupCase{"absent R after the last record", 2, 1, 0, 4, 1, 0},
        LookupCase{"wrong C", 2, 0, 0, 3, 1, 0}, LookupCase{"wrong H", 2, 1, 1, 3, 1, 0},
        LookupCase{"absent track", 3, 1, 1, 1, 1, 0}, LookupCase{"track -1", -1, 1, 0, 3, 1, 0},
        LookupCase{"track 164", 164, 1, 0, 3, 1, 0},
        LookupCase{"ID byte compared as 0 to 255", 2, 1 + 256, 0, 3, 1, 0}),
    d88test::CaseName<LookupCase>);

TEST(ReadSectorTest, RecordDataGoesToDest) {
    Image image;
    image.tracks[2] = {Sector(1, 0, 3, Filled(256, 3)), Sector(1, 0, 9, Filled(100, 9)),
                       Sector(1, 0, 1, Filled(256, 1))};
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    ASSERT_EQ(opened->reader.ReadSector(2, 1, 0, 9, 1, dest.data(), 256), 100);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 100), Filled(100, 9));
    ASSERT_EQ(opened->reader.ReadSector(2, 1, 0, 1, 1, dest.data(), 256), 256);
    EXPECT_EQ(dest, Filled(256, 1));
}

TEST(ReadSectorTest, DataLengthFieldRulesOverTheDataSize) {
    // The first record says its data is 16 bytes although 256 follow: the walk skips 16, so
    // the second record is found in the middle of the first one's bytes.
    Bytes data = Filled(256, 1);
    const std::uint8_t hidden[16] = {0, 0, 7, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    std::copy(std::begin(hidden), std::end(hidden), data.begin() + 16);
    Record first = Sector(0, 0, 1, data);
    first.dataLength = 16;
    first.sectorCount = 2;
    Image image;
    image.tracks[0] = {first};
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 7, 1, dest.data(), 256), 4);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 4), Bytes(data.begin() + 32, data.begin() + 36));
}

TEST(ReadSectorTest, SectorCountOfZeroIsAnEmptyTrack) {
    Record zero = Sector(0, 0, 2, Filled(256, 2));
    zero.sectorCount = 0;
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1)), zero, Sector(0, 0, 3, Filled(256, 3))};
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 1, 1, dest.data(), 256), 256);
    EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 2, 1, dest.data(), 256), 0);
    EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 3, 1, dest.data(), 256), 0);
}

TEST(ReadSectorTest, AbsentSectorOfAFullTrackIsNotFound) {
    Image image;
    image.tracks[5] = d88test::FormattedTrack(5);
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    EXPECT_EQ(opened->reader.ReadSector(5, 2, 1, 26, 1, dest.data(), 256), 256);
    EXPECT_EQ(opened->reader.ReadSector(5, 2, 1, 27, 1, dest.data(), 256), 0);
}

TEST(ReadSectorTest, WalkStopsAtThePlaceTheRecordsOwnCountNames) {
    // Counts 5, 2, 5: the walk stops after the second record (place 1 = its count - 1).
    Record r1 = Sector(0, 0, 1, Filled(256, 1));
    Record r2 = Sector(0, 0, 2, Filled(256, 2));
    Record r3 = Sector(0, 0, 3, Filled(256, 3));
    r1.sectorCount = 5;
    r2.sectorCount = 2;
    r3.sectorCount = 5;
    Image image;
    image.tracks[0] = {r1, r2, r3};
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 2, 1, dest.data(), 256), 256);
    EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 3, 1, dest.data(), 256), 0);
}

TEST(ReadSectorTest, DisagreeingCountsLetTheWalkRunIntoTheNextTrack) {
    // Track 0's two records both claim a count of 9, so a search there runs on into track 1,
    // which the layout puts right behind it.
    Record r1 = Sector(0, 0, 1, Filled(256, 1));
    Record r2 = Sector(0, 0, 2, Filled(256, 2));
    r1.sectorCount = 9;
    r2.sectorCount = 9;
    Image image;
    image.tracks[0] = {r1, r2};
    image.tracks[1] = {Sector(0, 1, 1, Filled(256, 11)), Sector(0, 1, 2, Filled(256, 12))};
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    ASSERT_EQ(opened->reader.ReadSector(0, 0, 1, 2, 1, dest.data(), 256), 256);
    EXPECT_EQ(dest, Filled(256, 12));
}

struct TrackOffsetCase {
    const char* what;
    std::int32_t offset;  // track 4's table entry
    bool found;

    friend std::ostream& operator<<(std::ostream& os, const TrackOffsetCase& c) {
        return os << c.what;
    }
};

class TrackOffsetTest : public testing::TestWithParam<TrackOffsetCase> {};

TEST_P(TrackOffsetTest, OffsetOutsideTheImageIsAnAbsentTrack) {
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1))};
    image.trackOffsets[4] = GetParam().offset;
    auto opened = SelectedReader(image);
    Bytes dest(256, 0);
    EXPECT_EQ(opened->reader.ReadSector(4, 0, 0, 1, 1, dest.data(), 256),
              GetParam().found ? 256 : 0);
    EXPECT_EQ(opened->reader.ListSectorIds(4, dest.data(), 256), GetParam().found ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, TrackOffsetTest,
    testing::Values(TrackOffsetCase{"pointing at track 0's records", 0x2B0, true},
                    TrackOffsetCase{"zero", 0, false},
                    TrackOffsetCase{"negative: before the image", -0x2B0, false},
                    TrackOffsetCase{"most negative", -2147483647 - 1, false},
                    TrackOffsetCase{"past the disk size", 0x7FFFFFFF, false}),
    d88test::CaseName<TrackOffsetCase>);

TEST(ReadSectorTest, OffsetOfExactlyTheDiskSizeIsTried) {
    // The bound is inclusive: a track that starts right where the image ends is read, here
    // from a record that follows the image in the file.
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1))};
    image.trackOffsets[3] = static_cast<std::int32_t>(BuildImage(image).size());
    Bytes file = BuildImage(image);
    const std::uint8_t outside[] = {3, 3, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 9, 9, 9, 9};
    file.insert(file.end(), std::begin(outside), std::end(outside));
    OpenedReader opened(file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    Bytes dest(256, 0);
    EXPECT_EQ(opened.reader.ReadSector(3, 3, 3, 3, 1, dest.data(), 256), 4);
}

TEST(ReadSectorTest, FileEndingInsideTheDataReportsTheBytesThatArrived) {
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1)), Sector(0, 0, 2, Filled(256, 2))};
    Bytes file = BuildImage(image);
    file.resize(file.size() - 56);  // 200 of the second sector's 256 bytes remain
    OpenedReader opened(file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    Bytes dest(256, 0xAA);
    EXPECT_EQ(opened.reader.ReadSector(0, 0, 0, 2, 1, dest.data(), 256), 200);
    const Bytes data = Filled(256, 2);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 200), Bytes(data.begin(), data.begin() + 200));
    EXPECT_EQ(opened.reader.ReadSector(0, 0, 0, 2, 1, dest.data(), 150), 150);
}

TEST(ReadSectorTest, FileEndingInsideARecordHeaderEndsTheSearch) {
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1)), Sector(0, 0, 2, Filled(256, 2))};
    Bytes file = BuildImage(image);
    file.resize(file.size() - 256 - 4);
    OpenedReader opened(file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    Bytes dest(256, 0);
    EXPECT_EQ(opened.reader.ReadSector(0, 0, 0, 2, 1, dest.data(), 256), 0);
    EXPECT_EQ(opened.reader.ListSectorIds(0, dest.data(), 256), 4);
}

// A track whose counts never meet the stop rule: the first record says 2 (stop at place 1),
// every later one says 1 (stop at place 0, already past). The target sits at place `target`.
Image EndlessTrack(int records, int target) {
    Image image;
    std::vector<Record> track;
    track.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        Record record = Sector(0, 0, i == target ? 200 : 100, {});
        record.sectorCount = i == 0 ? 2 : 1;
        if (i == target) {
            record.data = Filled(8, 8);
        }
        track.push_back(std::move(record));
    }
    image.tracks[0] = std::move(track);
    return image;
}

TEST(ReadSectorTest, WalkReadsAtMost65535Records) {
    Bytes dest(256, 0);
    auto reachable = SelectedReader(EndlessTrack(70000, 65534));
    EXPECT_EQ(reachable->reader.ReadSector(0, 0, 0, 200, 1, dest.data(), 256), 8);
    auto beyond = SelectedReader(EndlessTrack(70000, 65535));
    EXPECT_EQ(beyond->reader.ReadSector(0, 0, 0, 200, 1, dest.data(), 256), 0);
    std::vector<std::uint8_t> ids(4 * 70000);
    EXPECT_EQ(beyond->reader.ListSectorIds(0, ids.data(), static_cast<int>(ids.size())), 4 * 65535);
}

}  // namespace

namespace {

TEST(ReadSectorTest, FileThatShrinksWhileItIsReadGivesWhatIsLeft) {
    const Image disk = d88test::FormattedDisk(d88test::kDisk1Signature);
    OpenedReader opened(BuildImage(disk));
    ASSERT_TRUE(opened.reader.SelectImage(0));
    opened.reader.SetSectorRange(1, 26);
    Bytes dest(60416, 0);
    ASSERT_EQ(opened.reader.ReadSectors(1, 0, 1, 1, 1, dest.data(), 256), 256);
    // Cut off in the middle of track 100.
    const std::int64_t cut = opened.reader.TrackOffset(100) + 13 * 272 + 5;
    std::filesystem::resize_file(opened.path(), static_cast<std::uintmax_t>(cut));
    // Sectors read before are still served; a run over the cut ends where the file does.
    EXPECT_EQ(opened.reader.ReadSector(1, 0, 1, 1, 1, dest.data(), 256), 256);
    EXPECT_EQ(opened.reader.ReadSectors(99, 49, 1, 1, 1, dest.data(), 40 * 256), (26 + 13) * 256);
    EXPECT_EQ(opened.reader.ReadSectors(142, 71, 0, 1, 1, dest.data(), 60416), 0);
    std::vector<d88::RecordInfo> records(30);
    EXPECT_EQ(opened.reader.ListRecords(100, records.data(), 30), 13);
    EXPECT_FALSE(opened.reader.Error()) << "a file that ends early is no read error";
}

}  // namespace
