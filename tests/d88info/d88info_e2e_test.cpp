// The built d88info program, run as a child process: its listing, its JSON, its notes on
// damaged files, its bounds on hostile ones, its inputs and outputs, and its command line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/crafted_files.h"
#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/listed_table.h"
#include "tests/support/scratch.h"
#include "tests/support/worst_case.h"

namespace {

using d88test::BuildFile;
using d88test::BuildImage;
using d88test::Bytes;
using d88test::Image;
using d88test::ListedTable;
using d88test::Record;
using d88test::ScratchDir;
using Json = nlohmann::json;

const char* const kProgram = D88INFO_EXE;
constexpr const char* kInput = "disks.d88";
constexpr std::size_t kHeaderSize = 688;

using d88test::Line;
using d88test::Lines;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How many lines of `text` start with `prefix`.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        count += text.compare(at, prefix.size(), prefix) == 0 ? 1 : 0;
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

// A JSON document parsed back, strictly (valid UTF-8 included); discarded when it is not one.
Json ParseJson(const std::string& text) {
    return Json::parse(text, nullptr, false);
}

// "テスト" in Shift_JIS and in UTF-8.
const std::string kTestSjis = "\x83\x65\x83\x58\x83\x67";
const std::string kTestUtf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";

class D88InfoTest : public testing::Test {
  protected:
    // Runs d88info with `args` before and after the input file's name.
    d88test::ChildResult Run(const Bytes& file, const std::vector<std::string>& before,
                             const std::vector<std::string>& after = {}) {
        EXPECT_TRUE(d88test::WriteFile((dir_ / kInput).string(), file));
        std::vector<std::string> argv = {"d88info"};
        argv.insert(argv.end(), before.begin(), before.end());
        argv.push_back(kInput);
        argv.insert(argv.end(), after.begin(), after.end());
        return RunArgs(argv);
    }

    d88test::ChildResult RunArgs(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environment = {}) {
        d88test::ChildOptions options;
        options.workDir = dir_.path();
        options.environment = environment;
        d88test::ChildResult result = d88test::RunChild(kProgram, argv, options);
        EXPECT_TRUE(result.started) << kProgram;
        result.out = d88test::UnwrappedNotes(result.out);
        return result;
    }

    // Runs the shell command `script` in the scratch folder, with d88info as $0.
    d88test::ChildResult RunShell(const std::string& script) {
        d88test::ChildOptions options;
        options.workDir = dir_.path();
        d88test::ChildResult result =
            d88test::RunChild("/bin/sh", {"sh", "-c", script, kProgram}, options);
        EXPECT_TRUE(result.started);
        return result;
    }

    // The JSON document that `--json` prints for `file`, parsed back.
    Json JsonOf(const Bytes& file, const std::vector<std::string>& options = {}) {
        std::vector<std::string> before = {"--json"};
        before.insert(before.end(), options.begin(), options.end());
        const auto result = Run(file, before);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        const Json json = ParseJson(result.out);
        EXPECT_FALSE(json.is_discarded()) << result.out;
        return json;
    }

    ScratchDir dir_;
};

// Three images: disk 3 by its signature, an unnamed one with nothing on it, and disk 1 with a
// Japanese name.
std::vector<Image> ThreeImages() {
    Image disk3 = d88test::IdentificationOnlyDisk(d88test::kDisk3Signature);
    disk3.name = "GAME DISK C";
    disk3.mediaType = 0x00;
    Image blank;
    blank.mediaType = 0x30;
    Image disk1 = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    disk1.name = kTestSjis + "\x81";  // a lead byte without its second byte
    disk1.mediaType = 0x10;
    disk1.writeProtect = 0x10;
    return {disk3, blank, disk1};
}

std::int64_t ImageSize(const Image& image) {
    return static_cast<std::int64_t>(BuildImage(image).size());
}

// ---- The listing

TEST_F(D88InfoTest, ListsTheSampleDisk) {
    const auto result =
        Run(BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature, "D88CUT SAMPLE")), {});
    EXPECT_EQ(
        result.out,
        Lines({"disks.d88: 1089776 bytes, 1 image",
               "IMAGE  OFFSET IN FILE  MEDIA     PROTECTED  DISK SIZE  TRACKS  SIGNATURE  D88CUT  "
               "NAME",
               "    0               0  0x20 2HD  no           1089776     154  0xBD       disk 1  "
               "\"D88CUT SAMPLE\"",
               "d88cut takes image 0 as disk 1."}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(D88InfoTest, ListsEveryImageOfAFileWithItsOffset) {
    const std::vector<Image> images = ThreeImages();
    const auto result = Run(BuildFile(images), {});
    EXPECT_EQ(result.exitStatus, 0);
    const std::string size0 = std::to_string(ImageSize(images[0]));
    const std::string size1 = std::to_string(ImageSize(images[1]));
    EXPECT_EQ(
        result.out.rfind(
            Line("disks.d88: " + std::to_string(BuildFile(images).size()) + " bytes, 3 images"), 0),
        0u)
        << result.out;
    const ListedTable table(result.out, "IMAGE");
    EXPECT_EQ(table.Titles(),
              (std::vector<std::string>{"IMAGE", "OFFSET IN FILE", "MEDIA", "PROTECTED",
                                        "DISK SIZE", "TRACKS", "SIGNATURE", "D88CUT", "NAME"}));
    EXPECT_EQ(table.Row("0"), (std::vector<std::string>{"0", "0", "0x00 2D", "no", size0, "1",
                                                        "0x01", "disk 3", "\"GAME DISK C\""}));
    EXPECT_EQ(table.Row("1"), (std::vector<std::string>{"1", size0, "0x30 1D", "no", size1, "0",
                                                        "-", "not recognised", "\"\""}));
    EXPECT_EQ(table.Row("2"),
              (std::vector<std::string>{
                  "2", std::to_string(ImageSize(images[0]) + ImageSize(images[1])), "0x10 2DD",
                  "yes", std::to_string(ImageSize(images[2])), "1", "0xBD", "disk 1",
                  d88test::AsRedirected("\"" + kTestUtf8 + "\\x81\"")}));
    EXPECT_TRUE(
        Holds(result.out, Lines({"note: image 1: track 1 is absent: no identification sector",
                                 "d88cut takes image 0 as disk 3."})))
        << result.out;
}

TEST_F(D88InfoTest, NamesKeepTheirBlanks) {
    Image padded = d88test::IdentificationOnlyDisk(0x00);
    padded.name = " DISK   ";
    Image blank = padded;
    blank.name = "    ";
    const auto result = Run(BuildFile({padded, blank}), {});
    EXPECT_TRUE(Holds(result.out, "  \" DISK   \"" + std::string(d88test::kConsoleLineEnd)))
        << result.out;
    EXPECT_TRUE(Holds(result.out, "  \"    \"" + std::string(d88test::kConsoleLineEnd)))
        << result.out;
}

TEST_F(D88InfoTest, WriteProtectFlagIsShown) {
    Image image = d88test::IdentificationOnlyDisk(0x00);
    const std::pair<std::uint8_t, const char*> flags[] = {
        {0x00, " no "}, {0x10, " yes "}, {0x01, " yes (0x01) "}};
    for (const auto& [flag, shown] : flags) {
        SCOPED_TRACE(shown);
        image.writeProtect = flag;
        EXPECT_TRUE(Holds(Run(BuildImage(image), {}).out, shown));
        const Json json = JsonOf(BuildImage(image));
        EXPECT_EQ(json["images"][0]["write_protect"], flag);
        EXPECT_EQ(json["images"][0]["write_protected"], flag != 0);
    }
}

TEST_F(D88InfoTest, AbsentTrack1IsNotedAndNothingIsRecognised) {
    Image image = d88test::FormattedDisk(d88test::kDisk1Signature);
    image.tracks.erase(1);
    const auto result = Run(BuildImage(image), {});
    EXPECT_TRUE(
        Holds(result.out, Line("note: image 0: track 1 is absent: no identification sector")))
        << result.out;
    const ListedTable table(result.out, "IMAGE");
    EXPECT_EQ(table.Cell("0", "TRACKS"), "153");
    EXPECT_EQ(table.Cell("0", "SIGNATURE"), "-");
    EXPECT_EQ(table.Cell("0", "D88CUT"), "not recognised");
    EXPECT_TRUE(Holds(result.out, Line("d88cut recognises no image.")));
    EXPECT_EQ(result.exitStatus, 0);
}

// ---- Damaged files: described as far as they can be read, with what is wrong

struct DamageCase {
    const char* what;
    Bytes file;
    std::vector<std::string> options;
    std::vector<std::string> notes;  // lines the listing must hold

    friend std::ostream& operator<<(std::ostream& os, const DamageCase& testCase) {
        return os << testCase.what;
    }
};

Bytes TruncatedSecondHeader() {
    Bytes bytes = BuildFile({d88test::IdentificationOnlyDisk(0x00), Image{}});
    bytes.resize(960 + 100);
    return bytes;
}

Bytes WithDiskSize(std::int32_t diskSize) {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk2Signature);
    image.diskSize = diskSize;
    return BuildImage(image);
}

Bytes TrackOutsideTheImage() {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk2Signature);
    image.trackOffsets[5] = 5000;
    image.trackOffsets[7] = -1;
    return BuildImage(image);
}

Bytes TracksAtTheEndOfTheImage() {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk2Signature);
    for (int track = 154; track < 164; ++track) {
        image.trackOffsets[track] = static_cast<std::int32_t>(BuildImage(image).size());
    }
    return BuildFile({image, d88test::IdentificationOnlyDisk(0x00)});
}

Bytes ShortIdentificationSector(std::size_t length) {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    d88test::ShortenSector(image, 1, 1, length);
    return BuildImage(image);
}

Bytes WrongIdentificationSector() {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    d88test::SectorOf(image, 1, 1).r = 2;
    return BuildImage(image);
}

Bytes CutInsideATrack() {
    Bytes bytes = BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
    bytes.resize(kHeaderSize + 2 * 26 * (16 + 256) + 5 * (16 + 256) + 20);
    return bytes;
}

Bytes CutInsideAFirstRecordHeader() {
    Bytes bytes = BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
    bytes.resize(kHeaderSize + 3 * 26 * (16 + 256) + 10);
    return bytes;
}

// Each "notes" array of `holder` has its "note_codes": a code of lower-case words for each note.
void ExpectNoteCodes(const Json& holder) {
    ASSERT_TRUE(holder.contains("note_codes")) << holder.dump();
    const Json& codes = holder["note_codes"];
    ASSERT_EQ(codes.size(), holder["notes"].size()) << holder.dump();
    for (const Json& code : codes) {
        const std::string text = code.get<std::string>();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
                  std::string::npos)
            << text;
    }
}

// The notes of a JSON document in the listing's words: "file: ...", "image 0: ...", and with the
// tracks listed, "image 0: track 2: ...". Each array of them has its codes.
std::vector<std::string> NotesOf(const Json& json) {
    std::vector<std::string> notes;
    ExpectNoteCodes(json);
    for (const Json& image : json["images"]) {
        ExpectNoteCodes(image);
        for (const Json& track : image.value("tracks", Json::array())) {
            ExpectNoteCodes(track);
        }
    }
    for (const Json& note : json["notes"]) {
        notes.push_back("file: " + note.get<std::string>());
    }
    for (const Json& image : json["images"]) {
        const std::string where = "image " + image["index"].dump() + ": ";
        for (const Json& note : image["notes"]) {
            notes.push_back(where + note.get<std::string>());
        }
        for (const Json& track : image.value("tracks", Json::array())) {
            for (const Json& note : track["notes"]) {
                notes.push_back(where + "track " + track["track"].dump() + ": " +
                                note.get<std::string>());
            }
        }
    }
    return notes;
}

class DamageTest : public D88InfoTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, IsDescribedWithWhatIsWrong) {
    const DamageCase& c = GetParam();
    const auto result = Run(c.file, c.options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        LinesStartingWith(result.out, "disks.d88: " + std::to_string(c.file.size()) + " bytes, "),
        1)
        << result.out;
    for (const std::string& note : c.notes) {
        EXPECT_TRUE(Holds(result.out, Line("note: " + note))) << "missing: " << note << "\n"
                                                              << result.out;
    }
    // The JSON document says the same.
    const Json json = JsonOf(c.file, c.options);
    EXPECT_EQ(json["file_size"], c.file.size());
    const std::vector<std::string> jsonNotes = NotesOf(json);
    for (const std::string& note : c.notes) {
        EXPECT_NE(std::find(jsonNotes.begin(), jsonNotes.end(), note), jsonNotes.end())
            << "missing in the JSON document: " << note;
    }
}

TEST_F(D88InfoTest, NotesWrapWithinEightyColumns) {
    Image image = d88test::FormattedDisk(d88test::kDisk1Signature);
    image.tracks[3][4].status = 0xB0;
    image.tracks[10].push_back(Record{});  // a foreign record of another length
    image.tracks[10].back().n = 0xFF;
    EXPECT_TRUE(d88test::WriteFile((dir_ / kInput).string(), BuildImage(image)));
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    options.environment = {"LANGUAGE=en"};
    const auto result = d88test::RunChild(kProgram, {"d88info", "--tracks", kInput}, options);
    int continued = 0;
    bool inNote = false;
    for (const std::string& line : d88test::SplitLines(result.out)) {
        const bool continues = inNote && line.rfind("  ", 0) == 0;
        inNote = line.rfind("note: ", 0) == 0 || continues;
        if (inNote) {
            EXPECT_LE(line.size(), 80u) << line;
            continued += continues ? 1 : 0;
        }
    }
    EXPECT_GT(continued, 0) << result.out;
}

TEST_F(D88InfoTest, NotesOfOneKindHaveOneCodeWhateverTheirWords) {
    const Json json = JsonOf(TrackOutsideTheImage());
    EXPECT_EQ(json["images"][0]["note_codes"], Json::array({"track_table_outside_image"}));
    Image image = d88test::FormattedDisk(d88test::kDisk1Signature);
    image.tracks[3][4].status = 0xB0;
    image.tracks[9][0].status = 0xA0;
    const Json errors = JsonOf(BuildImage(image));
    EXPECT_EQ(errors["images"][0]["note_codes"], Json::array({"error_status", "error_status"}));
    const Json listed = JsonOf(BuildImage(image), {"--tracks"});
    EXPECT_EQ(listed["images"][0]["note_codes"], Json::array());
    EXPECT_EQ(listed["images"][0]["tracks"][3]["note_codes"], Json::array({"error_status"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamageTest,
    testing::Values(
        DamageCase{"second header cut short",
                   TruncatedSecondHeader(),
                   {},
                   {"file: 100 bytes at offset 960 are too few for an image header (688 bytes); "
                    "they are ignored"}},
        DamageCase{"negative disk size",
                   WithDiskSize(-5),
                   {},
                   {"image 0: disk size is negative",
                    "file: the disk sizes lead to offset -5, before the start of the file"}},
        DamageCase{"disk size smaller than the header",
                   WithDiskSize(100),
                   {},
                   {"image 0: disk size is smaller than the 688-byte header"}},
        DamageCase{"disk size past the end of the file",
                   WithDiskSize(5000),
                   {},
                   {"image 0: the file ends 4040 bytes before the end that the disk size gives"}},
        DamageCase{"track table pointing outside the image",
                   TrackOutsideTheImage(),
                   {},
                   {"image 0: tracks 5 and 7: the track table points outside the image; taken as "
                    "absent"}},
        DamageCase{"tracks at the very end of the image",
                   TracksAtTheEndOfTheImage(),
                   {},
                   {"image 0: tracks 154 to 163: the track table points at the very end of the "
                    "image; taken as present, as d88cut takes it, with whatever follows as its "
                    "records"}},
        DamageCase{"identification sector without the signature byte",
                   ShortIdentificationSector(10),
                   {},
                   {"image 0: the identification sector holds only 10 bytes: no signature byte"}},
        DamageCase{"short identification sector",
                   ShortIdentificationSector(100),
                   {},
                   {"image 0: the identification sector holds only 100 of 256 bytes"}},
        DamageCase{"no identification sector on track 1",
                   WrongIdentificationSector(),
                   {},
                   {"image 0: track 1 has no sector C 0 H 1 R 1 N 1 (the identification sector)"}},
        DamageCase{"file ending inside a track",
                   CutInsideATrack(),
                   {"--tracks"},
                   {"image 0: the file ends 1073564 bytes before the end that the disk size "
                    "gives: 151 of its 154 tracks are cut off",
                    "image 0: tracks 3 to 153: the track starts past the end of the file",
                    "image 0: track 2: the file ends after 6 records, before the track does",
                    "image 0: track 3: no record header can be read: the file ends first"}},
        DamageCase{"file ending inside a track's first record header",
                   CutInsideAFirstRecordHeader(),
                   {},
                   {"image 0: track 3: the file ends inside the track's first record header",
                    "image 0: tracks 4 to 153: the track starts past the end of the file"}},
        DamageCase{"less than a header", Bytes(687, 0xE5), {}, {}}),
    d88test::CaseName<DamageCase>);

TEST_F(D88InfoTest, TheSignatureCountsOnlyWhenItsByteArrived) {
    // Byte 16 is the 17th: a sector of 16 bytes has no signature, whatever the buffer holds there.
    for (const auto& [length, signature, disk] :
         {std::make_tuple(16, "-", "not recognised"), std::make_tuple(17, "0xBD", "disk 1")}) {
        SCOPED_TRACE(length);
        const auto result = Run(ShortIdentificationSector(static_cast<std::size_t>(length)), {});
        const ListedTable table(result.out, "IMAGE");
        EXPECT_EQ(table.Cell("0", "SIGNATURE"), signature);
        EXPECT_EQ(table.Cell("0", "D88CUT"), disk);
    }
}

TEST_F(D88InfoTest, TracksCountOnlyThoseThatStartInTheFile) {
    const Bytes file = CutInsideATrack();
    const ListedTable table(Run(file, {}).out, "IMAGE");
    EXPECT_EQ(table.Cell("0", "DISK SIZE"), "1089776");
    EXPECT_EQ(table.Cell("0", "TRACKS"), "3");
    const Json image = JsonOf(file)["images"][0];
    EXPECT_EQ(image["tracks_present"], 3);
    EXPECT_EQ(image["tracks_cut_off"], 151);
}

// ---- Files that are no D88 file, and chains that go round

TEST_F(D88InfoTest, SaysFirstWhenTheFileIsNoD88File) {
    const Bytes text = d88test::TextFile();
    const auto result = Run(text, {});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.rfind("disks.d88: does not look like a D88 file: the disk size in its "
                               "first header, ",
                               0),
              0u)
        << result.out;
    const std::string firstLine = result.out.substr(0, result.out.find(d88test::kConsoleLineEnd));
    EXPECT_TRUE(Holds(firstLine,
                      "is more than any floppy disk holds; its track table points past the end "
                      "of the file"))
        << firstLine;
    EXPECT_EQ(LinesStartingWith(result.out,
                                "disks.d88: " + std::to_string(text.size()) + " bytes, 1 image"),
              1);
    const Json json = JsonOf(text);
    EXPECT_EQ(json["looks_like_d88"], false);
    EXPECT_EQ(firstLine, "disks.d88: does not look like a D88 file: " +
                             json["not_d88_reason"].get<std::string>());

    EXPECT_EQ(Run(Bytes(100, 0), {})
                  .out.rfind(
                      Line("disks.d88: does not look like a D88 file: it is shorter than one image "
                           "header (688 bytes)"),
                      0),
              0u);
}

TEST_F(D88InfoTest, DamagedD88FilesStillLookLikeD88Files) {
    Bytes headerOnly = BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
    headerOnly.resize(kHeaderSize);
    for (const Bytes& file : {CutInsideATrack(), headerOnly, WithDiskSize(5000), WithDiskSize(0)}) {
        const auto result = Run(file, {});
        EXPECT_FALSE(Holds(result.out, "does not look like")) << result.out;
        EXPECT_EQ(JsonOf(file)["not_d88_reason"], nullptr);
    }
}

TEST_F(D88InfoTest, ChainThatStaysInPlaceIsOneRowAndOneNote) {
    const auto result = Run(WithDiskSize(0), {"--tracks"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(Holds(result.out, Line("disks.d88: 960 bytes, 1 image"))) << result.out;
    EXPECT_EQ(LinesStartingWith(result.out, "    0  "), 1) << result.out;
    EXPECT_EQ(LinesStartingWith(result.out, "    1  "), 0) << result.out;
    EXPECT_EQ(LinesStartingWith(result.out, "note: "), 1) << result.out;
    EXPECT_TRUE(Holds(result.out,
                      Line("note: image 0: disk size is 0: no track lies inside the image, so it "
                           "has no identification sector, and the next image is read from the "
                           "same offset: the chain stays here")))
        << result.out;
}

TEST_F(D88InfoTest, ChainThatComesBackEndsThere) {
    const Bytes file = d88test::ChainBackFile();
    const auto result = Run(file, {});
    EXPECT_TRUE(
        Holds(result.out, Line("disks.d88: " + std::to_string(file.size()) + " bytes, 2 images")))
        << result.out;
    EXPECT_EQ(LinesStartingWith(result.out, "note: file: "), 1) << result.out;
    EXPECT_TRUE(
        Holds(result.out, Line("note: file: the disk sizes lead back to offset 0, where image 0 "
                               "starts: the chain goes round from there, and d88cut reads the same "
                               "images again, up to 64 in all")))
        << result.out;
    EXPECT_EQ(JsonOf(file)["images"].size(), 2u);
}

TEST_F(D88InfoTest, MoreThan64ImagesSayHowManyOnTheFirstLine) {
    const std::vector<Image> images(65, d88test::IdentificationOnlyDisk(0x42));
    const Bytes file = BuildFile(images);
    const auto result = Run(file, {});
    EXPECT_EQ(result.out.rfind(Line("disks.d88: " + std::to_string(file.size()) +
                                    " bytes, 64 of at least 65 images"),
                               0),
              0u)
        << result.out.substr(0, 200);
    EXPECT_TRUE(Holds(result.out, Line("note: file: only the first 64 images are read; another "
                                       "header follows at offset 61440")));
    const Json json = JsonOf(file);
    EXPECT_EQ(json["images"].size(), 64u);
    EXPECT_EQ(json["more_than_64_images"], true);

    const std::vector<Image> exactly64(64, d88test::IdentificationOnlyDisk(0x42));
    EXPECT_TRUE(Holds(Run(BuildFile(exactly64), {}).out, " bytes, 64 images"));
}

// ---- Bounded work and output on files crafted to make the listing run away

struct HostileCase {
    const char* what;
    Bytes file;

    friend std::ostream& operator<<(std::ostream& os, const HostileCase& testCase) {
        return os << testCase.what;
    }
};

class HostileTest : public D88InfoTest, public testing::WithParamInterface<HostileCase> {};

// A few MiB at the most, whatever the mode.
constexpr std::size_t kOutputBound = std::size_t{4} * 1024 * 1024;

TEST_P(HostileTest, EveryModeEndsWithBoundedOutput) {
    const Bytes& file = GetParam().file;
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {}, {"--json"}, {"--tracks"}, {"--tracks", "--json"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        const auto result = Run(file, options);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_LT(result.out.size(), kOutputBound);
        if (!options.empty() && options.back() == "--json") {
            EXPECT_FALSE(ParseJson(result.out).is_discarded());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileTest,
    testing::Values(HostileCase{"one run from one start",
                                d88test::OneRunFile(d88test::RunStarts::kSame)},
                    HostileCase{"one run from staggered starts",
                                d88test::OneRunFile(d88test::RunStarts::kStaggered)},
                    HostileCase{"chain back to the start", d88test::ChainBackFile()},
                    HostileCase{"the costliest identification", d88test::WorstCaseFile(2 << 20)}),
    d88test::CaseName<HostileCase>);

TEST_F(D88InfoTest, TracksThatShareTheirRecordsAreListedOnce) {
    const auto same = Run(d88test::OneRunFile(d88test::RunStarts::kSame), {"--tracks"});
    const ListedTable sameTracks(same.out, "TRACK");
    EXPECT_EQ(sameTracks.Row("0").at(2), "8194");
    EXPECT_EQ(sameTracks.Row("0").at(4).rfind(
                  "C 0 H 0 R 0 N 1 [0 bytes]  C 0 H 0 R 1 N 1 [0 bytes]  ", 0),
              0u)
        << same.out.substr(0, 2000);
    EXPECT_EQ(sameTracks.Row("163"),
              (std::vector<std::string>{"163", "688", "8194", "-", "the same records as track 0"}));
    EXPECT_TRUE(Holds(same.out, Line("note: image 0: track 0: only the first 8194 records were "
                                     "read: d88info reads at most 8194 record headers in all "
                                     "for a file of this size")));

    const auto staggered = Run(d88test::OneRunFile(d88test::RunStarts::kStaggered), {"--tracks"});
    EXPECT_EQ(ListedTable(staggered.out, "TRACK").Row("5"),
              (std::vector<std::string>{"5", "768", "-", "-",
                                        "the records of track 0 from the 6th on, and on past the "
                                        "last one listed there"}))
        << staggered.out.substr(0, 2000);

    // A track whose walk stays inside an earlier one is told exactly: here every track of a
    // disk runs on into the next, for a record count of 0 in track 0.
    Image image = d88test::FormattedDisk(d88test::kDisk1Signature);
    d88test::SectorOf(image, 0, 26).sectorCount = 0;
    const auto runOn = Run(BuildImage(image), {"--tracks"});
    EXPECT_EQ(
        ListedTable(runOn.out, "TRACK").Row("1"),
        (std::vector<std::string>{"1", "7760", "26", "-", "the 27th to 52nd records of track 0"}))
        << runOn.out.substr(0, 3000);
    const Json json = JsonOf(BuildImage(image), {"--tracks"});
    const Json& track1 = json["images"][0]["tracks"][1];
    EXPECT_EQ(track1["sectors"], 26);
    EXPECT_EQ(track1["records"], nullptr);
    EXPECT_EQ(track1["records_of"],
              Json::parse(R"({"image": 0, "track": 0, "record": 26, "count": 26})"));
}

// ---- What the dump recorded of each sector

// Disk 1 whose track 140 holds sector 3 with a data CRC error, sector 5 as deleted data, and
// one single-density sector.
Image DiskWithRecordedErrors() {
    return d88test::With([](Image& image) {
        d88test::SectorOf(image, 140, 3).status = 0xB0;
        d88test::SectorOf(image, 140, 5).deleted = 0x10;
        d88test::SectorOf(image, 140, 5).status = 0x10;
        d88test::SectorOf(image, 140, 7).density = 0x40;
        d88test::SectorOf(image, 140, 8).status = 0x35;
    });
}

TEST_F(D88InfoTest, ErrorStatusesAreNotedAndMarked) {
    const Bytes file = BuildImage(DiskWithRecordedErrors());
    const std::string crcNote =
        "note: image 0: track 140: sector C 70 H 0 R 3 N 1 was recorded with status 0xB0 (data "
        "CRC error)";
    const std::string unknownNote =
        "note: image 0: track 140: sector C 70 H 0 R 8 N 1 was recorded with status 0x35 "
        "(unknown result code)";
    const auto plain = Run(file, {});
    EXPECT_TRUE(Holds(plain.out, Lines({crcNote, unknownNote, "d88cut takes image 0 as disk 1."})))
        << plain.out;
    EXPECT_EQ(LinesStartingWith(plain.out, "note: "), 2) << plain.out;

    const auto tracks = Run(file, {"--tracks"});
    const ListedTable table(tracks.out, "TRACK");
    const std::vector<std::string> track140 = table.Row("140");
    ASSERT_EQ(track140.size(), 5u) << tracks.out.substr(0, 3000);
    EXPECT_EQ(track140[2], "26");
    EXPECT_EQ(track140[3], "mixed");
    EXPECT_EQ(track140[4].rfind("C 70 H 0 R 1 N 1  C 70 H 0 R 2 N 1  C 70 H 0 R 3 N 1 [status 0xB0 "
                                "(data CRC error)]  C 70 H 0 R 4 N 1  C 70 H 0 R 5 N 1 [deleted "
                                "data]  C 70 H 0 R 6 N 1  C 70 H 0 R 7 N 1 [single]  C 70 H 0 R 8 "
                                "N 1 [status 0x35 (unknown result code)]  C 70 H 0 R 9 N 1  ",
                                0),
              0u)
        << track140[4];
    EXPECT_TRUE(Holds(tracks.out, Lines({crcNote, unknownNote})));
    EXPECT_EQ(table.Row("141"), (std::vector<std::string>{"141", "997840", "26", "double",
                                                          "C 70 H 1 R 1-26 N 1, 256 bytes"}));

    const Json plainJson = JsonOf(file);
    EXPECT_EQ(plainJson["images"][0]["notes"],
              Json::array({crcNote.substr(std::string("note: image 0: ").size()),
                           unknownNote.substr(std::string("note: image 0: ").size())}));
    const Json json = JsonOf(file, {"--tracks"});
    const Json& track = json["images"][0]["tracks"][140];
    ASSERT_EQ(track["track"], 140);
    const Json& crc = track["records"][2];
    EXPECT_EQ(crc["status"], 0xB0);
    EXPECT_EQ(crc["status_name"], "data CRC error");
    EXPECT_EQ(crc["error_status"], true);
    const Json& deleted = track["records"][4];
    EXPECT_EQ(deleted["deleted"], 0x10);
    EXPECT_EQ(deleted["deleted_data"], true);
    EXPECT_EQ(deleted["status_name"], "normal end, deleted data");
    EXPECT_EQ(deleted["error_status"], false);
    EXPECT_EQ(track["records"][6]["density"], 0x40);
    EXPECT_EQ(track["records"][6]["density_name"], "single");
    EXPECT_EQ(track["records"][7]["status_name"], nullptr);
    EXPECT_EQ(track["records"][0]["density_name"], "double");
    EXPECT_EQ(track["notes"].size(), 2u);
}

// ---- Tracks

TEST_F(D88InfoTest, TracksListTheSectorIdsInStoredOrderAndMarkOddLengths) {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    Record odd;
    odd.c = 0x12;
    odd.h = 0;
    odd.r = 0xF3;
    odd.n = 2;  // 512 bytes by its size code
    odd.data = Bytes(300, 0x11);
    Record plain = odd;
    plain.r = 1;
    plain.data = Bytes(512, 0x22);
    image.tracks[36] = {odd, plain};
    const Bytes file = BuildFile({image, image});

    const auto result = Run(file, {"--tracks"}, {"1"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const std::string tracks = Lines(
        {"tracks of image 1: 2; sector IDs in stored order, those of a regular track as",
         "one range; in brackets: a data length other than the size code gives, a density",
         "unlike that of most of the track, a deleted-data mark, an error status, a header",
         "that looks damaged", "TRACK  OFFSET IN IMAGE  SECTORS  DENSITY  SECTOR IDS",
         "    1              688        1  double   C 0 H 1 R 1 N 1, 256 bytes",
         "   36              960        2  double   C 18 H 0 R 243 N 2 [300 bytes]  C 18 H 0 R 1 N "
         "2"});
    EXPECT_TRUE(Holds(result.out, Line("") + tracks)) << result.out;
    EXPECT_FALSE(Holds(result.out, "tracks of image 0")) << result.out;

    const auto all = Run(file, {"--tracks"});
    EXPECT_TRUE(Holds(all.out, "tracks of image 0")) << all.out;
    EXPECT_TRUE(Holds(all.out, tracks)) << all.out;
}

// ---- JSON

TEST_F(D88InfoTest, JsonHoldsTheListingsFacts) {
    std::vector<Image> images = ThreeImages();
    images[2].tracks[4] = {d88test::FormattedTrack(4)[0]};
    d88test::SectorOf(images[2], 4, 1).dataLength = 100;
    d88test::ShortenSector(images[2], 4, 1, 100);
    const Json json = JsonOf(BuildFile(images), {"--tracks"});

    EXPECT_EQ(json["file"], kInput);
    EXPECT_EQ(json["file_hex"], "6469736B732E643838");
    EXPECT_EQ(json["looks_like_d88"], true);
    EXPECT_EQ(json["d88cut_image"], 0);
    const Json& list = json["images"];
    ASSERT_EQ(list.size(), 3u);
    const int offsets[] = {0, 960, 1648};
    const Json signatures[] = {0x01, nullptr, 0xBD};
    const Json disks[] = {3, nullptr, 1};
    const int media[] = {0x00, 0x30, 0x10};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Json& image = list[i];
        EXPECT_EQ(image["index"], i);
        EXPECT_EQ(image["offset"], offsets[i]);
        EXPECT_EQ(image["media_type"], media[i]);
        EXPECT_EQ(image["signature"], signatures[i]);
        EXPECT_EQ(image["disk"], disks[i]);
        EXPECT_TRUE(image.contains("tracks"));
    }
    EXPECT_EQ(list[0]["name"], "GAME DISK C");
    EXPECT_EQ(list[0]["media"], "2D");
    EXPECT_EQ(list[1]["media"], "1D");
    EXPECT_EQ(list[1]["name"], "");
    EXPECT_EQ(list[1]["notes"][0], "track 1 is absent: no identification sector");
    EXPECT_EQ(list[1]["tracks"].size(), 0u);
    EXPECT_EQ(list[2]["name"], kTestUtf8 + "\\x81");
    EXPECT_EQ(list[2]["name_hex"],
              "836583588367"
              "81");
    EXPECT_EQ(list[2]["write_protected"], true);
    EXPECT_EQ(list[2]["disk_size"], 960 + 16 + 100);

    const Json& tracks = list[2]["tracks"];
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["track"], 1);
    EXPECT_EQ(tracks[0]["offset"], 688);
    EXPECT_EQ(tracks[0]["records_of"], nullptr);
    EXPECT_EQ(tracks[1]["track"], 4);
    EXPECT_EQ(tracks[1]["sectors"], 1);
    EXPECT_EQ(tracks[1]["records"][0],
              Json::parse(R"({"c": 2, "h": 0, "r": 1, "n": 1, "sector_count": 1,
                              "data_length": 100, "length_matches_size_code": false,
                              "density": 0, "density_name": "double", "deleted": 0,
                              "deleted_data": false, "status": 0, "status_name": "normal end",
                              "error_status": false, "looks_damaged": false})"));
    EXPECT_EQ(tracks[0]["records"][0]["length_matches_size_code"], true);
}

TEST_F(D88InfoTest, JsonEscapesNamesAndLeavesTracksOutUnlessAsked) {
    Image image = d88test::IdentificationOnlyDisk(0x00);
    image.name = "A\"B\\C\x01\xF0\x40";
    const Json json = JsonOf(BuildImage(image));
    const Json& only = json["images"][0];
    // As the listing shows it between its quotes: a quote and a backslash escaped.
    EXPECT_EQ(only["name"], "A\\\"B\\\\C\\x01\\xF0@");
    EXPECT_EQ(only["name_hex"], "4122425C4301F040");
    // The listing's name between double quotes reads one way only.
    const std::string listing = Run(BuildImage(image), {}).out;
    EXPECT_NE(listing.find("  \"A\\\"B\\\\C\\x01\\xF0@\"" + std::string(d88test::kConsoleLineEnd)),
              std::string::npos)
        << listing;
    EXPECT_FALSE(only.contains("tracks"));
    EXPECT_EQ(json["d88cut_image"], nullptr);
    EXPECT_EQ(json["notes"].size(), 0u);
}

// ---- File names are data

#ifndef _WIN32  // Windows file names are UTF-16: no name holds these bytes
TEST_F(D88InfoTest, FileNamesThatAreNotUtf8OrHoldControlsAreEscaped) {
    const struct {
        std::string name;
        std::string shown;
        std::string hex;
    } names[] = {
        {"caf\xE9.d88", "caf\\xE9.d88", "636166E92E643838"},
        {"\x83\x65\x83\x58.d88", "\\x83e\\x83X.d88", "836583582E643838"},
        {"a\x1B[31mb.d88", "a\\x1B[31mb.d88", "611B5B33316D622E643838"},
    };
    const Bytes file = BuildImage(d88test::IdentificationOnlyDisk(0x00));
    for (const auto& name : names) {
        SCOPED_TRACE(name.shown);
        ASSERT_TRUE(d88test::WriteFile((dir_ / name.name).string(), file));
        const auto listing = RunArgs({"d88info", name.name});
        EXPECT_EQ(listing.out.rfind(name.shown + ": " + std::to_string(file.size()) + " bytes", 0),
                  0u)
            << listing.out;
        const auto json = RunArgs({"d88info", "--json", name.name});
        const Json document = ParseJson(json.out);
        ASSERT_FALSE(document.is_discarded()) << json.out;
        EXPECT_EQ(document["file"], name.shown);
        EXPECT_EQ(document["file_hex"], name.hex);
        const auto missing = RunArgs({"d88info", "--tracks", name.name, "7"});
        EXPECT_EQ(missing.err.rfind("d88info: " + name.shown + " holds no image 7", 0), 0u)
            << missing.err;
    }
    const auto unopened = RunArgs({"d88info", "no\x1B]0;x\x07.d88"});
    EXPECT_EQ(unopened.err,
              Line("d88info: no\\x1B]0;x\\x07.d88: cannot be opened: No such file or directory"));
    const auto option = RunArgs({"d88info", "--\x1B[2J"});
    EXPECT_TRUE(Holds(option.err, "unknown option '--\\x1B[2J'")) << option.err;
}
#endif

// ---- Inputs that cannot seek, read errors, and a full output

#ifndef _WIN32  // a POSIX shell and its pipes
TEST_F(D88InfoTest, PipeIsReadAsTheFileItself) {
    const Bytes file = BuildImage(DiskWithRecordedErrors());
    for (const std::string options : {"", "--tracks ", "--json ", "--tracks --json "}) {
        SCOPED_TRACE(options);
        const auto direct = Run(file, {});  // writes the input too
        const auto fromFile = RunShell("\"$0\" " + options + kInput);
        const auto fromPipe =
            RunShell("cat " + std::string(kInput) + " | \"$0\" " + options + "/dev/stdin");
        EXPECT_EQ(fromPipe.exitStatus, 0);
        EXPECT_EQ(fromPipe.err, "");
        std::string expected = fromFile.out;
        if (options.find("--json") == std::string::npos) {
            // The name is on the first line only.
            ASSERT_EQ(expected.rfind(kInput, 0), 0u);
            expected.replace(0, std::string(kInput).size(), "/dev/stdin");
            EXPECT_EQ(fromPipe.out, expected);
        } else {
            Json fromFileJson = ParseJson(fromFile.out);
            Json fromPipeJson = ParseJson(fromPipe.out);
            EXPECT_EQ(fromPipeJson["file"], "/dev/stdin");
            for (Json* json : {&fromFileJson, &fromPipeJson}) {
                json->erase("file");
                json->erase("file_hex");
            }
            EXPECT_EQ(fromPipeJson, fromFileJson);
        }
    }
}

TEST_F(D88InfoTest, PipeLongerThanTheCapIsRefused) {
    // One byte more than the 256 MiB that an input that cannot seek is read to.
    const auto result = RunShell("head -c 268435457 /dev/zero | \"$0\" /dev/stdin");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              Line("d88info: /dev/stdin: more than 256 MiB, the most that is read from an input "
                   "that cannot seek"));
}

TEST_F(D88InfoTest, FullOutputIsAnError) {
    if (!std::filesystem::is_character_file("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not a character device here";
    }
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(),
                                   BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature))));
    for (const std::string options : {"", "--tracks --json "}) {
        SCOPED_TRACE(options);
        const auto result = RunShell("exec \"$0\" " + options + kInput + " >/dev/full");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err,
                  Line("d88info: standard output: write error: No space left on device"));
    }
}
#endif

#ifdef D88TEST_FAIL_READS_LIBRARY
// The reads of the input fail with EIO from `failFrom` on.
std::vector<std::string> FailingReads(std::int64_t failFrom) {
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
        asan = std::string(options) + ":" + asan;
    }
    return {std::string("LD_PRELOAD=") + D88TEST_FAIL_READS_LIBRARY,
            std::string("D88TEST_FAIL_PATH=") + kInput,
            "D88TEST_FAIL_FROM=" + std::to_string(failFrom), "ASAN_OPTIONS=" + asan};
}

TEST_F(D88InfoTest, ReadErrorIsReported) {
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(),
                                   BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature))));
    const std::string line = Line("d88info: disks.d88: read error: Input/output error");
    // The first header, and then a track far into the disk, which only the walks of the
    // tracks reach.
    const auto atOnce = RunArgs({"d88info", kInput}, FailingReads(0));
    EXPECT_EQ(atOnce.exitStatus, 1);
    EXPECT_EQ(atOnce.out, "");
    EXPECT_EQ(atOnce.err, line);
    for (const char* option : {"--tracks", "--json"}) {
        SCOPED_TRACE(option);
        const auto later = RunArgs({"d88info", option, kInput}, FailingReads(512 * 1024));
        EXPECT_EQ(later.exitStatus, 1);
        EXPECT_EQ(later.err, line);
    }
    const auto unaffected = RunArgs({"d88info", kInput}, FailingReads(2 << 20));
    EXPECT_EQ(unaffected.exitStatus, 0);
    EXPECT_EQ(unaffected.err, "");
}
#endif

// ---- Command line

struct UsageCase {
    const char* what;
    std::vector<std::string> args;  // after the program name; "FILE" stands for a real file
    std::string problem;            // the first line on standard error, after "d88info: "

    friend std::ostream& operator<<(std::ostream& os, const UsageCase& testCase) {
        return os << testCase.what;
    }
};

class UsageTest : public D88InfoTest, public testing::WithParamInterface<UsageCase> {};

// What follows the line that names the problem.
std::string UsageText() {
    return Lines({"Usage: d88info [--tracks] [--json] FILE [IMAGE]",
                  "       d88info --cuts [--json] FILE [IMAGE]",
                  "       d88info --map=OUT.svg FILE [IMAGE]",
                  "       d88info --extract=IMAGE OUT.d88 FILE", "Try 'd88info --help' for more."});
}

const char* const kImageNeedsAMode = "an IMAGE is only taken with --tracks, --cuts or --map";

TEST_P(UsageTest, IsAUsageError) {
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), BuildFile(ThreeImages())));
    std::vector<std::string> argv = {"d88info"};
    for (const std::string& arg : GetParam().args) {
        argv.push_back(arg == "FILE" ? kInput : arg);
    }
    const auto result = RunArgs(argv);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Lines({"d88info: " + GetParam().problem}) + UsageText());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageTest,
    testing::Values(
        UsageCase{"no arguments", {}, "no FILE given"},
        UsageCase{"only options", {"--tracks", "--json"}, "no FILE given"},
        UsageCase{"unknown option", {"--track", "FILE"}, "unknown option '--track'"},
        UsageCase{"short option", {"-t", "FILE"}, "unknown option '-t'"},
        UsageCase{"image without --tracks, --cuts or --map", {"FILE", "0"}, kImageNeedsAMode},
        UsageCase{"too many arguments", {"--tracks", "FILE", "0", "1"}, "too many arguments"},
        UsageCase{"image not a number",
                  {"--tracks", "FILE", "x"},
                  "IMAGE must be an image number, 0 to 63, not 'x'"},
        UsageCase{"image too large",
                  {"--tracks", "FILE", "64"},
                  "IMAGE must be an image number, 0 to 63, not '64'"},
        UsageCase{"negative image", {"--tracks", "FILE", "-1"}, "unknown option '-1'"},
        UsageCase{"image past the last",
                  {"--tracks", "FILE", "3"},
                  "disks.d88 holds no image 3: it holds images 0 to 2"}),
    d88test::CaseName<UsageCase>);

TEST_F(D88InfoTest, ImageAfterAChainThatGoesRoundIsNotThere) {
    const auto result = Run(WithDiskSize(0), {"--tracks"}, {"5"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(
        result.err.rfind(Line("d88info: disks.d88 holds no image 5: it holds image 0 only"), 0), 0u)
        << result.err;
}

TEST_F(D88InfoTest, OptionsMayComeAfterTheFileAndDoubleDashEndsThem) {
    ASSERT_TRUE(d88test::WriteFile((dir_ / "--json").string(), BuildFile(ThreeImages())));
    const auto result = RunArgs({"d88info", "--tracks", "--", "--json", "2"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.rfind("--json: 2608 bytes, 3 images", 0), 0u) << result.out;
    EXPECT_TRUE(Holds(result.out, "tracks of image 2")) << result.out;

    const auto json = RunArgs({"d88info", "--", "--json", "--json"});
    EXPECT_EQ(json.exitStatus, 2) << "after --, a second operand is IMAGE, which needs --tracks";
}

TEST_F(D88InfoTest, HelpAndVersionGoToStandardOutput) {
    const auto help = RunArgs({"d88info", "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(Line("Usage: d88info [--tracks] [--json] FILE [IMAGE]"), 0), 0u)
        << help.out;
    EXPECT_TRUE(Holds(help.out, "--json"));

    const auto version = RunArgs({"d88info", "--version", "ignored.d88"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, Line(std::string("d88info ") + D88CUT_VERSION));
    EXPECT_EQ(version.err, "");
}

TEST_F(D88InfoTest, FileThatCannotBeOpenedSaysWhy) {
    for (const char* path : {"no-such-file.d88", "."}) {
        SCOPED_TRACE(path);
        const auto result = RunArgs({"d88info", path});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        const std::string start = std::string("d88info: ") + path + ": cannot be opened: ";
        ASSERT_EQ(result.err.rfind(start, 0), 0u) << result.err;
#ifndef _WIN32
        EXPECT_EQ(result.err.substr(start.size()),
                  Line(path[0] == '.' ? "Is a directory" : "No such file or directory"));
#else
        EXPECT_GT(result.err.size(), start.size() + 2) << "a reason follows";
#endif
    }
}

}  // namespace
