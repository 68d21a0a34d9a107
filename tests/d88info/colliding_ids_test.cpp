// Every mode of d88info on a file of a few MiB whose records repeat one another's places and
// whose IDs are built to collide in a hashed table of IDs: each answers in full and says the same
// of the file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/d88info/modes_support.h"

namespace {

using d88test::Bytes;
using d88test::Image;
using d88test::Record;
using Json = nlohmann::json;

// The records of image 1's chain, and how many of them lie between the starts of two tracks.
constexpr int kChainRecords = 0xFFFF;
constexpr int kTrackStep = 400;

// An ID whose Fibonacci hash (the high half of the ID times 0x9E3779B97F4A7C15) lands in the first
// 1/128 of a table of 2^17 entries: a linearly probed table puts all of them into one cluster.
bool Collides(std::uint32_t id) {
    return ((std::uint64_t{id} * 0x9E3779B97F4A7C15u >> 32) & 0x1FFFF) < 1024;
}

// Image 0 is disk 1, whole. Image 1, at the end of the file, has one chain of kChainRecords
// records without data on track 0, each with a colliding ID and a sector count of 0xFFFF, and
// tracks 1 to 163 start inside it, kTrackStep records apart: every walk there runs to the end of
// the file through records that the walk of track 0 read.
Bytes CollidingChainFile() {
    Image chained;
    chained.name = "CHAIN";
    std::vector<Record>& chain = chained.tracks[0];
    for (std::uint32_t id = 0x02000000; chain.size() < kChainRecords; ++id) {
        if (Collides(id)) {
            Record record;
            record.c = static_cast<std::uint8_t>(id);
            record.h = static_cast<std::uint8_t>(id >> 8);
            record.r = static_cast<std::uint8_t>(id >> 16);
            record.n =
                static_cast<std::uint8_t>(id >> 24);  // 2 or more: never the identification sector
            record.sectorCount = 0xFFFF;
            chain.push_back(record);
        }
    }
    constexpr std::int32_t kHeader = 0x2B0;
    for (int track = 1; track < 164; ++track) {
        chained.trackOffsets[track] = kHeader + 16 * track * kTrackStep;
    }
    return d88test::BuildFile({d88test::FormattedDisk(d88test::kDisk1Signature), chained});
}

class CollidingIdsTest : public d88test::ModesTest {
  protected:
    void SetUp() override {
        file_ = CollidingChainFile();
        WriteInput(file_);
    }

    Json Document(const std::vector<std::string>& args) {
        const auto result = D88Info(args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return Json::parse(result.out, nullptr, false);
    }

    Bytes file_;
};

TEST_F(CollidingIdsTest, EveryModeAnswersInFull) {
    const Json document = Document({"--tracks", "--json", kInput});
    ASSERT_FALSE(document.is_discarded());
    ASSERT_EQ(document["images"].size(), 2u);
    EXPECT_EQ(document["d88cut_image"], 0);
    const Json& tracks = document["images"][1]["tracks"];
    ASSERT_EQ(tracks.size(), 164u);
    // Track 0 is listed as far as the bound allows, which disk 1's 4004 records share.
    const auto listed = static_cast<int>(tracks[0]["records"].size());
    EXPECT_GT(listed, 4 * kTrackStep);
    EXPECT_LT(listed, kChainRecords);
    ASSERT_FALSE(tracks[0]["notes"].empty());
    const std::string cutShort = tracks[0]["notes"][0];
    EXPECT_EQ(cutShort.rfind("only the first " + std::to_string(listed) + " records were read", 0),
              0u)
        << cutShort;
    // Every other track starts inside those records, or past them once the bound is spent.
    for (int track = 1; track < 164; ++track) {
        SCOPED_TRACE(track);
        const Json& report = tracks[static_cast<std::size_t>(track)];
        if (track * kTrackStep < listed) {
            const Json expected = {
                {"image", 1}, {"track", 0}, {"record", track * kTrackStep}, {"count", nullptr}};
            EXPECT_EQ(report["records_of"], expected);
        } else {
            EXPECT_TRUE(report["records"].is_null());
            EXPECT_TRUE(report["records_of"].is_null());
        }
    }

    // The listing says the same, in words.
    const auto listing = D88Info({"--tracks", kInput, "1"});
    EXPECT_EQ(listing.exitStatus, 0) << listing.err;
    const std::string refersTo =
        "the records of track 0 from the 401st on, and on past the last "
        "one listed there";
    EXPECT_NE(listing.out.find(refersTo), std::string::npos) << listing.out.substr(0, 4000);
    EXPECT_NE(listing.out.find("d88cut takes image 0 as disk 1."), std::string::npos);

    // The cuts of disk 1 come out whole.
    const Json plan = Document({"--cuts", "--json", kInput});
    ASSERT_FALSE(plan.is_discarded());
    EXPECT_EQ(plan["whole"], 13);

    // The map of the chained image is drawn, and the image extracted byte for byte.
    const auto map = D88Info({"--map=chain.svg", kInput, "1"});
    EXPECT_EQ(map.exitStatus, 0) << map.err;
    const Bytes svg = Output("chain.svg");
    EXPECT_EQ(std::string(svg.begin(), svg.begin() + 5), "<?xml");
    const auto extract = D88Info({"--extract=1", "chain.d88", kInput});
    EXPECT_EQ(extract.exitStatus, 0) << extract.err;
    const Bytes disk1 = d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
    EXPECT_EQ(Output("chain.d88"),
              Bytes(file_.begin() + static_cast<std::ptrdiff_t>(disk1.size()), file_.end()));
}

}  // namespace
