// Where a walk over a track ends, where it starts when a track begins inside another, and what
// the walks of whole runs ask of the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "d88/image_file.h"
#include "tests/d88/reader_fixtures.h"
#include "tests/support/worst_case.h"

namespace {

using d88test::BuildFile;
using d88test::BuildImage;
using d88test::Bytes;
using d88test::Filled;
using d88test::Image;
using d88test::OpenedReader;
using d88test::Record;
using d88test::Sector;
using d88test::WithCount;

// A record header that would be read at `position` of `file`, if all of it is there.
struct Header {
    d88::RecordInfo info;
    std::int64_t position = 0;
};

// The walk from `start`, record by record, as the format defines it; `search` ends it also at a
// record whose sector count is 0.
std::vector<Header> WalkByHand(const Bytes& file, std::int64_t start, bool search) {
    std::vector<Header> walk;
    std::int64_t position = start;
    for (std::size_t i = 0; i < 0xFFFF; ++i) {
        if (position + 16 > static_cast<std::int64_t>(file.size())) {
            break;
        }
        const d88::RecordInfo info = d88::DecodeRecordHeader(file.data() + position);
        if (search && info.sectorCount == 0) {
            break;
        }
        walk.push_back({info, position});
        position += 16 + info.dataLength;
        if (i + 1 == info.sectorCount) {
            break;
        }
    }
    return walk;
}

// What ReadSector should give for (c, h, r, n) on the track that starts at `start`: the data of
// the first record with that ID of the search walk, up to 300 bytes of it.
Bytes SectorByHand(const Bytes& file, std::int64_t start, int c, int h, int r, int n) {
    for (const Header& header : WalkByHand(file, start, true)) {
        const d88::RecordInfo& info = header.info;
        if (info.c == c && info.h == h && info.r == r && info.n == n) {
            const auto from = std::min(static_cast<std::size_t>(header.position + 16), file.size());
            const std::size_t length =
                std::min<std::size_t>({info.dataLength, 300, file.size() - from});
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
                         file.begin() + static_cast<std::ptrdiff_t>(from + length));
        }
    }
    return {};
}

Bytes ReadOf(d88::D88Image& reader, int track, int c, int h, int r, int n) {
    Bytes dest(300, 0xAA);
    dest.resize(static_cast<std::size_t>(reader.ReadSector(track, c, h, r, n, dest.data(), 300)));
    return dest;
}

std::vector<d88::RecordInfo> ListingOf(d88::D88Image& reader, int track) {
    std::vector<d88::RecordInfo> records(0x10000);
    records.resize(static_cast<std::size_t>(
        reader.ListRecords(track, records.data(), static_cast<int>(records.size()))));
    return records;
}

bool SameIds(const std::vector<d88::RecordInfo>& listed, const std::vector<Header>& byHand) {
    return std::equal(listed.begin(), listed.end(), byHand.begin(), byHand.end(),
                      [](const d88::RecordInfo& a, const Header& b) {
                          return a.c == b.info.c && a.h == b.info.h && a.r == b.info.r &&
                                 a.n == b.info.n && a.dataLength == b.info.dataLength;
                      });
}

// Track 1 of an image holds `count` records that each claim `count`, R 2 the first of them, and
// then R 1, the sector looked for, as one record more. Track 1 starts `shift` bytes from a 16 KiB
// boundary of the file. The others are fillers, alike or each of its own R.
Bytes PastTheCount(int count, int shift, int dataLength, bool fillersAlike) {
    Image image;
    // Track 0 brings track 1 to the boundary, give or take `shift`.
    const int toBoundary = 16 * 1024 - static_cast<int>(d88::kImageHeaderSize) - 16 + shift;
    image.tracks[0] = {Sector(7, 7, 7, Bytes(static_cast<std::size_t>(toBoundary), 0x55))};
    const auto length = static_cast<std::size_t>(dataLength);
    std::vector<Record>& track = image.tracks[1];
    track.push_back(WithCount(Sector(0, 1, 2, Filled(length, 2)), count));
    for (int i = 1; i < count; ++i) {
        const int r = fillersAlike ? 0xEE : i % 200;
        track.push_back(WithCount(Sector(0xEE, 0xEE, r, Bytes(length, 0)), count));
    }
    track.push_back(WithCount(Sector(0, 1, 1, Filled(length, 1)), count));
    // More records after it, so that walks can read far ahead.
    image.tracks[2] = std::vector<Record>(300, Sector(0xDD, 0xDD, 0xDD, Bytes(length, 0)));
    return BuildImage(image);
}

void ExpectNotFoundPastTheCount(int count, int shift, int dataLength, bool alike) {
    SCOPED_TRACE(testing::Message() << "count " << count << ", shift " << shift << ", data "
                                    << dataLength << (alike ? ", alike" : ", each its own"));
    const Bytes file = PastTheCount(count, shift, dataLength, alike);
    OpenedReader opened(file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    EXPECT_EQ(ReadOf(opened.reader, 1, 0, 1, 1, 1), Bytes{});
    EXPECT_EQ(ReadOf(opened.reader, 1, 0, 1, 2, 1).size(), static_cast<std::size_t>(dataLength));
    EXPECT_EQ(ListingOf(opened.reader, 1).size(), static_cast<std::size_t>(count));
    // The same on a reader that listed the track first.
    OpenedReader listedFirst(file);
    ASSERT_TRUE(listedFirst.reader.SelectImage(0));
    ListingOf(listedFirst.reader, 1);
    EXPECT_EQ(ReadOf(listedFirst.reader, 1, 0, 1, 1, 1), Bytes{});
}

TEST(WalkTest, ASectorPastItsTracksCountIsNotFound) {
    // Every count up to a few stretches of records, in whatever place a stretch of records alike
    // ends; then counts around the reaches of one reading of records.
    for (int count = 1; count <= 100; ++count) {
        for (const bool alike : {true, false}) {
            ExpectNotFoundPastTheCount(count, 0, 0, alike);
        }
    }
    for (const int count : {15, 16, 17, 255, 256, 257, 1023, 1024, 1025}) {
        for (const int shift : {-16, -8, 0, 8}) {
            for (const int dataLength : {0, 256}) {
                for (const bool alike : {true, false}) {
                    ExpectNotFoundPastTheCount(count, shift, dataLength, alike);
                }
            }
        }
    }
}

// Track 0 holds R 1 to R 5, whose data holds bytes that read as record headers too; track 1's
// table entry points into it, at `offset` bytes from the start of track 0.
Bytes TrackInsideTrack(std::int32_t offset) {
    Image image;
    Bytes data = Filled(256, 3);
    // A header at byte 100 of R 2's data: C 9 H 9 R 9 N 1, a count of 2, 20 data bytes.
    const std::uint8_t fake[16] = {9, 9, 9, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0};
    std::copy(std::begin(fake), std::end(fake), data.begin() + 100);
    image.tracks[0] = {WithCount(Sector(0, 0, 1, Filled(256, 1)), 5),
                       WithCount(Sector(0, 0, 2, data), 5),
                       WithCount(Sector(0, 0, 3, Filled(256, 4)), 5),
                       WithCount(Sector(0, 0, 4, Filled(200, 5)), 5),
                       WithCount(Sector(0, 0, 5, Filled(256, 6)), 5)};
    image.tracks[2] = {Sector(0, 1, 1, Filled(64, 7)), Sector(9, 9, 9, Filled(64, 8))};
    image.trackOffsets[1] = static_cast<std::int32_t>(d88::kImageHeaderSize) + offset;
    return BuildImage(image);
}

TEST(WalkTest, ATrackThatStartsInsideAnotherIsReadAsTheRecordsFoundThere) {
    constexpr std::int32_t kRecord = 16 + 256;
    struct Case {
        const char* what;
        std::int32_t offset;  // from the start of track 0
    };
    const Case cases[] = {
        {"at a record header", 2 * kRecord},
        {"a byte past one", 2 * kRecord + 1},
        {"in the middle of the data", kRecord + 16 + 100},
        {"at the track's own start", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = TrackInsideTrack(c.offset);
        const std::int64_t track0 = d88::kImageHeaderSize;
        const std::int64_t track1 = track0 + c.offset;
        // Either track first, and each searched again after the other.
        for (const bool insideFirst : {true, false}) {
            SCOPED_TRACE(insideFirst ? "the inner track first" : "the outer track first");
            OpenedReader opened(file);
            ASSERT_TRUE(opened.reader.SelectImage(0));
            for (int round = 0; round < 2; ++round) {
                for (const int track :
                     insideFirst ? std::vector<int>{1, 0} : std::vector<int>{0, 1}) {
                    const std::int64_t start = track == 0 ? track0 : track1;
                    for (const int r : {1, 2, 3, 4, 5, 9}) {
                        const int c9 = r == 9 ? 9 : 0;
                        const int h9 = r == 9 ? 9 : 0;
                        ASSERT_EQ(ReadOf(opened.reader, track, c9, h9, r, 1),
                                  SectorByHand(file, start, c9, h9, r, 1))
                            << "track " << track << ", R " << r;
                    }
                    ASSERT_TRUE(
                        SameIds(ListingOf(opened.reader, track), WalkByHand(file, start, false)))
                        << "track " << track;
                }
            }
        }
    }
    // The fixture does what it means to: from the inner header on, a record of R 9 is found.
    const Bytes inner = TrackInsideTrack(16 * 2 + 256 + 100);
    EXPECT_EQ(SectorByHand(inner, d88::kImageHeaderSize + 16 * 2 + 256 + 100, 9, 9, 9, 1).size(),
              20u);
}

TEST(WalkTest, ANegativeMaxLenCopiesNothing) {
    Image image;
    image.tracks[0] = {Sector(0, 0, 1, Filled(256, 1))};
    auto opened = d88test::SelectedReader(image);
    Bytes dest(16, 0xAA);
    for (const int maxLen : {-1, -256, -2147483647 - 1}) {
        EXPECT_EQ(opened->reader.ReadSector(0, 0, 0, 1, 1, dest.data(), maxLen), 0);
    }
    EXPECT_EQ(dest, Bytes(16, 0xAA));
}

// ---- The walk as the reader answers it

// Records of `count` records each, with R 1 to `records`.
std::vector<Record> Track(int records, int count) {
    std::vector<Record> track;
    for (int r = 1; r <= records; ++r) {
        track.push_back(WithCount(Sector(0, 0, r, Filled(16, r)), count));
    }
    return track;
}

TEST(TrackWalkTest, SaysWhyTheWalkEndedAndWhereASearchEnds) {
    struct Case {
        const char* what;
        std::vector<Record> records;
        int maxRecords;
        std::size_t walked;
        d88::WalkEnd end;
        std::size_t searchEnd;
    };
    std::vector<Record> withZero = Track(5, 5);
    withZero[2].sectorCount = 0;
    const Case cases[] = {
        {"its own count", Track(5, 3), d88::kMaxRecordsPerTrack, 3, d88::WalkEnd::kOwnCount, 3},
        {"the end of the file", Track(5, 9), d88::kMaxRecordsPerTrack, 5, d88::WalkEnd::kFileEnd,
         5},
        {"the caller's limit", Track(5, 5), 2, 2, d88::WalkEnd::kLimit, 2},
        {"the limit at the record that ends it", Track(5, 5), 5, 5, d88::WalkEnd::kOwnCount, 5},
        {"no record asked for", Track(5, 5), 0, 0, d88::WalkEnd::kLimit, 0},
        {"a count of 0 ends only the search", withZero, d88::kMaxRecordsPerTrack, 5,
         d88::WalkEnd::kOwnCount, 2},
        {"the bound of records", Track(0xFFFF + 3, 0), d88::kMaxRecordsPerTrack, 0xFFFF,
         d88::WalkEnd::kRecordBound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        image.tracks[3] = c.records;
        const auto opened = d88test::SelectedReader(image);
        const d88::TrackWalk walk = opened->reader.Walk(3, c.maxRecords);
        EXPECT_EQ(walk.records.size(), c.walked);
        EXPECT_EQ(walk.end, c.end);
        EXPECT_EQ(walk.searchEnd, c.searchEnd);
        // The records as stored, where they lie.
        const Bytes file = BuildImage(image);
        const std::vector<Header> byHand = WalkByHand(file, opened->reader.TrackOffset(3), false);
        for (std::size_t i = 0; i < walk.records.size() && i < byHand.size(); ++i) {
            EXPECT_EQ(walk.records[i].position, byHand[i].position);
            EXPECT_EQ(walk.records[i].info.r, byHand[i].info.r);
            EXPECT_EQ(walk.records[i].info.dataLength, byHand[i].info.dataLength);
        }
    }
}

TEST(TrackWalkTest, AnAbsentTrackHasNoRecords) {
    Image image;
    image.tracks[3] = Track(2, 2);
    const auto opened = d88test::SelectedReader(image);
    const d88::TrackWalk walk = opened->reader.Walk(4);
    EXPECT_TRUE(walk.records.empty());
    EXPECT_EQ(walk.end, d88::WalkEnd::kNoTrack);
}

// ---- What walks ask of the system

d88::SystemReadCounts Since(const d88::SystemReadCounts& before) {
    const d88::SystemReadCounts now = d88::ImageFile::SystemReads();
    return {now.reads - before.reads, now.bytes - before.bytes};
}

// What a run of the tool reads: the identification sector of each image, and from the last
// image the runs of the cuts: tracks 142 to 151, 139 to 141 and 49 to 52 of 256-byte sectors.
void ReadAsTheToolDoes(d88::D88Image& reader) {
    reader.SetSectorRange(1, 26);
    Bytes dest(60416 + 256);
    for (int image = 0; image < reader.ImageCount(); ++image) {
        reader.SelectImage(image);
        reader.ReadSector(1, 0, 1, 1, 1, dest.data(), 256);
    }
    const struct {
        d88::SectorAddress first;
        int total;
    } runs[] = {
        {{142, 71, 0, 1, 1}, 60416}, {{139, 69, 1, 6, 1}, 14855}, {{49, 24, 1, 11, 1}, 7487}};
    for (const auto& run : runs) {
        d88::RunReport report;
        reader.ReadSectors(run.first, dest.data(), run.total, report);
    }
}

TEST(SystemReadsTest, AFormattedDiskIsReadInARequestAStretch) {
    // The header and track 1, then the stretches of tracks 139 to 151 and 49 to 52.
    OpenedReader opened(BuildImage(d88test::FormattedDisk(0xBD)));
    const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
    ReadAsTheToolDoes(opened.reader);
    const d88::SystemReadCounts reads = Since(before);
    EXPECT_LE(reads.reads, 4u);
    EXPECT_LE(reads.bytes, 2 * std::filesystem::file_size(opened.path()));
    EXPECT_FALSE(opened.reader.Error());
}

// Decoy image headers chained 688 bytes apart, then a chain of records 16 KiB apart that every
// decoy's track 1 runs into, as the benchmark's 1 GiB file has it, but of `records` records.
Bytes SharedChain(int records) {
    std::vector<Image> images(63);
    for (Image& decoy : images) {
        decoy.diskSize = static_cast<std::int32_t>(d88::kImageHeaderSize);
        decoy.trackOffsets[1] = static_cast<std::int32_t>(d88::kImageHeaderSize);
    }
    Image last;
    Record link = WithCount(Sector(0xEE, 0xEE, 0xEE, {}, 0xEE), 0xFFFF);
    link.filler = 16 * 1024;
    last.tracks[1] = std::vector<Record>(static_cast<std::size_t>(records), link);
    images.push_back(last);
    return BuildFile(images);
}

TEST(SystemReadsTest, NoByteOfACraftedFileIsReadMoreThanTwice) {
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"the longest walks of a few MB", d88test::WorstCaseFile(4'000'000)},
        {"walks that share one chain of records far apart", SharedChain(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedReader opened(c.file);
        const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
        ReadAsTheToolDoes(opened.reader);
        EXPECT_LE(Since(before).bytes, 2 * c.file.size());
        EXPECT_FALSE(opened.reader.Error());
    }
}

TEST(SystemReadsTest, EachRecordOfAChainThatWalksShareIsReadOnce) {
    constexpr int kRecords = 300;
    const Bytes file = SharedChain(kRecords);
    OpenedReader opened(file);
    const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
    ReadAsTheToolDoes(opened.reader);
    const d88::SystemReadCounts reads = Since(before);
    // The image headers in one request, and each record of the chain in one of its own, once
    // for all 64 walks; far fewer bytes than the file holds.
    EXPECT_LE(reads.reads, 1u + kRecords);
    EXPECT_LE(reads.bytes, file.size() / 4);
}

}  // namespace
