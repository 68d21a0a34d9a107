// d88cut, d88info's listing, --tracks, --cuts and --map, all run on the same damaged disks, say the
// same things in the same words: where a file stops and why, each sector recorded with an error
// status, the sector IDs they name, and how many tracks the image has.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/d88info/modes_support.h"
#include "tests/d88info/svg_document.h"
#include "tests/support/case_name.h"

namespace {

using d88test::Bytes;
using d88test::Image;
using d88test::ListedTable;
using d88test::SectorOf;
using d88test::With;

struct DiskCase {
    const char* what;
    Image disk;
    std::size_t kept;  // the bytes of its file that are kept; 0 for all of them

    Bytes File() const {
        Bytes file = d88test::BuildImage(disk);
        file.resize(kept != 0 ? kept : file.size());
        return file;
    }

    friend std::ostream& operator<<(std::ostream& os, const DiskCase& c) { return os << c.what; }
};

class ConsistencyTest : public d88test::ModesTest, public testing::WithParamInterface<DiskCase> {
  protected:
    void SetUp() override {
        WriteInput(GetParam().File());
        d88cutErr_ = d88test::SplitLines(D88Cut({kInput}).err);
        listing_ = D88Info({kInput}).out;
        tracks_ = D88Info({"--tracks", kInput}).out;
        cuts_ = D88Info({"--cuts", kInput}).out;
        ASSERT_EQ(D88Info({"--map=map.svg", kInput}).exitStatus, 0);
        ASSERT_TRUE(map_.Parse(Output("map.svg")));
    }

    // The title of the map's element `id`; "(none)" when there is no such element.
    std::string MapTitle(const std::string& id) const {
        const d88test::Element* element = map_.ById(id);
        return element != nullptr ? element->title : "(none)";
    }

    std::vector<std::string> d88cutErr_;
    std::string listing_;
    std::string tracks_;
    std::string cuts_;
    d88test::SvgDocument map_;
};

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_P(ConsistencyTest, WhereAFileStopsIsSaidInD88cutsOwnWords) {
    const ListedTable cuts(cuts_, "FILE");
    // A sentence that names where a run broke off, and the sector it names (in brackets when it
    // is the first).
    const std::regex stop(
        "(track ([0-9]+), sector (C [0-9]+ H [0-9]+ R ([0-9]+) N [0-9]+))\\)? "
        "is (missing|short)");
    int stops = 0;
    for (const std::string& line : d88cutErr_) {
        std::smatch match;
        if (!std::regex_match(line, match, std::regex("d88cut: ([A-Z0-9]+): ([^w].*)"))) {
            continue;
        }
        const std::string name = match[1];
        const std::string says = match[2];
        SCOPED_TRACE(line);
        ++stops;
        const std::string gets = cuts.Cell(name, "D88CUT GETS");
        EXPECT_TRUE(gets == says || gets.rfind(says + " (", 0) == 0) << gets;
        EXPECT_TRUE(Holds(MapTitle("cut-" + name + "-0"), "d88cut gets: " + says))
            << MapTitle("cut-" + name + "-0");
        ASSERT_TRUE(std::regex_search(says, match, stop));
        // The sector named is found in the rows of --tracks, and in its cell of the map, by the
        // same text: a short one is there, a missing one is not.
        const std::string track = match[2];
        const std::string id = match[3];
        const bool present = match[5] == "short";
        EXPECT_EQ(Holds(ListedTable(tracks_, "TRACK").Cell(track, "SECTOR IDS"), id), present);
        EXPECT_EQ(Holds(MapTitle("t" + track + "-r" + match[4].str()), id), present);
    }
    EXPECT_GT(stops, 0) << "every disk here has a file that stops";
    int notWhole = 0;
    for (const std::vector<std::string>& row : cuts.Rows()) {
        notWhole += row.size() == cuts.Titles().size() && row.back() != "whole" ? 1 : 0;
    }
    EXPECT_EQ(notWhole, stops) << "d88cut says nothing of a file that --cuts says stops";
}

TEST_P(ConsistencyTest, EachStatusIsOnePhraseAndEachSectorOneId) {
    const std::regex warning(
        "d88cut: ([A-Z0-9]+): warning: (track ([0-9]+), sector (C [0-9]+ H [0-9]+ R ([0-9]+) N "
        "[0-9]+)) was recorded with (status 0x[0-9A-F]{2} \\([a-zA-Z ]+\\)); its bytes may be "
        "wrong");
    for (const std::string& line : d88cutErr_) {
        std::smatch match;
        if (!std::regex_match(line, match, warning)) {
            continue;
        }
        SCOPED_TRACE(line);
        const std::string track = match[3];
        const std::string id = match[4];
        const std::string status = match[6];
        EXPECT_TRUE(Holds(cuts_, "note: " + match[1].str() + ": " + match[2].str() +
                                     " was recorded with " + status + "; its bytes may be wrong"))
            << cuts_;
        EXPECT_TRUE(Holds(listing_, "note: image 0: track " + track + ": sector " + id +
                                        " was recorded with " + status))
            << listing_;
        EXPECT_TRUE(Holds(ListedTable(tracks_, "TRACK").Cell(track, "SECTOR IDS"),
                          id + " [" + status + "]"));
        const std::string cell = MapTitle("t" + track + "-r" + match[5].str());
        EXPECT_TRUE(Holds(cell, id) && Holds(cell, status)) << cell;
    }
}

TEST_P(ConsistencyTest, TheMapAndTheListingCountTheSameTracks) {
    const std::string tracks = ListedTable(listing_, "IMAGE").Cell("0", "TRACKS");
    const std::vector<const d88test::Element*> info = map_.WithClass("info");
    ASSERT_FALSE(info.empty());
    EXPECT_TRUE(Holds(info[0]->text, ", " + tracks + " tracks present")) << info[0]->text;
}

// A track of the formatted layout is 26 records of 16 + 256 bytes, after the 688-byte header.
constexpr std::size_t kTrackBytes = 26 * 272;

INSTANTIATE_TEST_SUITE_P(
    Disks, ConsistencyTest,
    testing::Values(
        DiskCase{"sectors short, missing and recorded with errors", With([](Image& disk) {
                     d88test::ShortenSector(disk, 140, 3, 100);  // DATA
                     d88test::RemoveSector(disk, 141, 5);
                     SectorOf(disk, 50, 26).status = 0xB0;      // MUS03
                     SectorOf(disk, 51, 12).status = 0x55;      // MUS05, no known code
                     d88test::ShortenSector(disk, 49, 11, 10);  // MUS00's first
                 }),
                 0},
        DiskCase{"a track absent", With([](Image& disk) { disk.tracks.erase(142); }), 0},
        // DRIVER's fifth sector holds 100 of its bytes, and the tracks after it
        // start past the end of the file.
        DiskCase{"cut off inside DRIVER", d88test::CleanDisk1(),
                 688 + 142 * kTrackBytes + 4 * 272 + 16 + 100}),
    d88test::CaseName<DiskCase>);

}  // namespace
