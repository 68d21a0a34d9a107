// The built d88info program, run as a child process: its listing, its JSON, its notes on
// damaged files, and its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/json_reader.h"
#include "tests/support/scratch.h"

namespace {

using d88test::BuildFile;
using d88test::BuildImage;
using d88test::Bytes;
using d88test::Image;
using d88test::JsonValue;
using d88test::Record;
using d88test::ScratchDir;

const char* const kProgram = D88INFO_EXE;
constexpr const char* kInput = "disks.d88";
constexpr std::size_t kHeaderSize = 688;

// The console's bytes for these lines: each ends in the platform's line end.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + d88test::kConsoleLineEnd;
    }
    return text;
}

std::string Line(const std::string& line) {
    return Lines({line});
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

    d88test::ChildResult RunArgs(const std::vector<std::string>& argv) {
        d88test::ChildOptions options;
        options.workDir = dir_.path();
        d88test::ChildResult result = d88test::RunChild(kProgram, argv, options);
        EXPECT_TRUE(result.started) << kProgram;
        return result;
    }

    // The JSON document that `--json` prints for `file`, parsed back.
    JsonValue Json(const Bytes& file, const std::vector<std::string>& options = {}) {
        std::vector<std::string> before = {"--json"};
        before.insert(before.end(), options.begin(), options.end());
        const auto result = Run(file, before);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        const auto json = d88test::ParseJson(result.out);
        EXPECT_TRUE(json.has_value()) << result.out;
        return json.value_or(JsonValue{});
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
    return {disk3, blank, disk1};
}

std::int64_t ImageSize(const Image& image) {
    return static_cast<std::int64_t>(BuildImage(image).size());
}

// ---- The listing

TEST_F(D88InfoTest, ListsTheSampleDisk) {
    const auto result =
        Run(BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature, "D88CUT SAMPLE")), {});
    EXPECT_EQ(result.out,
              Lines({"disks.d88: 1089776 bytes, 1 image",
                     "IMAGE  OFFSET  MEDIA     DISK SIZE  TRACKS  SIGNATURE  D88CUT  NAME",
                     "    0       0  0x20 2HD    1089776     154  0xBD       disk 1  D88CUT SAMPLE",
                     "d88cut takes image 0 as disk 1."}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(D88InfoTest, ListsEveryImageOfAFileWithItsOffset) {
    const std::vector<Image> images = ThreeImages();
    const std::int64_t size0 = ImageSize(images[0]);
    const std::int64_t size1 = ImageSize(images[1]);
    const std::int64_t size2 = ImageSize(images[2]);
    ASSERT_EQ(size0, 960);  // the widths below are made for these sizes
    ASSERT_EQ(size1, 688);
    const auto result = Run(BuildFile(images), {});
    EXPECT_EQ(
        result.out,
        Lines({"disks.d88: 2608 bytes, 3 images",
               "IMAGE  OFFSET  MEDIA         DISK SIZE  TRACKS  SIGNATURE  D88CUT          NAME",
               "    0       0  0x00 2D             960       1  0x01       disk 3          "
               "GAME DISK C",
               "    1     960  0x30 unknown        688       0  -          not recognised",
               "    2    1648  0x10 2DD            960       1  0xBD       disk 1          " +
                   kTestUtf8 + "\\x81",
               "note: image 1: track 1 is absent: no identification sector",
               "d88cut takes image 0 as disk 3."}));
    EXPECT_EQ(size0 + size1 + size2, 2608);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(D88InfoTest, AbsentTrack1IsNotedAndNothingIsRecognised) {
    Image image = d88test::FormattedDisk(d88test::kDisk1Signature);
    image.tracks.erase(1);
    const auto result = Run(BuildImage(image), {});
    EXPECT_NE(result.out.find(Line("note: image 0: track 1 is absent: no identification sector")),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(" 153  -  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("not recognised"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(Line("d88cut recognises no image.")), std::string::npos);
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

Bytes ShortIdentificationSector(std::size_t length) {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    image.tracks[1][0].data.resize(length);
    return BuildImage(image);
}

Bytes WrongIdentificationSector() {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    image.tracks[1][0].r = 2;
    return BuildImage(image);
}

Bytes CutInsideATrack() {
    Bytes bytes = BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
    bytes.resize(kHeaderSize + 2 * 26 * (16 + 256) + 5 * (16 + 256) + 20);
    return bytes;
}

class DamageTest : public D88InfoTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, IsDescribedWithWhatIsWrong) {
    const DamageCase& c = GetParam();
    const auto result = Run(c.file, c.options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("disks.d88: " + std::to_string(c.file.size()) + " bytes, ", 0), 0u)
        << result.out;
    for (const std::string& note : c.notes) {
        EXPECT_NE(result.out.find(Line("note: " + note)), std::string::npos)
            << "missing: " << note << "\n"
            << result.out;
    }
    // The JSON document says the same.
    const auto json = Json(c.file, c.options);
    EXPECT_EQ(json["file_size"].number, static_cast<double>(c.file.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamageTest,
    testing::Values(
        DamageCase{"second header cut short",
                   TruncatedSecondHeader(),
                   {},
                   {"file: 100 bytes at offset 960 are too few for an image header (688 bytes); "
                    "they are ignored"}},
        DamageCase{"disk size 0",
                   WithDiskSize(0),
                   {},
                   {"image 0: disk size is 0: the next image is read from the same offset",
                    "image 63: track 1: the track table points outside the image; taken as absent",
                    "image 63: track 1 is absent: no identification sector",
                    "file: only the first 64 images are read; another header follows at offset 0"}},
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
                   {"image 0: tracks 5, 7: the track table points outside the image; taken as "
                    "absent"}},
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
                   {"image 0: tracks 3 to 153: the track starts past the end of the file",
                    "image 0: track 2: the file ends after 6 records, before the track does",
                    "image 0: track 3: no record header can be read: the file ends first"}},
        DamageCase{"less than a header", Bytes(687, 0xE5), {}, {}}),
    d88test::CaseName<DamageCase>);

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
    const std::string tracks =
        Lines({"tracks of image 1: 2; sector IDs in hexadecimal, in stored order, \"(N bytes)\" "
               "where the data length is not what the size code says",
               "TRACK  OFFSET  SECTORS  C H R N", "    1     688        1  00 01 01 01",
               "   36     960        2  12 00 F3 02 (300 bytes)  12 00 01 02"});
    EXPECT_NE(result.out.find(Line("") + tracks), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("tracks of image 0"), std::string::npos) << result.out;

    const auto all = Run(file, {"--tracks"});
    EXPECT_NE(all.out.find("tracks of image 0"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find(tracks), std::string::npos) << all.out;
}

// ---- JSON

TEST_F(D88InfoTest, JsonHoldsTheListingsFacts) {
    std::vector<Image> images = ThreeImages();
    images[2].tracks[4] = {d88test::FormattedTrack(4)[0]};
    images[2].tracks[4][0].dataLength = 100;
    images[2].tracks[4][0].data.resize(100);
    const JsonValue json = Json(BuildFile(images), {"--tracks"});

    EXPECT_EQ(json["file"].text, kInput);
    EXPECT_EQ(json["d88cut_image"].number, 0);
    const JsonValue& list = json["images"];
    ASSERT_EQ(list.items.size(), 3u);
    const double offsets[] = {0, 960, 1648};
    const double signatures[] = {0x01, -1, 0xBD};
    const double disks[] = {3, -1, 1};
    const double media[] = {0x00, 0x30, 0x10};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const JsonValue& image = list[i];
        EXPECT_EQ(image["index"].number, static_cast<double>(i));
        EXPECT_EQ(image["offset"].number, offsets[i]);
        EXPECT_EQ(image["media_type"].number, media[i]);
        EXPECT_EQ(signatures[i] < 0, image["signature"].IsNull());
        EXPECT_EQ(image["signature"].number, std::max(signatures[i], 0.0));
        EXPECT_EQ(disks[i] < 0, image["disk"].IsNull());
        EXPECT_EQ(image["disk"].number, std::max(disks[i], 0.0));
        EXPECT_TRUE(image.Has("tracks"));
    }
    EXPECT_EQ(list[0]["name"].text, "GAME DISK C");
    EXPECT_EQ(list[0]["media"].text, "2D");
    EXPECT_EQ(list[1]["media"].text, "unknown");
    EXPECT_EQ(list[1]["name"].text, "");
    EXPECT_EQ(list[1]["notes"][0].text, "track 1 is absent: no identification sector");
    EXPECT_EQ(list[1]["tracks"].items.size(), 0u);
    EXPECT_EQ(list[2]["name"].text, kTestUtf8 + "\\x81");
    EXPECT_EQ(list[2]["name_hex"].text,
              "836583588367"
              "81");
    EXPECT_EQ(list[2]["disk_size"].number, 960 + 16 + 100);

    const JsonValue& tracks = list[2]["tracks"];
    ASSERT_EQ(tracks.items.size(), 2u);
    EXPECT_EQ(tracks[0]["track"].number, 1);
    EXPECT_EQ(tracks[0]["offset"].number, 688);
    EXPECT_EQ(tracks[1]["track"].number, 4);
    EXPECT_EQ(tracks[1]["sectors"].number, 1);
    const JsonValue& record = tracks[1]["records"][0];
    EXPECT_EQ(record["c"].number, 2);
    EXPECT_EQ(record["h"].number, 0);
    EXPECT_EQ(record["r"].number, 1);
    EXPECT_EQ(record["n"].number, 1);
    EXPECT_EQ(record["sector_count"].number, 1);
    EXPECT_EQ(record["data_length"].number, 100);
    EXPECT_FALSE(record["length_matches_size_code"].boolean);
    EXPECT_TRUE(tracks[0]["records"][0]["length_matches_size_code"].boolean);
}

TEST_F(D88InfoTest, JsonEscapesNamesAndLeavesTracksOutUnlessAsked) {
    Image image = d88test::IdentificationOnlyDisk(0x00);
    image.name = "A\"B\\C\x01\xF0\x40";
    const JsonValue json = Json(BuildImage(image));
    const JsonValue& only = json["images"][0];
    EXPECT_EQ(only["name"].text, "A\"B\\\\C\\x01\\xF0@");
    EXPECT_EQ(only["name_hex"].text, "4122425C4301F040");
    EXPECT_FALSE(only.Has("tracks"));
    EXPECT_TRUE(json["d88cut_image"].IsNull());
    EXPECT_EQ(json["notes"].items.size(), 0u);
}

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

TEST_F(D88InfoTest, OptionsMayComeAfterTheFileAndDoubleDashEndsThem) {
    ASSERT_TRUE(d88test::WriteFile((dir_ / "--json").string(), BuildFile(ThreeImages())));
    const auto result = RunArgs({"d88info", "--tracks", "--", "--json", "2"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.rfind("--json: 2608 bytes, 3 images", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("tracks of image 2"), std::string::npos) << result.out;

    const auto json = RunArgs({"d88info", "--", "--json", "--json"});
    EXPECT_EQ(json.exitStatus, 2) << "after --, a second operand is IMAGE, which needs --tracks";
}

TEST_F(D88InfoTest, HelpAndVersionGoToStandardOutput) {
    const auto help = RunArgs({"d88info", "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(Line("Usage: d88info [--tracks] [--json] FILE [IMAGE]"), 0), 0u)
        << help.out;
    EXPECT_NE(help.out.find("--json"), std::string::npos);

    const auto version = RunArgs({"d88info", "--version", "ignored.d88"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, Line(std::string("d88info ") + D88CUT_VERSION));
    EXPECT_EQ(version.err, "");
}

TEST_F(D88InfoTest, FileThatCannotBeOpenedIsAnError) {
    for (const char* path : {"no-such-file.d88", "."}) {
        SCOPED_TRACE(path);
        const auto result = RunArgs({"d88info", path});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, Line(std::string("d88info: ") + path + ": cannot be opened"));
    }
}

}  // namespace
