// d88info --cuts, the built program run as a child process: the plan of what d88cut cuts, as a
// listing and as JSON, and d88cut run on the same damaged disks doing what the plan says.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/d88info/modes_support.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Image;
using d88test::Lines;
using d88test::ModesTest;
using d88test::With;
using Json = nlohmann::json;

class CutsTest : public ModesTest {
  protected:
    // The plan's JSON document for the input, with `args` after the file name.
    Json Plan(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"--cuts", "--json", kInput};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = D88Info(argv);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return Json::parse(result.out, nullptr, false);
    }
};

// "track 139, sector C 69 H 1 R 6 N 1", as d88cut names a sector, from a JSON sector.
std::string SectorName(const Json& sector) {
    return "track " + sector["track"].dump() + ", sector C " + sector["c"].dump() + " H " +
           sector["h"].dump() + " R " + sector["r"].dump() + " N " + sector["n"].dump();
}

// The sector `steps` sectors after `first` in a run over sectors 1 to 26 of each track.
Json SectorAfter(Json sector, int steps) {
    for (int i = 0; i < steps; ++i) {
        if (sector["r"] == 26) {
            sector["track"] = sector["track"].get<int>() + 1;
            if (sector["h"] == 0) {
                sector["h"] = 1;
            } else {
                sector["h"] = 0;
                sector["c"] = sector["c"].get<int>() + 1;
            }
            sector["r"] = 1;
        } else {
            sector["r"] = sector["r"].get<int>() + 1;
        }
    }
    return sector;
}

Json IdOf(const Json& sector) {
    return {sector["track"], sector["c"], sector["h"], sector["r"], sector["n"]};
}

// How many bytes d88cut says it read of a broken-off file; -1 when it says nothing of it.
int BytesD88cutRead(const std::string& err, const std::string& name) {
    std::smatch match;
    const std::regex line("d88cut: " + name + ": only ([0-9]+) of [0-9]+ bytes could be read");
    return std::regex_search(err, match, line) ? std::stoi(match[1].str()) : -1;
}

// ---- The plan and the cut agree

struct DamageCase {
    const char* what;
    Image disk;
    std::vector<std::string> image;  // the IMAGE operand of --cuts, if any
    std::vector<std::string> disk1;  // d88cut's disk number, if any

    friend std::ostream& operator<<(std::ostream& os, const DamageCase& testCase) {
        return os << testCase.what;
    }
};

class AgreementTest : public CutsTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(AgreementTest, D88cutDoesWhatThePlanSays) {
    const Bytes file = d88test::BuildImage(GetParam().disk);
    WriteInput(file);
    const Json plan = Plan(GetParam().image);
    ASSERT_FALSE(plan.is_discarded());
    std::vector<std::string> d88cutArgs = {kInput};
    d88cutArgs.insert(d88cutArgs.end(), GetParam().disk1.begin(), GetParam().disk1.end());
    const auto cut = D88Cut(d88cutArgs);

    ASSERT_EQ(plan["files"].size(), 13u);
    for (const Json& planned : plan["files"]) {
        const std::string name = planned["name"];
        SCOPED_TRACE(name);
        const std::string result = planned["result"];
        const Json& first = planned["first_sector"];
        const int skip = planned["skip"];
        const int length = planned["length"];
        EXPECT_EQ(fs::exists(dir_ / name), result != "not written") << cut.err;
        if (result == "not written") {
            EXPECT_EQ(IdOf(planned["stop"]), IdOf(first));
            const std::string reason = planned["stop"]["reason"];
            EXPECT_NE(cut.err.find("d88cut: " + name + ": not written: its first sector (" +
                                   SectorName(first) + ") is " + reason),
                      std::string::npos)
                << cut.err;
            continue;
        }
        const Bytes written = Output(name);
        EXPECT_EQ(written.size(), static_cast<std::size_t>(length));
        const int bytesRead = planned["bytes_read"];
        if (result == "whole") {
            EXPECT_EQ(bytesRead, length);
            EXPECT_EQ(BytesD88cutRead(cut.err, name), -1) << cut.err;
            EXPECT_EQ(written, d88test::FlatSlice(first["track"], first["r"], skip, length));
            continue;
        }
        ASSERT_EQ(result, "broken off");
        EXPECT_EQ(BytesD88cutRead(cut.err, name), bytesRead) << cut.err;
        // d88cut read whole sectors up to the stop sector, and no further.
        EXPECT_EQ(IdOf(planned["stop"]), IdOf(SectorAfter(first, (skip + bytesRead) / 256)));
        const Bytes read(written.begin(), written.begin() + bytesRead);
        EXPECT_EQ(read, d88test::FlatSlice(first["track"], first["r"], skip, bytesRead));
    }
    EXPECT_EQ(cut.exitStatus, plan["whole"] == 13 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, AgreementTest,
    testing::Values(
        DamageCase{"nothing wrong", d88test::CleanDisk1(), {}, {}},
        DamageCase{"short and missing sector in DATA", d88test::ShortAndMissingInData(), {}, {}},
        DamageCase{"missing sector in DATA",
                   With([](Image& disk) { d88test::RemoveSector(disk, 140, 10); }),
                   {},
                   {}},
        DamageCase{"first sector of DATA missing",
                   With([](Image& disk) { d88test::RemoveSector(disk, 139, 6); }),
                   {},
                   {}},
        DamageCase{"first sector of DRIVER short",
                   With([](Image& disk) { d88test::ShortenSector(disk, 142, 1, 200); }),
                   {},
                   {}},
        // DATA takes only the first 7 bytes of its last sector.
        DamageCase{"last sector of DATA short but long enough",
                   With([](Image& disk) { d88test::ShortenSector(disk, 141, 12, 7); }),
                   {},
                   {}},
        DamageCase{"last sector of DATA too short",
                   With([](Image& disk) { d88test::ShortenSector(disk, 141, 12, 6); }),
                   {},
                   {}},
        DamageCase{"sector shared by MUS00 and MUS01 missing",
                   With([](Image& disk) { d88test::RemoveSector(disk, 50, 14); }),
                   {},
                   {}},
        DamageCase{"track inside DRIVER absent",
                   With([](Image& disk) { disk.tracks.erase(145); }),
                   {},
                   {}},
        DamageCase{"data CRC error in MUS03", d88test::DataCrcErrorInMus03(), {}, {}},
        DamageCase{"no signature, taken as disk 1",
                   With([](Image& disk) {
                       d88test::SectorOf(disk, 1, 1).data[16] = 0x55;
                       d88test::RemoveSector(disk, 51, 12);
                   }),
                   {"0"},
                   {"1"}}),
    d88test::CaseName<DamageCase>);

// ---- The listing

TEST_F(CutsTest, ListingSaysWhereAndWhyEachCutBreaksOff) {
    Image disk = d88test::ShortAndMissingInData();
    d88test::RemoveSector(disk, 142, 1);       // DRIVER's first sector
    d88test::ShortenSector(disk, 50, 25, 10);  // MUS03's first sector
    WriteInput(d88test::BuildImage(disk));
    const auto result = D88Info({"--cuts", kInput});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // DATA reads 21 + 2 whole sectors before the short one, and skips 169 bytes of them; the
    // 100 bytes the short one holds count too. MUS02 needs only 134 bytes of its last sector,
    // which holds 10.
    EXPECT_EQ(
        result.out,
        Lines(
            {"disks.d88: d88cut takes image 0 as disk 1 and cuts these files from it:",
             "FILE    LENGTH  FIRST SECTOR                        SKIP  SECTORS  D88CUT GETS",
             "DRIVER   60416  track 142, sector C 71 H 0 R 1 N 1     0      236  not written: its "
             "first sector (track 142, sector C 71 H 0 R 1 N 1) is missing",
             "DATA     14686  track 139, sector C 69 H 1 R 6 N 1   169       59  only 5819 of "
             "14686 bytes could be read: track 140, sector C 70 H 0 R 3 N 1 is short: 100 of "
             "256 bytes; the rest is written as zeros",
             "MUS00     7429  track 49, sector C 24 H 1 R 11 N 1    58       30  whole",
             "MUS01     1532  track 50, sector C 25 H 0 R 14 N 1    63        7  whole",
             "MUS02     1355  track 50, sector C 25 H 0 R 20 N 1    59        6  only 1231 of 1355 "
             "bytes could be read: track 50, sector C 25 H 0 R 25 N 1 is short: 10 of 256 bytes; "
             "the rest is written as zeros",
             "MUS03     1220  track 50, sector C 25 H 0 R 25 N 1   134        6  not written: its "
             "first sector (track 50, sector C 25 H 0 R 25 N 1) is short: 10 of 256 bytes",
             "MUS04     1566  track 51, sector C 25 H 1 R 4 N 1     75        7  whole",
             "MUS05     1800  track 51, sector C 25 H 1 R 10 N 1   105        8  whole",
             "MUS06      305  track 51, sector C 25 H 1 R 17 N 1   113        2  whole",
             "MUS07      507  track 51, sector C 25 H 1 R 18 N 1   162        3  whole",
             "MUS08      345  track 51, sector C 25 H 1 R 20 N 1   157        2  whole",
             "MUS09      467  track 51, sector C 25 H 1 R 21 N 1   246        3  whole",
             "MUS10     1113  track 51, sector C 25 H 1 R 23 N 1   201        6  whole",
             "9 of the 13 files would be written whole, 2 broken off and 2 not written."}));
}

TEST_F(CutsTest, ListingNamesSectorsRecordedWithAnErrorStatus) {
    Image disk = d88test::DataCrcErrorInMus03();
    d88test::SectorOf(disk, 51, 1).status = 0x33;  // no known result code, also in MUS03
    d88test::SectorOf(disk, 51, 2).status = 0x10;  // normal end, deleted data: no error
    disk.tracks.erase(145);
    d88test::SectorOf(disk, 51, 12).n = 2;  // inside MUS05
    WriteInput(d88test::BuildImage(disk));
    const auto result = D88Info({"--cuts", kInput});
    EXPECT_NE(result.out.find(Lines(
                  {"note: MUS03: track 50, sector C 25 H 0 R 26 N 1 was recorded with status 0xB0 "
                   "(data CRC error); its bytes may be wrong",
                   "note: MUS03: track 51, sector C 25 H 1 R 1 N 1 was recorded with status 0x33 "
                   "(unknown result code); its bytes may be wrong",
                   "11 of the 13 files would be written whole and 2 broken off."})),
              std::string::npos)
        << result.out;
    const d88test::ListedTable table(result.out, "FILE");
    EXPECT_EQ(table.Cell("DRIVER", "D88CUT GETS"),
              "only 19968 of 60416 bytes could be read: track 145, sector C 72 H 1 R 1 N 1 is "
              "missing; the rest is written as zeros (the track is absent)");
    EXPECT_EQ(table.Cell("MUS03", "D88CUT GETS"), "whole") << "an error status stops no run";
    EXPECT_EQ(table.Cell("MUS05", "D88CUT GETS"),
              "only 407 of 1800 bytes could be read: track 51, sector C 25 H 1 R 12 N 1 is "
              "missing; the rest is written as zeros (the track holds R 12 only as C 25 H 1 R 12 "
              "N 2)");
}

// ---- JSON

TEST_F(CutsTest, JsonHoldsTheSameFacts) {
    Image disk = d88test::ShortAndMissingInData();
    d88test::SectorOf(disk, 50, 26).status = 0xB0;
    WriteInput(d88test::BuildImage(disk));
    const Json plan = Plan();
    ASSERT_FALSE(plan.is_discarded());
    EXPECT_EQ(plan["file"], kInput);
    EXPECT_EQ(plan["d88cut_image"], 0);
    EXPECT_EQ(plan["d88cut_disk"], 1);
    EXPECT_EQ(plan["image"], 0);
    EXPECT_EQ(plan["image_asked"], false);
    EXPECT_EQ(plan["cut_from_this_file"], true);
    EXPECT_EQ(plan["whole"], 12);

    const Json& data = plan["files"][1];
    EXPECT_EQ(data["name"], "DATA");
    EXPECT_EQ(data["length"], 14686);
    EXPECT_EQ(data["skip"], 169);
    EXPECT_EQ(data["first_sector"],
              Json({{"track", 139}, {"c", 69}, {"h", 1}, {"r", 6}, {"n", 1}}));
    EXPECT_EQ(data["sectors"], 59);
    EXPECT_EQ(data["run_length"], 14855);
    EXPECT_EQ(data["run_bytes_read"], 23 * 256);
    EXPECT_EQ(data["result"], "broken off");
    EXPECT_EQ(data["bytes_read"], 23 * 256 - 169 + 100);  // the short sector's bytes count
    EXPECT_EQ(data["stop"], Json({{"track", 140},
                                  {"c", 70},
                                  {"h", 0},
                                  {"r", 3},
                                  {"n", 1},
                                  {"reason", "short"},
                                  {"track_absent", false},
                                  {"same_r", Json::array()},
                                  {"step_length", 256},
                                  {"arrived", 100}}));
    EXPECT_EQ(data["error_sectors"], Json::array());

    const Json& mus03 = plan["files"][5];
    EXPECT_EQ(mus03["name"], "MUS03");
    EXPECT_EQ(mus03["result"], "whole");
    EXPECT_TRUE(mus03["stop"].is_null());
    EXPECT_EQ(mus03["error_sectors"], Json::array({{{"track", 50},
                                                    {"c", 25},
                                                    {"h", 0},
                                                    {"r", 26},
                                                    {"n", 1},
                                                    {"status", 0xB0},
                                                    {"status_name", "data CRC error"}}}));
    EXPECT_EQ(plan["files"][2]["error_sectors"], Json::array()) << "MUS02 ends in sector 25";
}

TEST_F(CutsTest, JsonNamesTheRecordsOfTheSameRAsAMissingSector) {
    Image disk = d88test::CleanDisk1();
    d88test::SectorOf(disk, 140, 3).n = 2;
    d88test::SectorOf(disk, 140, 3).data.resize(512);
    d88test::SectorOf(disk, 140, 4).h = 1;
    d88test::SectorOf(disk, 140, 4).r = 3;
    // A record whose sector count is 0 ends a search, which never returns it.
    d88test::SectorOf(disk, 49, 12).sectorCount = 0;
    WriteInput(d88test::BuildImage(disk));
    const Json plan = Plan();
    const Json& data = plan["files"][1]["stop"];
    EXPECT_EQ(data["reason"], "missing");
    EXPECT_EQ(data["same_r"], Json::array({{{"c", 70}, {"h", 0}, {"r", 3}, {"n", 2}},
                                           {{"c", 70}, {"h", 1}, {"r", 3}, {"n", 1}}}));
    const Json& mus00 = plan["files"][2]["stop"];
    EXPECT_EQ(mus00["r"], 12);
    EXPECT_EQ(mus00["reason"], "missing");
    EXPECT_EQ(mus00["same_r"], Json::array()) << "the ID looked for is no other ID";
}

TEST_F(CutsTest, OfManyRecordsOfTheSameRAsAMissingSectorTheFirstThreeAreNamed) {
    Image disk = d88test::CleanDisk1();
    d88test::SectorOf(disk, 140, 3).n = 2;
    d88test::SectorOf(disk, 140, 3).data.resize(512);
    for (const int n : {3, 4, 5}) {
        d88test::Record record;
        record.c = 70;
        record.r = 3;
        record.n = static_cast<std::uint8_t>(n);
        disk.tracks[140].push_back(record);
    }
    WriteInput(d88test::BuildImage(disk));
    const Json stop = Plan()["files"][1]["stop"];
    EXPECT_EQ(stop["same_r"], Json::array({{{"c", 70}, {"h", 0}, {"r", 3}, {"n", 2}},
                                           {{"c", 70}, {"h", 0}, {"r", 3}, {"n", 3}},
                                           {{"c", 70}, {"h", 0}, {"r", 3}, {"n", 4}}}));
    const auto result = D88Info({"--cuts", kInput});
    EXPECT_NE(result.out.find("(the track holds R 3 only as C 70 H 0 R 3 N 2, C 70 H 0 R 3 N 3 and "
                              "C 70 H 0 R 3 N 4)"),
              std::string::npos)
        << result.out;
}

TEST_F(CutsTest, JsonOfAFileWithoutDisk1) {
    WriteInput(d88test::BuildFile({d88test::IdentificationOnlyDisk(0x00)}));
    const Json plan = Plan();
    EXPECT_TRUE(plan["d88cut_image"].is_null());
    EXPECT_TRUE(plan["d88cut_disk"].is_null());
    EXPECT_TRUE(plan["image"].is_null());
    EXPECT_EQ(plan["files"], Json::array());
    EXPECT_EQ(plan["whole"], 0);

    const auto listing = D88Info({"--cuts", kInput});
    EXPECT_EQ(listing.out, Lines({"disks.d88: d88cut recognises no image and cuts nothing."}));
}

// ---- A chain of disk 3, 2, 1

std::vector<Image> Chain321() {
    return {d88test::IdentificationOnlyDisk(d88test::kDisk3Signature),
            d88test::IdentificationOnlyDisk(d88test::kDisk2Signature), d88test::CleanDisk1()};
}

TEST_F(CutsTest, ChainWhoseDisk1IsNotFirstNamesTheImageThatHoldsIt) {
    WriteInput(d88test::BuildFile(Chain321()));
    const auto listing = D88Info({"--cuts", kInput});
    EXPECT_EQ(listing.exitStatus, 0);
    const auto lines = d88test::SplitLines(listing.out);
    ASSERT_GE(lines.size(), 3u) << listing.out;
    EXPECT_EQ(lines[0],
              "disks.d88: d88cut stops at image 0, which it takes for disk 3, and cuts nothing.");
    EXPECT_EQ(lines[1], "Image 2 holds disk 1. To cut it, make it a file of its own and cut that:");
    EXPECT_EQ(lines[2], "  d88info --extract=2 DISK1.d88 disks.d88 && d88cut DISK1.d88");
    EXPECT_EQ(lines[3], "The files it cuts:");
    EXPECT_EQ(lines.back(), "13 of the 13 files would be written whole.");

    const Json plan = Plan();
    EXPECT_EQ(plan["d88cut_image"], 0);
    EXPECT_EQ(plan["d88cut_disk"], 3);
    EXPECT_EQ(plan["image"], 2);
    EXPECT_EQ(plan["cut_from_this_file"], false);
    EXPECT_EQ(plan["whole"], 13);

    // Cut from a file of its own, image 2 gives what the plan says.
    ASSERT_EQ(D88Info({"--extract=2", "DISK1.d88", kInput}).exitStatus, 0);
    const auto cut = D88Cut({"DISK1.d88"});
    EXPECT_EQ(cut.exitStatus, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    for (const Json& planned : plan["files"]) {
        const Json& first = planned["first_sector"];
        EXPECT_EQ(Output(planned["name"]), d88test::FlatSlice(first["track"], first["r"],
                                                              planned["skip"], planned["length"]))
            << planned["name"];
    }
}

TEST_F(CutsTest, ChainWithoutDisk1AfterTheImageD88cutStopsAt) {
    std::vector<Image> chain = Chain321();
    chain[2] = d88test::IdentificationOnlyDisk(0x00);
    WriteInput(d88test::BuildFile(chain));
    EXPECT_EQ(D88Info({"--cuts", kInput}).out,
              Lines({"disks.d88: d88cut stops at image 0, which it takes for disk 3, and cuts "
                     "nothing; no image after it holds disk 1."}));
    EXPECT_TRUE(Plan()["image"].is_null());
}

TEST_F(CutsTest, ImageAskedForIsTakenAsDisk1) {
    WriteInput(d88test::BuildFile(Chain321()));
    const auto first = d88test::SplitLines(D88Info({"--cuts", kInput, "0"}).out);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0],
              "disks.d88: image 0 taken as disk 1, as d88cut takes it with the disk number 1:");
    EXPECT_EQ(first.at(1), "  d88cut disks.d88 1");
    const Json plan0 = Plan({"0"});
    EXPECT_EQ(plan0["image"], 0);
    EXPECT_EQ(plan0["image_asked"], true);
    EXPECT_EQ(plan0["cut_from_this_file"], true);
    EXPECT_EQ(plan0["whole"], 0);

    const auto last = d88test::SplitLines(D88Info({"--cuts", kInput, "2"}).out);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last[0],
              "disks.d88: image 2 taken as disk 1, as d88cut takes it from a file of its own:");
    EXPECT_EQ(last.at(1), "  d88info --extract=2 DISK1.d88 disks.d88 && d88cut DISK1.d88 1");
    const Json plan2 = Plan({"2"});
    EXPECT_EQ(plan2["cut_from_this_file"], false);
    EXPECT_EQ(plan2["whole"], 13);
}

TEST_F(CutsTest, OtherRecordsOfTheRAreNamedOnlyFromTheTracksOwnWalk) {
    // Every record's sector count is 0, so every search ends at a track's first record, and the
    // walk of a track runs on into the tracks after it: their records are none of its own.
    Image disk = d88test::CleanDisk1();
    for (auto& [track, records] : disk.tracks) {
        for (d88test::Record& record : records) {
            record.sectorCount = 0;
        }
    }
    WriteInput(d88test::BuildImage(disk));
    const auto result = D88Info({"--cuts", kInput, "0"});
    EXPECT_EQ(result.exitStatus, 0);
    const d88test::ListedTable table(result.out, "FILE");
    EXPECT_EQ(table.Cell("DRIVER", "D88CUT GETS"),
              "not written: its first sector (track 142, sector C 71 H 0 R 1 N 1) is missing");
    EXPECT_EQ(result.out.find("only as"), std::string::npos) << result.out;
}

// ---- File names: shown escaped, and quoted for the shell in a command to run

struct CommandCase {
    const char* what;
    std::string name;  // the D88 file's
    std::string word;  // how the suggested command names it

    friend std::ostream& operator<<(std::ostream& os, const CommandCase& c) { return os << c.what; }
};

class SuggestedCommandTest : public CutsTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(SuggestedCommandTest, QuotesTheNameAndDoesWhatItSays) {
    const CommandCase& c = GetParam();
    WriteInput(d88test::BuildFile(Chain321()), c.name);
    const auto lines = d88test::SplitLines(D88Info({"--cuts", "--", c.name}).out);
    ASSERT_GE(lines.size(), 3u);
    const std::string command = "d88info --extract=2 DISK1.d88 " + c.word + " && d88cut DISK1.d88";
    EXPECT_EQ(lines[2], "  " + command);
#ifndef _WIN32
    // Pasted into a shell, the command cuts disk 1 and does nothing else.
    const std::string programs = fs::path(D88INFO_EXE).parent_path().string() + ":" +
                                 fs::path(D88CUT_EXE).parent_path().string();
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    options.environment = {"PATH=" + programs + ":/usr/bin:/bin"};
    const auto shell = d88test::RunChild("/bin/sh", {"sh", "-c", command}, options);
    EXPECT_EQ(shell.exitStatus, 0) << shell.err;
    EXPECT_EQ(Output("MUS10"), d88test::FlatSlice(51, 23, 201, 1113));
    EXPECT_FALSE(fs::exists(dir_ / "PWNED"));
#endif
}

// How the command names those files: quoted for the shell, on Windows for cmd.
#ifdef _WIN32
const char* const kCommandInTheName = "\"set; touch PWNED #.d88\"";
const char* const kQuoteAndDollar = "\"it's $HOME.d88\"";
#else
const char* const kCommandInTheName = "'set; touch PWNED #.d88'";
const char* const kQuoteAndDollar = "'it'\\''s $HOME.d88'";
#endif

INSTANTIATE_TEST_SUITE_P(
    Names, SuggestedCommandTest,
    testing::Values(CommandCase{"plain", "disks.d88", "disks.d88"},
                    CommandCase{"command in the name", "set; touch PWNED #.d88", kCommandInTheName},
                    CommandCase{"quote and dollar", "it's $HOME.d88", kQuoteAndDollar},
                    CommandCase{"leading dash", "-x.d88", "./-x.d88"}),
    d88test::CaseName<CommandCase>);

#ifndef _WIN32  // Windows file names hold no control characters
TEST_F(CutsTest, NamesWithControlBytesAreShownEscaped) {
    const std::string name = "disk\x1B[31m\n.d88";
    const std::string shown = "disk\\x1B[31m\\x0A.d88";
    WriteInput(d88test::BuildFile(Chain321()), name);
    const auto cuts = D88Info({"--cuts", name});
    EXPECT_EQ(cuts.out.find('\x1B'), std::string::npos);
    const auto lines = d88test::SplitLines(cuts.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(shown + ": d88cut stops at image 0", 0), 0u) << lines[0];
    // The command names the file itself, in bash's quoting of such bytes.
    EXPECT_EQ(lines[2],
              "  d88info --extract=2 DISK1.d88 $'disk\\x1B[31m\\x0A.d88' && d88cut "
              "DISK1.d88");
    EXPECT_EQ(Json::parse(D88Info({"--cuts", "--json", name}).out)["file"], shown);

    const std::string map = "map\x07.svg";
    const auto drawn = D88Info({"--map=" + map, name});
    EXPECT_EQ(drawn.exitStatus, 0) << drawn.err;
    EXPECT_EQ(drawn.out, Lines({"map\\x07.svg: the map of image 0 of " + shown}));
    const auto refused = D88Info({"--map=" + name, name});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, Lines({"d88info: " + shown + ": not written: that is the input file"}));
    WriteInput(Bytes(100, 0xE5), name);
    EXPECT_EQ(D88Info({"--map=out.svg", name}).err,
              Lines({"d88info: " + shown + ": holds no image to draw"}));
}
#endif

// ---- Command line

struct UsageCase {
    const char* what;
    std::vector<std::string> args;  // "FILE" stands for the input file
    std::string problem;            // the first line on standard error, after "d88info: "

    friend std::ostream& operator<<(std::ostream& os, const UsageCase& testCase) {
        return os << testCase.what;
    }
};

class ModeUsageTest : public ModesTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(ModeUsageTest, IsAUsageError) {
    WriteInput(d88test::BuildFile(Chain321()));
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "FILE" ? kInput : arg);
    }
    const auto result = D88Info(args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    const auto lines = d88test::SplitLines(result.err);
    ASSERT_GE(lines.size(), 6u) << result.err;
    EXPECT_EQ(lines[0], "d88info: " + GetParam().problem);
    EXPECT_EQ(lines[2], "       d88info --cuts [--json] FILE [IMAGE]");
    EXPECT_EQ(lines[3], "       d88info --map=OUT.svg FILE [IMAGE]");
    EXPECT_EQ(lines[4], "       d88info --extract=IMAGE OUT.d88 FILE");
    EXPECT_FALSE(fs::exists(dir_ / "OUT")) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ModeUsageTest,
    testing::Values(
        UsageCase{
            "cuts with tracks", {"--cuts", "--tracks", "FILE"}, "--tracks cannot go with --cuts"},
        UsageCase{"cuts with a value", {"--cuts=1", "FILE"}, "unknown option '--cuts=1'"},
        UsageCase{"cuts and map", {"--cuts", "--map=OUT", "FILE"}, "--map cannot go with --cuts"},
        UsageCase{"two extracts",
                  {"--extract=1", "--extract=2", "OUT", "FILE"},
                  "--extract cannot go with --extract"},
        UsageCase{"map without a name",
                  {"FILE", "--map"},
                  "--map needs the picture's file name: --map=OUT.svg"},
        UsageCase{"map with an empty name",
                  {"--map=", "FILE"},
                  "--map needs the picture's file name: --map=OUT.svg"},
        UsageCase{"map with json", {"--map=OUT", "--json", "FILE"}, "--json cannot go with --map"},
        UsageCase{"extract without an image",
                  {"--extract", "OUT", "FILE"},
                  "--extract needs an image number, 0 to 63: --extract=IMAGE"},
        UsageCase{"extract with a bad image",
                  {"--extract=x", "OUT", "FILE"},
                  "--extract needs an image number, 0 to 63: --extract=IMAGE"},
        UsageCase{"extract with one operand",
                  {"--extract=1", "FILE"},
                  "--extract needs OUT.d88 and FILE"},
        UsageCase{"extract with three operands",
                  {"--extract=1", "OUT", "FILE", "2"},
                  "too many arguments"},
        UsageCase{"extract of an image past the last",
                  {"--extract=3", "OUT", "FILE"},
                  "disks.d88 holds no image 3: it holds images 0 to 2"},
        UsageCase{"cuts of an image past the last",
                  {"--cuts", "FILE", "5"},
                  "disks.d88 holds no image 5: it holds images 0 to 2"},
        UsageCase{"map of a bad image",
                  {"--map=OUT", "FILE", "x"},
                  "IMAGE must be an image number, 0 to 63, not 'x'"}),
    d88test::CaseName<UsageCase>);

TEST_F(ModesTest, HelpNamesTheModes) {
    const auto help = D88Info({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* mode : {"--cuts", "--map=OUT.svg", "--extract=IMAGE"}) {
        EXPECT_NE(help.out.find(std::string("  ") + mode), std::string::npos) << mode;
    }
}

}  // namespace
