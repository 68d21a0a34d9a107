// Runs of consecutive sectors across track ends, and listings of a track's sector IDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include "d88/d88_image.h"
#include "tests/d88/reader_fixtures.h"

namespace {

using d88test::Bytes;
using d88test::Filled;
using d88test::FlatSlice;
using d88test::Image;
using d88test::OpenedReader;
using d88test::Record;
using d88test::Sector;
using d88test::SelectedReader;

// One formatted disk (26 sectors of 256 bytes on every track), opened once for the suite.
class FormattedDiskTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        disk_ = new OpenedReader(d88test::BuildImage(d88test::FormattedDisk(0xBD)));
        ASSERT_TRUE(disk_->reader.SelectImage(0));
    }
    static void TearDownTestSuite() {
        delete disk_;
        disk_ = nullptr;
    }
    void SetUp() override { reader().SetSectorRange(1, 26); }

    static d88::D88Image& reader() { return disk_->reader; }

    static OpenedReader* disk_;
};

OpenedReader* FormattedDiskTest::disk_ = nullptr;

struct RunCase {
    const char* what;
    int first, last;  // sector range
    int track, c, h, r, n;
    int total;
    int expected;               // bytes returned
    int flatTrack, flatSector;  // where the expected bytes start in the flat layout

    friend std::ostream& operator<<(std::ostream& os, const RunCase& testCase) {
        return os << testCase.what;
    }
};

class SectorRunTest : public FormattedDiskTest, public testing::WithParamInterface<RunCase> {};

TEST_P(SectorRunTest, ReadsTheFlatLayoutAcrossTracks) {
    const RunCase& c = GetParam();
    reader().SetSectorRange(c.first, c.last);
    const auto room = static_cast<std::size_t>(std::max(c.total, 0));
    Bytes dest(room + 16, 0xAA);
    ASSERT_EQ(reader().ReadSectors(c.track, c.c, c.h, c.r, c.n, dest.data(), c.total), c.expected);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + c.expected),
              FlatSlice(c.flatTrack, c.flatSector, 0, c.expected));
    EXPECT_EQ(dest[room], 0xAA) << "wrote past total";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SectorRunTest,
    testing::Values(
        // Track 49 (C 24 H 1) sectors 11 to 26, then track 50 (C 25 H 0) sectors 1 to 14, the
        // last one 63 bytes of it.
        RunCase{"head 1 wraps to the next cylinder", 1, 26, 49, 24, 1, 11, 1, 7487, 7487, 49, 11},
        RunCase{"head 0 wraps to head 1", 1, 26, 50, 25, 0, 26, 1, 512, 512, 50, 26},
        RunCase{"one partial sector", 1, 26, 0, 0, 0, 1, 1, 7, 7, 0, 1},
        RunCase{"a whole track", 1, 26, 2, 1, 0, 1, 1, 26 * 256, 26 * 256, 2, 1},
        RunCase{"to the end of the disk", 1, 26, 2, 1, 0, 1, 1, 152 * 26 * 256, 152 * 26 * 256, 2,
                1},
        RunCase{"past the last track", 1, 26, 153, 76, 1, 26, 1, 512, 256, 153, 26},
        RunCase{"total 0", 1, 26, 0, 0, 0, 1, 1, 0, 0, 0, 1},
        RunCase{"negative total", 1, 26, 0, 0, 0, 1, 1, -5, 0, 0, 1},
        RunCase{"first sector missing", 1, 26, 0, 0, 0, 27, 1, 256, 0, 0, 1},
        RunCase{"size code 0: 128-byte steps miss", 1, 26, 0, 0, 0, 1, 0, 256, 0, 0, 1}),
    d88test::CaseName<RunCase>);

TEST_F(FormattedDiskTest, DefaultRangeWrapsAfterSector16) {
    d88::D88Image fresh;
    ASSERT_TRUE(fresh.Open(disk_->path().c_str()));
    ASSERT_TRUE(fresh.SelectImage(0));
    Bytes dest(3 * 256, 0);
    // Sectors 15 and 16 of track 2, then sector 1 of track 3; 17 to 26 are never read.
    ASSERT_EQ(fresh.ReadSectors(2, 1, 0, 15, 1, dest.data(), 3 * 256), 3 * 256);
    Bytes expected = FlatSlice(2, 15, 0, 512);
    const Bytes next = FlatSlice(3, 1, 0, 256);
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(dest, expected);
}

TEST_F(FormattedDiskTest, StartAboveTheLastSectorNeverWraps) {
    reader().SetSectorRange(1, 16);
    Bytes dest(10 * 256, 0);
    // 20 to 26 are read on track 2 itself; 27 is missing.
    ASSERT_EQ(reader().ReadSectors(2, 1, 0, 20, 1, dest.data(), 10 * 256), 7 * 256);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 7 * 256), FlatSlice(2, 20, 0, 7 * 256));
}

TEST_F(FormattedDiskTest, RangeMayBeSetOnAClosedReader) {
    d88::D88Image fresh;
    fresh.SetSectorRange(3, 4);
    ASSERT_TRUE(fresh.Open(disk_->path().c_str()));
    ASSERT_TRUE(fresh.SelectImage(0));
    Bytes dest(3 * 256, 0);
    // 3, 4, then 3 of the next track.
    ASSERT_EQ(fresh.ReadSectors(0, 0, 0, 3, 1, dest.data(), 3 * 256), 3 * 256);
    EXPECT_EQ(Bytes(dest.begin() + 512, dest.end()), FlatSlice(1, 3, 0, 256));
}

TEST(SectorRunStopTest, StopsAtTheFirstMissingOrShortSector) {
    struct Case {
        const char* what;
        std::vector<Record> track;
        int expected;
    };
    Record shortSector = Sector(0, 0, 3, Filled(100, 3));
    const Case cases[] = {
        {"third missing", {Sector(0, 0, 1, Filled(256, 1)), Sector(0, 0, 2, Filled(256, 2))}, 512},
        {"third short",
         {Sector(0, 0, 1, Filled(256, 1)), Sector(0, 0, 2, Filled(256, 2)), shortSector},
         512},
        {"first short", {Sector(0, 0, 1, Filled(255, 1))}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        image.tracks[0] = c.track;
        auto opened = SelectedReader(image);
        opened->reader.SetSectorRange(1, 26);
        Bytes dest(1024, 0);
        EXPECT_EQ(opened->reader.ReadSectors(0, 0, 0, 1, 1, dest.data(), 1024), c.expected);
    }
}

TEST(SectorRunStopTest, FileEndingInsideASectorEndsTheRun) {
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1)), Sector(0, 0, 2, Filled(256, 2))};
    Bytes file = d88test::BuildImage(image);
    file.resize(file.size() - 1);
    OpenedReader opened(file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    Bytes dest(512, 0);
    EXPECT_EQ(opened.reader.ReadSectors(0, 0, 0, 1, 1, dest.data(), 512), 256);
    EXPECT_EQ(opened.reader.ReadSectors(0, 0, 0, 1, 1, dest.data(), 511), 511);
}

TEST(SectorRunReportTest, SaysWhereAndWhyTheRunBrokeOff) {
    using End = d88::RunReport::End;
    struct Case {
        const char* what;
        std::vector<Record> track0;
        int fileCut;  // bytes cut off the end of the file
        End end;
        int done, stopR, arrived;
        std::size_t sectorsFound;
    };
    Record flagged = Sector(0, 0, 2, Filled(256, 2));
    flagged.status = 0xB0;
    flagged.deleted = 0x10;
    flagged.density = 0x40;
    const Record whole[] = {Sector(0, 0, 1, Filled(256, 1)), flagged};
    const Case cases[] = {
        {"complete",
         {whole[0], whole[1], Sector(0, 0, 3, Filled(256, 3))},
         0,
         End::kComplete,
         600,
         0,
         0,
         3},
        {"third missing", {whole[0], whole[1]}, 0, End::kMissing, 512, 3, 0, 2},
        {"third short",
         {whole[0], whole[1], Sector(0, 0, 3, Filled(40, 3))},
         0,
         End::kShort,
         512,
         3,
         40,
         3},
        {"file ending inside the third",
         {whole[0], whole[1], Sector(0, 0, 3, Filled(256, 3))},
         250,
         End::kShort,
         512,
         3,
         6,
         3},
        {"first missing", {}, 0, End::kMissing, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        image.tracks[0] = c.track0;
        image.tracks[2] = {Sector(9, 9, 9, Filled(16, 9))};  // keeps track 0 from being absent
        Bytes file = d88test::BuildImage(image);
        if (c.fileCut > 0) {
            // Track 2 comes after track 0: cut it away with the end of track 0.
            file.resize(file.size() - (16 + 16) - static_cast<std::size_t>(c.fileCut));
        }
        OpenedReader opened(file);
        ASSERT_TRUE(opened.reader.SelectImage(0));
        opened.reader.SetSectorRange(1, 26);
        Bytes dest(600, 0xAA);
        d88::RunReport report;
        EXPECT_EQ(opened.reader.ReadSectors({0, 0, 0, 1, 1}, dest.data(), 600, report), c.done);
        EXPECT_EQ(report.end, c.end);
        EXPECT_EQ(report.done, c.done);
        ASSERT_EQ(report.sectors.size(), c.sectorsFound);
        if (c.end != End::kComplete) {
            EXPECT_EQ(report.stop, (d88::SectorAddress{0, 0, 0, c.stopR, 1}));
            EXPECT_EQ(report.stepLength, c.stopR == 3 ? 600 - 512 : 256);
            EXPECT_EQ(report.arrived, c.arrived);
        }
        if (c.sectorsFound >= 2) {
            const d88::RecordInfo& second = report.sectors[1].record;
            EXPECT_EQ(second.r, 2);
            EXPECT_EQ(second.status, 0xB0);
            EXPECT_EQ(second.deleted, 0x10);
            EXPECT_EQ(second.density, 0x40);
            EXPECT_EQ(report.sectors[1].track, 0);
        }
    }
}

TEST(SectorRunStopTest, OddSizeCodesEndWithoutReadingPastTheDestination) {
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(64, 1), 30)};
    auto opened = SelectedReader(image);
    Bytes dest(64, 0);
    EXPECT_EQ(opened->reader.ReadSectors(0, 0, 0, 1, -1, dest.data(), 64), 0);
    EXPECT_EQ(opened->reader.ReadSectors(0, 0, 0, 1, 30, dest.data(), 64), 64);
    EXPECT_EQ(opened->reader.ReadSectors(0, 0, 0, 1, 255, dest.data(), 64), 0);
}

// ---- ListSectorIds

TEST_F(FormattedDiskTest, ListsWholeEntriesThatFit) {
    Bytes out(200, 0xAA);
    ASSERT_EQ(reader().ListSectorIds(7, out.data(), 104), 104);
    for (int i = 0; i < 26; ++i) {
        const Bytes id(out.begin() + 4 * i, out.begin() + 4 * i + 4);
        EXPECT_EQ(id, (Bytes{3, 1, static_cast<std::uint8_t>(i + 1), 1})) << "entry " << i;
    }
    EXPECT_EQ(out[104], 0xAA);
    EXPECT_EQ(reader().ListSectorIds(7, out.data(), 200), 104);
    EXPECT_EQ(reader().ListSectorIds(7, out.data(), 10), 8);
    EXPECT_EQ(reader().ListSectorIds(7, out.data(), 3), 0);
    EXPECT_EQ(reader().ListSectorIds(7, out.data(), -4), 0);
    EXPECT_EQ(reader().ListSectorIds(154, out.data(), 200), 0);  // absent
}

TEST(ListSectorIdsTest, KeepsStoredOrderAndRunsOnPastACountOfZero) {
    Record a = Sector(5, 0, 9, Filled(10, 1), 2);
    Record b = Sector(5, 0, 2, Filled(300, 2), 1);
    a.sectorCount = 0;
    b.sectorCount = 0;
    Image image;
    image.tracks[0] = {a, b};
    auto opened = SelectedReader(image);
    Bytes out(64, 0);
    // Both counts are 0, so only the end of the file ends the listing.
    ASSERT_EQ(opened->reader.ListSectorIds(0, out.data(), 64), 8);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{5, 0, 9, 2, 5, 0, 2, 1}));
}

TEST(ListSectorIdsTest, ClosedReaderListsNothing) {
    d88::D88Image reader;
    Bytes out(64, 0);
    EXPECT_EQ(reader.ListSectorIds(0, out.data(), 64), 0);
}

}  // namespace
