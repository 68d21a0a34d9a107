// A sector search gives the same answer whatever searches went before it on the same reader:
// the reader keeps what it has walked of a track, and that must never show.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/d88/reader_fixtures.h"

namespace {

using d88test::BuildFile;
using d88test::Bytes;
using d88test::Filled;
using d88test::Image;
using d88test::Record;
using d88test::Sector;
using d88test::WithCount;

// Two images whose tracks end their walks in every way there is. `seed` changes every data byte
// and `rBase` every sector number, but no position.
Bytes TwoImages(int seed, int rBase) {
    Image a;
    a.tracks[0] = {Sector(0, 0, rBase + 1, Filled(256, seed + 1)),
                   Sector(0, 0, rBase + 2, Filled(256, seed + 2)),
                   Sector(0, 0, rBase + 3, Filled(256, seed + 3)),
                   Sector(0, 0, rBase + 4, Filled(256, seed + 4))};
    // Stops after R 2, the place its own count names.
    a.tracks[1] = {WithCount(Sector(0, 0, rBase + 1, Filled(256, seed + 5)), 5),
                   WithCount(Sector(0, 0, rBase + 2, Filled(256, seed + 6)), 2),
                   WithCount(Sector(0, 0, rBase + 3, Filled(256, seed + 7)), 5)};
    // Stops at R 2, whose count is 0.
    a.tracks[2] = {Sector(0, 0, rBase + 1, Filled(256, seed + 8)),
                   WithCount(Sector(0, 0, rBase + 2, Filled(256, seed + 9)), 0),
                   Sector(0, 0, rBase + 3, Filled(256, seed + 10))};
    // R 1 twice: the first one counts.
    a.tracks[4] = {Sector(0, 0, rBase + 1, Filled(8, seed + 11)),
                   Sector(0, 0, rBase + 1, Filled(256, seed + 12)),
                   Sector(0, 0, rBase + 5, Filled(128, seed + 13), 0)};
    a.trackOffsets[3] = 0x2B0;  // the same records as track 0
    Image b;
    b.tracks[0] = {Sector(0, 0, rBase + 4, Filled(256, seed + 14)),
                   Sector(0, 0, rBase + 3, Filled(256, seed + 15))};
    // Counts that never stop the walk: it runs to the end of the file.
    b.tracks[1] = {WithCount(Sector(0, 0, rBase + 1, Filled(256, seed + 16)), 9),
                   WithCount(Sector(0, 0, rBase + 2, Filled(256, seed + 17)), 9)};
    return BuildFile({a, b});
}

struct Query {
    int image, track, r, n, maxLen;
};

struct Answer {
    int count;
    Bytes bytes;

    bool operator==(const Answer& other) const {
        return count == other.count && bytes == other.bytes;
    }
};

Answer Ask(d88::D88Image& reader, const Query& q) {
    Bytes dest(300, 0xAA);
    Answer answer;
    answer.count = reader.ReadSector(q.track, 0, 0, q.r, q.n, dest.data(), q.maxLen);
    answer.bytes = dest;
    return answer;
}

// Every search of tracks 0 to 5, R 1 to 6, in both images, and a few with other sizes.
std::vector<Query> AllQueries() {
    std::vector<Query> queries;
    for (int image = 0; image < 2; ++image) {
        for (int track = 0; track <= 5; ++track) {
            for (int r = 1; r <= 6; ++r) {
                queries.push_back({image, track, r, 1, 256});
            }
        }
    }
    queries.push_back({0, 4, 5, 0, 256});
    queries.push_back({0, 4, 1, 1, 7});
    queries.push_back({1, 0, 3, 1, 0});
    return queries;
}

// What each query gives on a reader that has done nothing else.
std::vector<Answer> FreshAnswers(const Bytes& file, const std::vector<Query>& queries) {
    std::vector<Answer> answers;
    for (const Query& q : queries) {
        d88test::OpenedReader fresh(file);
        EXPECT_TRUE(fresh.reader.SelectImage(q.image));
        answers.push_back(Ask(fresh.reader, q));
    }
    return answers;
}

TEST(SearchHistoryTest, EverySearchAfterEveryOtherGivesWhatItGivesAlone) {
    const Bytes file = TwoImages(0, 0);
    const std::vector<Query> queries = AllQueries();
    const std::vector<Answer> alone = FreshAnswers(file, queries);
    d88test::OpenedReader opened(file);
    int selected = -1;
    for (std::size_t first = 0; first < queries.size(); ++first) {
        for (std::size_t second = 0; second < queries.size(); ++second) {
            for (const std::size_t i : {first, second}) {
                if (queries[i].image != selected) {
                    selected = queries[i].image;
                    ASSERT_TRUE(opened.reader.SelectImage(selected));
                }
                ASSERT_EQ(Ask(opened.reader, queries[i]), alone[i])
                    << "query " << i << " after query " << first;
            }
        }
    }
}

// Tracks whose walks run into one another: each of tracks 1 to 5 starts at a record of track 0's
// walk, or of the walk of the track before, so a walk starts where an earlier one went by, and
// the records' counts end the walks at other places in each. Image 0's records lie close, image
// 1's far apart (read a header at a time).
Bytes OverlappingWalks(std::size_t dataLength) {
    std::vector<Image> images;
    for (int image = 0; image < 2; ++image) {
        const std::size_t length = image == 0 ? 256 : dataLength;
        Image disk;
        // Counts that end a walk at the place they name: the walk from record 0 ends after
        // record 8, the one from record 2 after record 4 (its third), the one from record 3 at
        // record 9, whose count is 0.
        const std::uint16_t counts[] = {12, 12, 12, 12, 3, 12, 12, 12, 9, 0, 12, 12};
        std::vector<Record> records;
        for (int i = 0; i < 12; ++i) {
            records.push_back(
                WithCount(Sector(0, 0, i + 1, Filled(length, 20 * image + i)), counts[i]));
        }
        disk.tracks[0] = records;
        const auto positionOf = [length](int record) {
            return static_cast<std::int32_t>(0x2B0 +
                                             static_cast<std::size_t>(record) * (16 + length));
        };
        disk.trackOffsets[1] = positionOf(2);
        disk.trackOffsets[2] = positionOf(3);
        disk.trackOffsets[3] = positionOf(5);
        disk.trackOffsets[4] = positionOf(1);
        disk.trackOffsets[5] = positionOf(7);
        images.push_back(disk);
    }
    return BuildFile(images);
}

TEST(SearchHistoryTest, WalksThatRunIntoOneAnotherGiveWhatEachGivesAlone) {
    for (const std::size_t farLength : {std::size_t{2000}, std::size_t{20000}}) {
        SCOPED_TRACE(farLength);
        const Bytes file = OverlappingWalks(farLength);
        for (int image = 0; image < 2; ++image) {
            std::vector<Query> queries;
            for (int track = 0; track <= 5; ++track) {
                for (const int r : {1, 4, 6, 9, 12}) {
                    queries.push_back({image, track, r, 1, 300});
                }
            }
            const std::vector<Answer> alone = FreshAnswers(file, queries);
            d88test::OpenedReader opened(file);
            ASSERT_TRUE(opened.reader.SelectImage(image));
            // Every search after every two others: a walk from inside the walk before, which
            // started inside the one before it.
            for (std::size_t first = 0; first < queries.size(); ++first) {
                for (std::size_t second = 0; second < queries.size(); ++second) {
                    for (std::size_t third = 0; third < queries.size(); ++third) {
                        for (const std::size_t i : {first, second, third}) {
                            ASSERT_EQ(Ask(opened.reader, queries[i]), alone[i])
                                << "image " << image << ": query " << i << " after queries "
                                << first << ", " << second;
                        }
                    }
                }
            }
        }
    }
}

TEST(SearchHistoryTest, ReopenedFileIsSearchedAfresh) {
    const Bytes before = TwoImages(0, 0);
    const Bytes after = TwoImages(100, 1);  // the same layout, other bytes
    const std::vector<Query> queries = AllQueries();
    const std::vector<Answer> alone = FreshAnswers(after, queries);
    const d88test::ScratchFile afterFile(after);
    d88test::OpenedReader opened(before);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        ASSERT_TRUE(opened.reader.Open(opened.path().c_str()));
        ASSERT_TRUE(opened.reader.SelectImage(queries[i].image));
        Ask(opened.reader, queries[i]);
        ASSERT_TRUE(opened.reader.Open(afterFile.path().c_str()));
        ASSERT_TRUE(opened.reader.SelectImage(queries[i].image));
        EXPECT_EQ(Ask(opened.reader, queries[i]), alone[i]) << "query " << i;
    }
}

}  // namespace

namespace {

// One long track of records without data, numbered by their ID (C, H, R hold the number), whose
// counts never stop a walk; tracks 1 to 5 start at records far into it, so that walks from them
// reach past where a walk from the start ends, and the records kept of walks before must make
// room.
constexpr int kChainRecords = 200000;
constexpr int kChainStarts[] = {0, 60000, 100000, 130000, 150000, 199990};

Record NumberedRecord(int number) {
    Record record = Sector(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF, {}, 7);
    record.sectorCount = 0xFFFF;
    return record;
}

Bytes LongChain() {
    Image image;
    std::vector<Record> records;
    records.reserve(kChainRecords);
    for (int i = 0; i < kChainRecords; ++i) {
        records.push_back(NumberedRecord(i));
    }
    image.tracks[0] = std::move(records);
    for (int track = 1; track < 6; ++track) {
        image.trackOffsets[track] = static_cast<std::int32_t>(0x2B0 + 16 * kChainStarts[track]);
    }
    return BuildImage(image);
}

// The number of the record that a search for `number` from `track` finds, as the record found
// says; -1 when there is none. A record without data is found with 0 bytes, so the search goes
// through a run of one step, whose report tells the record found.
int Find(d88::D88Image& reader, int track, int number) {
    std::uint8_t dest[4];
    d88::RunReport report;
    reader.ReadSectors({track, number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF, 7}, dest,
                       1, report);
    if (report.sectors.empty()) {
        return -1;
    }
    const d88::RecordInfo& found = report.sectors.front().record;
    return found.c | found.h << 8 | found.r << 16;
}

TEST(SearchHistoryTest, LongChainsOfWalksGiveWhatEachGivesAlone) {
    const Bytes file = LongChain();
    struct Search {
        int track;
        int number;
    };
    std::vector<Search> searches;
    for (int track = 0; track < 6; ++track) {
        const int start = kChainStarts[track];
        for (const int ahead : {0, 1, 65533, 65534, 65535}) {
            if (start + ahead < kChainRecords) {
                searches.push_back({track, start + ahead});
            }
        }
        searches.push_back({track, start > 0 ? start - 1 : kChainRecords - 1});
    }
    std::vector<int> alone;
    for (const Search& search : searches) {
        d88test::OpenedReader fresh(file);
        EXPECT_TRUE(fresh.reader.SelectImage(0));
        alone.push_back(Find(fresh.reader, search.track, search.number));
    }
    // Found only within 65,535 records of the track's start.
    EXPECT_EQ(alone[3], 65534);
    EXPECT_EQ(alone[4], -1);
    d88test::OpenedReader opened(file);
    ASSERT_TRUE(opened.reader.SelectImage(0));
    for (std::size_t first = 0; first < searches.size(); ++first) {
        for (std::size_t second = 0; second < searches.size(); ++second) {
            for (const std::size_t i : {first, second}) {
                ASSERT_EQ(Find(opened.reader, searches[i].track, searches[i].number), alone[i])
                    << "search " << i << " after search " << first;
            }
        }
    }
    // Every search after walks from each start in turn to as far as they go, which keep more
    // records than there is room for.
    for (std::size_t i = 0; i < searches.size(); ++i) {
        for (int track = 0; track < 6; ++track) {
            const int farthest = std::min(kChainStarts[track] + 65534, kChainRecords - 1);
            ASSERT_EQ(Find(opened.reader, track, farthest), farthest) << "track " << track;
        }
        ASSERT_EQ(Find(opened.reader, searches[i].track, searches[i].number), alone[i])
            << "search " << i;
    }
}

}  // namespace
