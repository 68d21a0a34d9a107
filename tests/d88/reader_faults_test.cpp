// Faults that a reader with shortcuts can make, each shown by a small file: a duplicate ID
// passed by an earlier search, a walk's end inside a run of records alike, records of another
// length early in a track, a view read again after other reads, a file that ends at the end of a
// block, an ID out of range, and walks that run into records read before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "d88/image_file.h"
#include "tests/d88/reader_fixtures.h"
#include "tests/support/worst_case.h"

namespace {

using d88test::BuildImage;
using d88test::Bytes;
using d88test::Filled;
using d88test::Image;
using d88test::OpenedReader;
using d88test::Record;
using d88test::Sector;
using d88test::WithCount;

Bytes ReadOf(d88::D88Image& reader, int track, int c, int h, int r, int n = 1) {
    Bytes dest(600, 0xAA);
    dest.resize(static_cast<std::size_t>(reader.ReadSector(track, c, h, r, n, dest.data(), 600)));
    return dest;
}

TEST(DuplicateIdTest, TheFirstRecordOfAnIdIsFoundWhateverWasSearchedBefore) {
    // R 1 twice, with R 2 and R 3 between and after: a search for R 3 passes both R 1s.
    Image image;
    image.tracks[1] = {Sector(0, 0, 1, Filled(64, 1)), Sector(0, 0, 2, Filled(64, 2)),
                       Sector(0, 0, 1, Filled(64, 3)), Sector(0, 0, 3, Filled(64, 4))};
    const std::vector<std::vector<int>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(testing::Message()
                     << "first R " << order[0] << ", then " << order[1] << ", then " << order[2]);
        const auto opened = d88test::SelectedReader(image);
        for (const int r : order) {
            EXPECT_EQ(ReadOf(opened->reader, 1, 0, 0, r), Filled(64, r == 3 ? 4 : r));
        }
    }
}

TEST(SearchTest, TheSoughtSectorAtAnyPlaceAmongManyOthersIsFoundFirstAndNotPastACountOfZero) {
    // 200 records of another ID with the sought one at `place` and a second one later: the first
    // is found at every place, at the start, the end and across each group of records that a
    // search compares at once; and none is found where a count of 0 comes before it, or on it.
    for (const int place : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 191, 198}) {
        SCOPED_TRACE(testing::Message() << "the sought sector at place " << place);
        Image image;
        std::vector<Record> track(200, Sector(0xEE, 0xEE, 0xEE, Bytes(4, 0)));
        track[static_cast<std::size_t>(place)] = Sector(0, 0, 1, Filled(32, 1));
        track[199] = Sector(0, 0, 1, Filled(32, 2));
        image.tracks[1] = track;
        image.tracks[2] = track;
        image.tracks[2][static_cast<std::size_t>(place)].sectorCount = 0;
        if (place > 0) {
            image.tracks[3] = track;
            image.tracks[3][static_cast<std::size_t>(place - 1)].sectorCount = 0;
        }
        const auto opened = d88test::SelectedReader(image);
        EXPECT_EQ(ReadOf(opened->reader, 1, 0, 0, 1), Filled(32, 1));
        EXPECT_EQ(ReadOf(opened->reader, 2, 0, 0, 1), Bytes{});
        EXPECT_EQ(ReadOf(opened->reader, 3, 0, 0, 1), Bytes{});
    }
}

TEST(WalkEndTest, AnEndInsideARunOfRecordsAlikeStopsTheSearch) {
    // Records alike but for their counts, which never name their own place but at `end`: the
    // walk ends there, and the sought sector right after it is not found.
    for (const int end : {1, 2, 31, 32, 33, 64, 100, 1000}) {
        SCOPED_TRACE(testing::Message() << "the walk ends after record " << end);
        Image image;
        std::vector<Record>& track = image.tracks[1];
        for (int place = 1; place <= end + 40; ++place) {
            // A count that is not the record's own place, varying from record to record.
            const int count = place == end ? end : place + 1 + (place * 7) % 50;
            track.push_back(WithCount(Sector(0xEE, 0xEE, 0xEE, Bytes(8, 0)), count));
        }
        track.insert(track.begin() + end, WithCount(Sector(0, 0, 1, Filled(32, 1)), 0xFFFF));
        const auto opened = d88test::SelectedReader(image);
        EXPECT_EQ(ReadOf(opened->reader, 1, 0, 0, 1), Bytes{});
        const d88::TrackWalk walk = opened->reader.Walk(1);
        EXPECT_EQ(walk.records.size(), static_cast<std::size_t>(end));
        EXPECT_EQ(walk.end, d88::WalkEnd::kOwnCount);
    }
}

// The 16 bytes of a record header for (c, h, r, n) with `length` data bytes and a count of 0xFFFF.
Bytes HeaderBytes(int c, int h, int r, int n, int length) {
    Bytes header(16, 0);
    header[0] = static_cast<std::uint8_t>(c);
    header[1] = static_cast<std::uint8_t>(h);
    header[2] = static_cast<std::uint8_t>(r);
    header[3] = static_cast<std::uint8_t>(n);
    header[4] = header[5] = 0xFF;
    header[14] = static_cast<std::uint8_t>(length);
    header[15] = static_cast<std::uint8_t>(length >> 8);
    return header;
}

TEST(RecordLengthTest, ARecordOfAnotherLengthAtAnyEarlyPlaceIsFollowed) {
    // 48 records of 64 bytes of data, one of them of 80; each record's data is a run of record
    // headers that claim the sought IDs, which a reader that guessed where records lie would find.
    constexpr int kRecords = 48;
    for (int odd = 0; odd < 40; ++odd) {
        SCOPED_TRACE(testing::Message() << "the record of another length is record " << odd);
        Image image;
        std::vector<Record>& track = image.tracks[1];
        for (int i = 0; i < kRecords; ++i) {
            Bytes data;
            const int length = i == odd ? 80 : 64;
            while (static_cast<int>(data.size()) < length) {
                const Bytes fake = HeaderBytes(0, 0, 1 + (i + 1) % kRecords, 1, 64);
                data.insert(data.end(), fake.begin(), fake.end());
            }
            data.resize(static_cast<std::size_t>(length));
            track.push_back(WithCount(Sector(0, 0, i + 1, data), kRecords));
        }
        const auto opened = d88test::SelectedReader(image);
        const d88::TrackWalk walk = opened->reader.Walk(1);
        ASSERT_EQ(walk.records.size(), static_cast<std::size_t>(kRecords));
        for (int i = 0; i < kRecords; ++i) {
            EXPECT_EQ(walk.records[static_cast<std::size_t>(i)].info.r, i + 1);
            EXPECT_EQ(ReadOf(opened->reader, 1, 0, 0, i + 1),
                      track[static_cast<std::size_t>(i)].data);
        }
    }
}

TEST(ViewTest, ASectorReadAgainAfterManyOtherReadsIsTheSame) {
    // Tracks 64 KiB apart, more than the cache holds, each read, and then all read again (their
    // records now known, so that only their data is read) in another order.
    Image image;
    constexpr int kTracks = 40;
    for (int t = 0; t < kTracks; ++t) {
        image.tracks[t] = {Sector(t, 0, 1, Filled(300, t)), Sector(t, 0, 2, Filled(300, 100 + t)),
                           Sector(t, 0, 3, Bytes(64 * 1024 - 1000, 0x11))};
    }
    const auto opened = d88test::SelectedReader(image);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int i = 0; i < kTracks; ++i) {
            const int t = round == 1 ? kTracks - 1 - i : (i * 7) % kTracks;
            EXPECT_EQ(ReadOf(opened->reader, t, t, 0, 2), Filled(300, 100 + t));
            EXPECT_EQ(ReadOf(opened->reader, t, t, 0, 1), Filled(300, t));
        }
    }
    EXPECT_FALSE(opened->reader.Error());
}

TEST(FileEndTest, AFileThatEndsAtTheEndOfABlockIsReadToItsLastByte) {
    // The last record's data ends the file at a block's end, a buffer's end, or a byte either side;
    // nothing past that end is read.
    const auto block = static_cast<std::int64_t>(d88::ImageFile::kBlockSize);
    const auto buffered = static_cast<std::int64_t>(d88::ImageFile::kBufferSize);
    for (const std::int64_t size : {block, 2 * block, buffered, buffered + block, 2 * buffered,
                                    block - 1, block + 1, buffered - 1, buffered + 1}) {
        SCOPED_TRACE(testing::Message() << "a file of " << size << " bytes");
        // Records of 32 KiB of data, and a last one whose data ends the file.
        constexpr std::int64_t kFullRecord = 16 + 32 * 1024;
        std::int64_t left = size - static_cast<std::int64_t>(d88::kImageHeaderSize);
        Image image;
        std::vector<Record>& track = image.tracks[1];
        while (left > kFullRecord + 16) {
            track.push_back(Sector(0, 0, 0, Bytes(static_cast<std::size_t>(kFullRecord - 16), 0)));
            left -= kFullRecord;
        }
        const std::int64_t dataLength = left - 16;
        track.push_back(Sector(0, 0, 2, Filled(static_cast<std::size_t>(dataLength), 2)));
        const std::size_t records = track.size();
        for (Record& record : track) {
            record.sectorCount = static_cast<std::uint16_t>(records + 1);
        }
        const Bytes file = BuildImage(image);
        ASSERT_EQ(static_cast<std::int64_t>(file.size()), size);
        OpenedReader opened(file);
        ASSERT_TRUE(opened.reader.SelectImage(0));
        // A record that the file gains after it was opened lies past the end that was read.
        {
            std::ofstream grown(opened.path(), std::ios::binary | std::ios::app);
            const Bytes more = HeaderBytes(0, 0, 3, 1, 0);
            grown.write(reinterpret_cast<const char*>(more.data()),
                        static_cast<std::streamsize>(more.size()));
        }
        Bytes dest(static_cast<std::size_t>(dataLength) + 10, 0xAA);
        EXPECT_EQ(
            opened.reader.ReadSector(1, 0, 0, 2, 1, dest.data(), static_cast<int>(dest.size())),
            dataLength);
        dest.resize(static_cast<std::size_t>(dataLength));
        EXPECT_EQ(dest, Filled(static_cast<std::size_t>(dataLength), 2));
        const d88::TrackWalk walk = opened.reader.Walk(1);
        EXPECT_EQ(walk.records.size(), records);
        EXPECT_EQ(walk.end, d88::WalkEnd::kFileEnd);
        EXPECT_EQ(ReadOf(opened.reader, 1, 0, 0, 3), Bytes{});
        EXPECT_FALSE(opened.reader.Error());
    }
}

TEST(SectorIdTest, AnIdFieldOutOfRangeMatchesNoRecord) {
    // Each asked value is one that a record's byte would hold if only its low eight bits counted.
    Image image;
    image.tracks[1] = {Sector(0, 0, 1, Filled(32, 1), 0),
                       Sector(0xFF, 0xFF, 0xFF, Filled(32, 2), 0xFF)};
    const auto opened = d88test::SelectedReader(image);
    struct Case {
        const char* what;
        int c, h, r, n;
    };
    const Case cases[] = {
        {"C 256", 256, 0, 1, 0},          {"H 256", 0, 256, 1, 0},
        {"R 257", 0, 0, 257, 0},          {"N 256", 0, 0, 1, 256},
        {"C -1", -1, 0xFF, 0xFF, 0xFF},   {"H -1", 0xFF, -1, 0xFF, 0xFF},
        {"R -1", 0xFF, 0xFF, -1, 0xFF},   {"N -1", 0xFF, 0xFF, 0xFF, -1},
        {"N 511", 0xFF, 0xFF, 0xFF, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadOf(opened->reader, 1, c.c, c.h, c.r, c.n), Bytes{});
        std::vector<std::uint8_t> dest(64);
        EXPECT_EQ(opened->reader.ReadSectors(1, c.c, c.h, c.r, c.n, dest.data(), 32), 0);
    }
    EXPECT_EQ(ReadOf(opened->reader, 1, 0, 0, 1, 0), Filled(32, 1));
    EXPECT_EQ(ReadOf(opened->reader, 1, 0xFF, 0xFF, 0xFF, 0xFF), Filled(32, 2));
}

d88::SystemReadCounts Since(const d88::SystemReadCounts& before) {
    const d88::SystemReadCounts now = d88::ImageFile::SystemReads();
    return {now.reads - before.reads, now.bytes - before.bytes};
}

TEST(KnownRecordsTest, WalksThatRunIntoRecordsReadBeforeReadEachHeaderOnce) {
    // 64 walks, each from a start of its own, into one chain (or two interleaved) of records 2 KiB
    // apart, partway along it: each header comes from the file once, and each walk gives the
    // records that a walk over the file itself gives.
    for (const int chains : {1, 2}) {
        SCOPED_TRACE(testing::Message() << chains << " chains");
        d88test::MergingChains shape;
        shape.spacing = 8 * 1024;
        shape.chains = chains;
        shape.entryStep = 4;
        shape.records = 400;
        const Bytes file = d88test::MergingChainsFile(shape);
        OpenedReader opened(file);
        ASSERT_EQ(opened.reader.ImageCount(), 64);
        const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
        std::vector<d88::TrackWalk> walks;
        for (int image = 0; image < 64; ++image) {
            opened.reader.SelectImage(image);
            EXPECT_EQ(ReadOf(opened.reader, 1, 0, 1, 1, 1), Bytes{});
            walks.push_back(opened.reader.Walk(1));
        }
        const d88::SystemReadCounts reads = Since(before);
        // Each chain's records and each image's header and own record, a read each at the most.
        EXPECT_LE(reads.reads, static_cast<std::uint64_t>(chains * shape.records + 2 * 64));
        EXPECT_LE(reads.bytes, 2 * file.size());
        // The same walks from a reader that walked nothing before.
        for (int image = 0; image < 64; image += 9) {
            OpenedReader fresh(file);
            fresh.reader.SelectImage(image);
            const d88::TrackWalk alone = fresh.reader.Walk(1);
            const d88::TrackWalk& after = walks[static_cast<std::size_t>(image)];
            ASSERT_EQ(after.records.size(), alone.records.size()) << "image " << image;
            EXPECT_EQ(after.end, alone.end);
            for (std::size_t i = 0; i < alone.records.size(); ++i) {
                EXPECT_EQ(after.records[i].position, alone.records[i].position);
            }
        }
    }
}

// The walk of track 1 of `image` from a reader that walked nothing before.
d88::TrackWalk WalkAlone(const Bytes& file, int image) {
    OpenedReader fresh(file);
    fresh.reader.SelectImage(image);
    return fresh.reader.Walk(1);
}

void ExpectSameWalk(const d88::TrackWalk& walk, const d88::TrackWalk& alone) {
    ASSERT_EQ(walk.records.size(), alone.records.size());
    EXPECT_EQ(walk.end, alone.end);
    EXPECT_EQ(walk.searchEnd, alone.searchEnd);
    for (std::size_t i = 0; i < alone.records.size(); ++i) {
        EXPECT_EQ(walk.records[i].position, alone.records[i].position) << "record " << i;
        EXPECT_EQ(walk.records[i].info.sectorCount, alone.records[i].info.sectorCount);
        EXPECT_EQ(walk.records[i].info.dataLength, alone.records[i].info.dataLength);
    }
}

TEST(KnownRecordsTest, TwoChainsOverTheSameBytesAreReadOnceWhenTheNextImageIsExpected) {
    // Images searched one after another whose walks take two chains of records 8 KiB apart in
    // turn, over the same bytes: each walk takes the next image's along from the bytes it
    // reads, so the file is read about once, not once a chain; and every walk is what a walk
    // over the file itself gives, whatever order the walks are then asked for in.
    d88test::MergingChains shape;
    shape.spacing = 8 * 1024;
    shape.chains = 2;
    shape.entryStep = 4;
    shape.records = 600;
    const Bytes file = d88test::MergingChainsFile(shape);
    struct Case {
        const char* name;
        std::vector<int> order;  // of the images asked for
    };
    std::vector<int> inTurn(64);
    for (int i = 0; i < 64; ++i) {
        inTurn[static_cast<std::size_t>(i)] = i;
    }
    const std::vector<Case> cases = {
        {"in turn", inTurn},
        {"skipping", {0, 2, 1, 5, 4, 3, 63, 62, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedReader opened(file);
        ASSERT_EQ(opened.reader.ImageCount(), 64);
        opened.reader.ExpectTrackOfEachImage(1);
        const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
        std::vector<d88::TrackWalk> walks;
        for (const int image : c.order) {
            opened.reader.SelectImage(image);
            EXPECT_EQ(ReadOf(opened.reader, 1, 0, 1, 1, 1), Bytes{});
            walks.push_back(opened.reader.Walk(1));
        }
        if (c.order == inTurn) {
            // The bytes once (not once a chain), and a little more where a walk begins.
            EXPECT_LE(Since(before).bytes, file.size() + file.size() / 8);
        }
        for (std::size_t i = 0; i < c.order.size(); i += 7) {
            SCOPED_TRACE(testing::Message() << "image " << c.order[i]);
            ExpectSameWalk(walks[i], WalkAlone(file, c.order[i]));
        }
    }
}

TEST(KnownRecordsTest, WalksTakenFromTheLastTrackBackToTheFirstAreKeptEveryOne) {
    // 40 tracks of 4 records with 12 KiB of data each, 1.9 MiB in all, more than the file's
    // cache: walked from the last track back to the first, each walk's records lie before all
    // that were kept before them. Walked again, from the first track on, each comes from what
    // was kept, without a read of the file, and is the same as the first time.
    constexpr int kTracks = 40;
    Image image;
    for (int t = 1; t <= kTracks; ++t) {
        for (int r = 1; r <= 4; ++r) {
            image.tracks[t].push_back(Sector(t, 0, r, Filled(12 * 1024, t)));
        }
    }
    const auto opened = d88test::SelectedReader(image);
    std::vector<d88::TrackWalk> first(kTracks + 1);
    for (int t = kTracks; t >= 1; --t) {
        first[static_cast<std::size_t>(t)] = opened->reader.Walk(t);
        ASSERT_EQ(first[static_cast<std::size_t>(t)].records.size(), 4u) << "track " << t;
    }
    const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
    for (int t = 1; t <= kTracks; ++t) {
        const d88::TrackWalk again = opened->reader.Walk(t);
        const d88::TrackWalk& was = first[static_cast<std::size_t>(t)];
        ASSERT_EQ(again.records.size(), was.records.size()) << "track " << t;
        for (std::size_t i = 0; i < was.records.size(); ++i) {
            EXPECT_EQ(again.records[i].position, was.records[i].position);
            EXPECT_EQ(again.records[i].info.r, was.records[i].info.r);
        }
    }
    EXPECT_EQ(Since(before).reads, 0u);
}

TEST(CollidingIdsTest, IdsBuiltToCollideForAHashedIndexAreFoundLikeAnyOthers) {
    // 64 walks through one chain of 65,535 IDs that a Fibonacci-hashed, linearly probed table
    // puts in one cluster: each search finds the first record of its ID, or none past the end.
    OpenedReader opened(d88test::CollidingIdsFile(true));
    ASSERT_EQ(opened.reader.ImageCount(), 64);
    ASSERT_TRUE(opened.reader.SelectImage(63));
    const d88::TrackWalk walk = opened.reader.Walk(1);
    ASSERT_EQ(walk.records.size(), static_cast<std::size_t>(d88::kMaxRecordsPerTrack));
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{4095},
                                std::size_t{40000}, walk.records.size() - 1}) {
        const d88::RecordInfo& info = walk.records[i].info;
        d88::RunReport report;
        std::vector<std::uint8_t> dest(256);
        opened.reader.ReadSectors({1, info.c, info.h, info.r, info.n}, dest.data(), 256, report);
        ASSERT_EQ(report.sectors.size(), 1u) << "record " << i;
        EXPECT_EQ(report.end, d88::RunReport::End::kShort);  // found, with no data
    }
    for (int image = 0; image < 63; ++image) {
        opened.reader.SelectImage(image);
        EXPECT_EQ(ReadOf(opened.reader, 1, 0, 1, 1, 1), Bytes{});
    }
}

}  // namespace
