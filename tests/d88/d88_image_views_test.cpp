// The reader's read-only views: image offsets, disk size, the track table and the record walk
// with data lengths.
#include <gtest/gtest.h>

#include <vector>

#include "d88/d88_image.h"
#include "tests/d88/reader_fixtures.h"

namespace {

using d88::RecordInfo;
using d88test::BuildFile;
using d88test::BuildImage;
using d88test::Bytes;
using d88test::Filled;
using d88test::Image;
using d88test::OpenedReader;
using d88test::Record;
using d88test::Sector;
using d88test::SelectedReader;

// The tests lay out small disk images in memory, turn them into file bytes and compare what
// d88::D88Image reports with values worked out from that layout. Image offsets and file bytes can
// be asked for as soon as a file is open, while disk size, track entries and records depend on the
// image selected last. Tests that start from an OpenedReader therefore call SelectImage themselves
// where they need it. The last part runs one walk through two calls, ListRecords and
// ListSectorIds, and requires the same records from both.
Image OneTrack(int track, std::vector<Record> records) {
    Image image;
    image.tracks[track] = std::move(records);
    return image;
}

// ---- Image offsets and disk size

TEST(ImageOffsetTest, FollowsTheDiskSizeChain) {
    const Image first = OneTrack(1, {Sector(0, 1, 1, Filled(256, 1))});
    // 128 data bytes against 256 in the first image, so the two disk sizes differ and a DiskSize
    // taken from the wrong image would show.
    const Image second = OneTrack(0, {Sector(0, 0, 1, Filled(128, 2), 0)});
    const auto firstSize = static_cast<std::int64_t>(BuildImage(first).size());
    OpenedReader opened(BuildFile({first, second}));
    d88::D88Image& reader = opened.reader;
    ASSERT_EQ(reader.ImageCount(), 2);
    EXPECT_EQ(reader.ImageOffset(0), 0);
    EXPECT_EQ(reader.ImageOffset(1), firstSize);
    // One below the range, one just past the two images, and the limit itself. The answer is -1
    // because 0 is a real offset, that of the first image.
    for (int outside : {-1, 2, d88::kMaxImages}) {
        EXPECT_EQ(reader.ImageOffset(outside), -1) << outside;
    }

    ASSERT_TRUE(reader.SelectImage(1));
    EXPECT_EQ(reader.DiskSize(), static_cast<std::int32_t>(BuildImage(second).size()));
    // A failed selection also drops the earlier one: DiskSize falls to 0 instead of keeping the
    // size of image 1.
    EXPECT_FALSE(reader.SelectImage(2));
    EXPECT_EQ(reader.DiskSize(), 0);
}

TEST(ImageOffsetTest, DiskSizeIsTheHeaderFieldEvenWhenItIsNegative) {
    Image image = OneTrack(1, {Sector(0, 1, 1, Filled(256, 1))});
    image.diskSize = -5;
    auto selected = SelectedReader(image);
    EXPECT_EQ(selected->reader.DiskSize(), -5);
}

// ---- The file's own bytes

TEST(FileBytesTest, SizeAndBytesAreTheFilesAsStored) {
    const Bytes file = BuildFile({OneTrack(1, {Sector(0, 1, 1, Filled(256, 1))})});
    OpenedReader opened(file);
    d88::D88Image& reader = opened.reader;
    EXPECT_EQ(reader.FileSize(), static_cast<std::int64_t>(file.size()));
    // Ten bytes longer than the file, so the read from position 5 asks for 15 more than are left
    // and must return the shorter count.
    Bytes copy(file.size() + 10, 0xAA);
    EXPECT_EQ(reader.ReadFileBytes(5, copy.data(), copy.size()), file.size() - 5);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(file.size() - 5)),
              Bytes(file.begin() + 5, file.end()));
    // A read cut short by the end of the file does not count as an error.
    EXPECT_FALSE(reader.Error());
    // Opening null succeeds but leaves no file behind, which FileSize tells apart from an empty
    // file by giving -1.
    ASSERT_TRUE(reader.Open(nullptr));
    EXPECT_EQ(reader.FileSize(), -1);
    EXPECT_EQ(reader.ReadFileBytes(0, copy.data(), copy.size()), 0u);
}

// ---- The track table

TEST(TrackTableTest, EntriesAreShownAsStoredAndPresenceAsTheSectorReadsSeeIt) {
    Image image = OneTrack(1, {Sector(0, 1, 1, Filled(256, 1))});
    image.tracks[3] = {Sector(1, 1, 1, Filled(256, 3))};
    image.trackOffsets[5] = 0x7FFFFFFF;  // past the disk size
    image.trackOffsets[6] = -16;
    auto selected = SelectedReader(image);
    d88::D88Image& reader = selected->reader;

    EXPECT_EQ(reader.TrackOffset(1), static_cast<std::int32_t>(d88::kImageHeaderSize));
    // Track 2 has no records and takes no room, so track 3 starts right after track 1's one
    // record: a 16-byte header and 256 data bytes.
    EXPECT_EQ(reader.TrackOffset(3), static_cast<std::int32_t>(d88::kImageHeaderSize + 16 + 256));
    EXPECT_EQ(reader.TrackOffset(5), 0x7FFFFFFF);
    EXPECT_EQ(reader.TrackOffset(6), -16);
    // An empty entry and a track number out of range both give 0, so the offset alone does not
    // tell them apart.
    EXPECT_EQ(reader.TrackOffset(0), 0);
    EXPECT_EQ(reader.TrackOffset(-1), 0);
    EXPECT_EQ(reader.TrackOffset(d88::kTrackCount), 0);

    std::vector<int> present;
    // Runs one step past both ends of the table, where HasTrack must answer false. Tracks 5 and 6
    // have nonzero entries, yet they must be missing from the list too.
    for (int track = -1; track <= d88::kTrackCount; ++track) {
        if (reader.HasTrack(track)) {
            present.push_back(track);
        }
    }
    EXPECT_EQ(present, (std::vector<int>{1, 3}));
}

TEST(TrackTableTest, NoTrackIsPresentOnAClosedReader) {
    d88::D88Image reader;
    EXPECT_FALSE(reader.HasTrack(0));
    EXPECT_EQ(reader.TrackOffset(0), 0);
    EXPECT_EQ(reader.ImageOffset(0), -1);
}

// ---- ListRecords

std::vector<RecordInfo> Records(d88::D88Image& reader, int track, int maxRecords = 1000) {
    // A negative maximum would become a huge size here, so the vector is clamped to empty, while
    // ListRecords still gets the negative number as given.
    std::vector<RecordInfo> records(static_cast<std::size_t>(std::max(maxRecords, 0)));
    const int count = reader.ListRecords(track, records.data(), maxRecords);
    records.resize(static_cast<std::size_t>(count));
    return records;
}

TEST(ListRecordsTest, GivesIdsCountsAndDataLengthsInStoredOrder) {
    Record stretched = Sector(0, 1, 1, Filled(300, 1));  // N 1 says 256
    Record lying = Sector(0, 1, 2, Filled(256, 2));
    // Reported as stored, though the track has three records. The walk goes on past this one and
    // ends at the third, whose own count is 3.
    lying.sectorCount = 7;
    // N 3 stands for 1024 bytes but only 40 are stored, the opposite mismatch to the first record.
    // In both, dataLength must follow the stored data.
    Record odd = Sector(9, 8, 7, Filled(40, 3), 3);
    odd.density = 0x40;
    odd.deleted = 0x10;
    odd.status = 0xA0;
    auto selected = SelectedReader(OneTrack(1, {stretched, lying, odd}));

    const auto records = Records(selected->reader, 1);
    ASSERT_EQ(records.size(), 3u);
    // Columns: C, H, R, N, sector count, data length, density, deleted mark, status.
    const int expected[3][9] = {{0, 1, 1, 1, 3, 300, 0, 0, 0},
                                {0, 1, 2, 1, 7, 256, 0, 0, 0},
                                {9, 8, 7, 3, 3, 40, 0x40, 0x10, 0xA0}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].c, expected[i][0]);
        EXPECT_EQ(records[i].h, expected[i][1]);
        EXPECT_EQ(records[i].r, expected[i][2]);
        EXPECT_EQ(records[i].n, expected[i][3]);
        EXPECT_EQ(records[i].sectorCount, expected[i][4]);
        EXPECT_EQ(records[i].dataLength, expected[i][5]);
        EXPECT_EQ(records[i].density, expected[i][6]);
        EXPECT_EQ(records[i].deleted, expected[i][7]);
        EXPECT_EQ(records[i].status, expected[i][8]);
    }
}

TEST(ListRecordsTest, StopsWhereTheOutputIsFullOrTheTrackIsAbsent) {
    auto selected = SelectedReader(OneTrack(2, d88test::FormattedTrack(2)));
    EXPECT_EQ(Records(selected->reader, 2, 5).size(), 5u);
    // With no room the vector is empty, so the pointer handed to ListRecords may be null.
    EXPECT_EQ(Records(selected->reader, 2, 0).size(), 0u);
    EXPECT_EQ(Records(selected->reader, 2, -3).size(), 0u);
    EXPECT_EQ(Records(selected->reader, 3).size(), 0u);
    EXPECT_EQ(Records(selected->reader, d88::kTrackCount).size(), 0u);
}

// Tracks whose walk ends in each of the ways a walk can end; ListRecords must list exactly the
// records whose IDs ListSectorIds gives.
struct WalkCase {
    const char* what;
    Bytes file;

    // GoogleTest prints a parameter through this operator, so a failure shows the case's name and
    // not a dump of its file bytes.
    friend std::ostream& operator<<(std::ostream& os, const WalkCase& testCase) {
        return os << testCase.what;
    }
};

Bytes CountZeroTrack() {
    std::vector<Record> records = d88test::FormattedTrack(1);
    records.resize(4);
    for (Record& record : records) {
        record.sectorCount = 0;
    }
    return BuildImage(OneTrack(1, records));
}

// The walk should give two records: the first would allow three, but the second ends it although
// more records follow in the file.
Bytes CountsThatDisagree() {
    std::vector<Record> records = d88test::FormattedTrack(1);
    records[0].sectorCount = 3;  // its own place is 0: the walk goes on
    records[1].sectorCount = 2;  // place 1 is the last its count names
    return BuildImage(OneTrack(1, records));
}

Bytes CutInsideTheTrack() {
    Bytes bytes = BuildImage(OneTrack(1, d88test::FormattedTrack(1)));
    // Leaves three whole records of 16 + 256 bytes and 10 bytes of the fourth one's 16-byte
    // header. The disk size in the image header still tells the full length.
    bytes.resize(d88::kImageHeaderSize + 3 * (16 + 256) + 10);
    return bytes;
}

class ListRecordsWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(ListRecordsWalkTest, AgreesWithListSectorIds) {
    OpenedReader opened(GetParam().file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    // Four bytes for each ID, with room for 1000 records like the default of Records, so both
    // calls work under the same limit.
    std::vector<std::uint8_t> ids(4 * 1000);
    const int idBytes = opened.reader.ListSectorIds(1, ids.data(), static_cast<int>(ids.size()));
    const auto records = Records(opened.reader, 1);
    // ListSectorIds returns bytes, not IDs, hence the factor of 4. Stopping at a mismatch keeps
    // the loop below within the IDs that were written.
    ASSERT_EQ(static_cast<int>(records.size()) * 4, idBytes);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint8_t* id = ids.data() + 4 * i;
        EXPECT_EQ(records[i].c, id[0]) << i;
        EXPECT_EQ(records[i].h, id[1]) << i;
        EXPECT_EQ(records[i].r, id[2]) << i;
        EXPECT_EQ(records[i].n, id[3]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, ListRecordsWalkTest,
    testing::Values(WalkCase{"formatted track",
                             BuildImage(OneTrack(1, d88test::FormattedTrack(1)))},
                    WalkCase{"counts of zero run to the end of the file", CountZeroTrack()},
                    WalkCase{"counts that disagree", CountsThatDisagree()},
                    WalkCase{"file ends inside the track", CutInsideTheTrack()}),
    d88test::CaseName<WalkCase>);

}  // namespace
