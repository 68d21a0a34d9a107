// The built d88cut program, run as a child process in a scratch folder: what it prints, its
// exit status, and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "d88/image_file.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/scratch.h"
#include "tests/support/special_files.h"
#include "tool/common/platform.h"
#include "tool/d88cut/messages.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::FlatSlice;
using d88test::Image;
using d88test::ScratchDir;

// The path the test starts is fixed by the build, while the name the program sees as its own is
// the first element of each argument vector. The two are passed apart, so a test can start this
// one binary under another invocation name.
const char* const kProgram = D88CUT_EXE;

using d88test::Line;
using d88test::Lines;

// This literal is compared byte for byte with standard error, and most of its bytes lie above
// 0x7F, so saving the source in another encoding must not change it: that is what the escapes are
// for. It has no line end of its own; the tests put it through Lines() as the first of two lines.
const std::string kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.";

// Returns the sentence without a line end, so that callers can pass it to Lines() alone or with
// other lines. The number is the disk that was taken, which is not always the one the signature
// names: with a disk number on the command line the two can differ.
std::string Recognised(int disk) {
    return "Disk " + std::to_string(disk) +
           " \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.";
}

// The name is printed exactly as the program was invoked, directory, blanks and backslashes
// included, so the argument must be the same string that was given as argv[0].
std::string Usage(const std::string& invocation) {
    return Lines({"Usage: " + invocation + " [d88file] (DiskNo.)"});
}

// Where each of the thirteen files lies in a formatted disk: first track, sector, skip, size.
struct CutPlace {
    // Serves both as the file name looked for in the scratch folder and as the word after "cutting
    // ..." in the expected output.
    const char* name;
    // Tracks count both sides, two to a cylinder: track 140 is C 70 H 0 and track 49 is C 24 H 1.
    // Sectors are numbered from 1 to 26 and hold 256 bytes; skip is counted in bytes inside the
    // first sector, and length in bytes from there on, running over sector and track ends.
    int track, sector, skip, length;
};

// The order is the order in which the program cuts, and the expected output, the size list and the
// read-error cases rely on it. Example: MUS00 takes 58 + 7429 = 7487 bytes from its first sector,
// that is 29 sectors and 63 bytes; 16 sectors are left on track 49 and 13 come from track 50, so
// MUS01 starts in sector 14 at byte 63. Not every pair abuts: MUS03 ends before byte 74 of track
// 51 sector 4 and MUS04 starts at byte 75, so take each place from the table.
const CutPlace kCuts[] = {
    {"DRIVER", 142, 1, 0, 60416}, {"DATA", 139, 6, 169, 14686}, {"MUS00", 49, 11, 58, 7429},
    {"MUS01", 50, 14, 63, 1532},  {"MUS02", 50, 20, 59, 1355},  {"MUS03", 50, 25, 134, 1220},
    {"MUS04", 51, 4, 75, 1566},   {"MUS05", 51, 10, 105, 1800}, {"MUS06", 51, 17, 113, 305},
    {"MUS07", 51, 18, 162, 507},  {"MUS08", 51, 20, 157, 345},  {"MUS09", 51, 21, 246, 467},
    {"MUS10", 51, 23, 201, 1113},
};

// "Disk 1 ..." and a "cutting ..." line for each file, leaving out `missing`.
std::string Disk1Output(const std::set<std::string>& missing = {}) {
    // A name belongs in `missing` only when the program gives the file up before announcing it, as
    // when its first sector cannot be read. A file that is announced and then refused, say because
    // a directory stands at its name, still has its "cutting ..." line.
    std::string text = Lines({Recognised(1)});
    for (const CutPlace& cut : kCuts) {
        if (missing.count(cut.name) == 0) {
            text += Lines({std::string("cutting ... ") + cut.name});
        }
    }
    return text;
}

std::set<std::string> FileNames(const fs::path& dir) {
    std::set<std::string> names;
    // Every entry directly in the folder counts, directories, links, sockets and temporary files
    // too, so a comparison of the whole set also catches anything left behind. The order in which
    // a directory is iterated is unspecified; the set removes that dependence.
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Meant to be compared for equality with what lies in the folder: that shows in one check that no
// cut is absent and that no temporary file remains.
std::set<std::string> AllCutNames() {
    std::set<std::string> names;
    for (const CutPlace& cut : kCuts) {
        names.insert(cut.name);
    }
    return names;
}

// A scratch folder holding the input file; the program runs there.
class D88CutTest : public testing::Test {
  protected:
    // `args` is what follows the file name on the command line. It is taken by value because the
    // program name and the input name are put in front of it here. The size limit is handed to the
    // child alone, so the input written just before may be larger than the limit.
    d88test::ChildResult Run(const Bytes& file, std::vector<std::string> args,
                             std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
        // Kept so that ExpectInputUnchanged() can compare later. A test that writes the input
        // itself and calls RunArgs() has to set this member on its own before it uses that check.
        input_ = file;
        // An EXPECT rather than an ASSERT, since GoogleTest's fatal assertions need a function
        // that returns void, and this one returns the child's result.
        EXPECT_TRUE(d88test::WriteFile((dir_ / kInput).string(), file));
        args.insert(args.begin(), {"d88cut", kInput});
        return RunArgs(args, fileSizeLimit);
    }

    // Takes the complete argument vector, argv[0] included, and writes no input file. The child
    // works in the scratch folder, so relative names in `argv` are found there and the cuts land
    // there as well.
    d88test::ChildResult RunArgs(const std::vector<std::string>& argv,
                                 std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
        d88test::ChildOptions options;
        options.workDir = dir_.path();
        options.fileSizeLimit = fileSizeLimit;
        d88test::ChildResult result = d88test::RunChild(kProgram, argv, options);
        EXPECT_TRUE(result.started) << kProgram;
        return result;
    }

    // The files the run left beside the input.
    std::set<std::string> Outputs() const {
        // Only the usual input name is taken out. In a test whose input has another name, that
        // name stays in the result: where the input is called DATA, it fills the place of the cut
        // DATA and the set still equals AllCutNames().
        std::set<std::string> names = FileNames(dir_.path());
        names.erase(kInput);
        return names;
    }

    Bytes Output(const std::string& name) const { return d88test::ReadWholeFile(dir_ / name); }

    // Compares with `input_`, which must hold the bytes the test put into the folder under the
    // usual name; it is empty until Run() or the test itself fills it.
    void ExpectInputUnchanged() const {
        EXPECT_EQ(d88test::ReadWholeFile(dir_ / kInput), input_) << "the input file changed";
    }

    // Applies to disks whose sectors hold the formatted layout's bytes. `skipped` names the cuts
    // that a test expects to hold something else or to be absent, and such a test has to check
    // those by itself.
    void ExpectCutsMatchTheFlatLayout(const std::set<std::string>& skipped = {}) const {
        for (const CutPlace& cut : kCuts) {
            if (skipped.count(cut.name) == 0) {
                EXPECT_EQ(Output(cut.name), FlatSlice(cut.track, cut.sector, cut.skip, cut.length))
                    << cut.name;
            }
        }
    }

    // A relative name, so messages show it as it is. The expected hints further down spell the
    // same name inside their literals, and must be changed together with it.
    static constexpr const char* kInput = "disks.d88";
    // GoogleTest builds a new fixture object for each test, so each test and each parameter gets
    // its own folder; a test that runs the program several times in it sees the files of its
    // earlier runs.
    ScratchDir dir_;
    Bytes input_;
};

// ---- Command line

struct UsageCase {
    const char* what;
    // The whole vector with the invocation name first, because the expected usage line repeats
    // that name.
    std::vector<std::string> argv;

    // GoogleTest prints a parameter through this operator, so a failing case is shown by its
    // description and not as a dump of bytes.
    friend std::ostream& operator<<(std::ostream& os, const UsageCase& testCase) {
        return os << testCase.what;
    }
};

class UsageTest : public D88CutTest, public testing::WithParamInterface<UsageCase> {};

// None of the cases creates the file that it names. That the usage text comes out, and not the
// message for a file that cannot be opened, shows that the number of arguments and the disk number
// are judged before the file is touched.
TEST_P(UsageTest, PrintsUsageWithTheInvocationName) {
    const auto result = RunArgs(GetParam().argv);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Usage(GetParam().argv[0]));
    EXPECT_TRUE(Outputs().empty());
}

// 0 and 5 are the nearest values outside the accepted range of 1 to 4. The second case has a blank
// and a backslash in the program's name, which must come back unchanged in the usage line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageTest,
    testing::Values(UsageCase{"no arguments", {"./my-d88cut"}},
                    UsageCase{"invocation name with a blank", {"my tools\\d88cut.exe"}},
                    UsageCase{"three arguments", {"d88cut", "a.d88", "1", "extra"}},
                    UsageCase{"disk 0", {"d88cut", "a.d88", "0"}},
                    UsageCase{"disk 5", {"d88cut", "a.d88", "5"}},
                    UsageCase{"empty disk", {"d88cut", "a.d88", ""}},
                    UsageCase{"letter", {"d88cut", "a.d88", "x"}},
                    // A plus-minus sign, whose first byte is above 0x7F.
                    UsageCase{"non-ASCII character", {"d88cut", "a.d88", "\xC2\xB1"}}),
    d88test::CaseName<UsageCase>);

// Why a file cannot be opened, in the system's words.
std::string ReasonText(std::errc reason) {
#ifdef _WIN32
    // A missing file is the system's own ERROR_FILE_NOT_FOUND.
    constexpr int kFileNotFound = 2;
    // The generic category words this error differently from the Windows system category, and the
    // test expects the system's wording. Other reasons fall through to the generic text below.
    if (reason == std::errc::no_such_file_or_directory) {
        return std::system_category().message(kFileNotFound);
    }
#endif
    return std::make_error_code(reason).message();
}

// The line after the one the tool has always written when FILE cannot be opened.
std::string CannotOpenLine(const std::string& shownName, std::errc reason) {
    // `shownName` is the name as the message prints it, with control characters already written as
    // escapes, and not necessarily the name that was passed to the program.
    return "d88cut: " + shownName + ": cannot be opened: " + ReasonText(reason);
}

// Both lines go to standard error, the fixed one first and the explanation second, and nothing
// goes to standard output. The case "." is a path that exists but is no file, so the reason must
// tell it apart from a missing one.
TEST_F(D88CutTest, UnopenableFileIsReportedWithItsNameAndWhy) {
    struct Case {
        const char* path;
        // What the message must print for `path`: the ESC byte in the third case has to arrive as
        // the four characters \x1B, so that a terminal does not act on it.
        std::string shown;
        std::errc reason;
    };
    const Case cases[] = {
        {"no-such-file.d88", "no-such-file.d88", std::errc::no_such_file_or_directory},
        {".", ".", std::errc::is_a_directory},
#ifndef _WIN32  // Windows file names hold no control characters
        {"disk\x1B[2J.d88", "disk\\x1B[2J.d88", std::errc::no_such_file_or_directory},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = RunArgs({"d88cut", c.path});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, Lines({kCannotOpen, CannotOpenLine(c.shown, c.reason)}));
    }
}

#ifndef _WIN32
TEST_F(D88CutTest, UnreadableFileIsReportedWithWhy) {
    // Permission bits do not stop root from reading, so the run would succeed there and the
    // expected message would not come.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    // The content is a disk 1 that could be cut, which leaves the permissions as the one thing
    // that can stop the run.
    ASSERT_TRUE(
        d88test::WriteFile((dir_ / kInput).string(),
                           d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature))));
    fs::permissions(dir_ / kInput, fs::perms::none);
    const auto result = RunArgs({"d88cut", kInput});
    // Given back directly after the run, before any check, so the file is not left unreadable
    // whatever the checks find.
    fs::permissions(dir_ / kInput, fs::perms::owner_all);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              Lines({kCannotOpen, CannotOpenLine(kInput, std::errc::permission_denied)}));
}
#endif

// ---- Recognition

Bytes Disks(const std::vector<Image>& images) {
    // The file is simply one image after another, and the messages count the images from 0 in this
    // order. An empty list gives a file without any image.
    return d88test::BuildFile(images);
}

// Enough for the program to recognise a disk, but without the tracks that the cuts come from.
// Cases that expect the thirteen files therefore use Formatted() instead.
Image SignatureOnly(std::uint8_t signature) {
    return d88test::IdentificationOnlyDisk(signature);
}

// An image whose identification sector delivers only its first `bytes` bytes, `signature`
// among them where they reach byte 16.
Image ShortIdentification(std::uint8_t signature, std::size_t bytes) {
    Image image = d88test::IdentificationOnlyDisk(signature);
    // The identification sector is the first record of track 1. The signature is byte 16, counted
    // from 0: with 17 bytes it is the last one left, with 16 bytes it is gone.
    image.tracks[1][0].data.resize(bytes);
    return image;
}

// The hints on standard error, as d88cut writes them of the input "disks.d88".
const std::string kSeeWhatItHolds = "; to see what the file holds: d88info disks.d88";

// Expected when the file holds at least one image and none of them is recognised, an image without
// any identification sector included. The exit status stays 0, so this line is the only sign that
// nothing was found.
std::string NoSignatureOfTheSet() {
    return Line("d88cut: disks.d88: no disk recognised: no image's signature says disk 1, 2 or 3" +
                kSeeWhatItHolds);
}

// Takes precedence over the disk number: an empty file gives this line even when the command line
// asks for disk 2.
std::string NoImage() {
    return Line("d88cut: disks.d88: no disk recognised: the file holds no D88 image" +
                kSeeWhatItHolds);
}

// 4 passes the check of the command line, which accepts 1 to 4, yet there is no disk 4 to take. So
// the run ends with status 0 and this hint, not with the usage text.
std::string Disk4MatchesNoDisk() {
    return Line("d88cut: disks.d88: no disk taken: the disk number 4 matches no disk" +
                kSeeWhatItHolds);
}

// The warning that the signature of image 0, taken as disk `disk`, says something else.
std::string Contradicted(int disk, const std::string& says) {
    // A warning and nothing more: the disk number wins, the run goes on and its exit status stays
    // 0. `says` is the rest of the sentence, since the contradiction may be another signature, a
    // signature of no disk, or no signature byte at all.
    return Line("d88cut: disks.d88: warning: image 0 is taken as disk " + std::to_string(disk) +
                ", as the disk number says, but " + says);
}

// The same where the signature byte `byte` says disk `says`.
std::string SignatureSays(int taken, const std::string& byte, int says) {
    // `byte` is text and has to be given in the form the program prints, such as "0xBD".
    return Contradicted(taken,
                        "its signature byte (" + byte + ") says disk " + std::to_string(says));
}

// The two lines that say which later image holds disk 1 and how to cut it.
std::string LaterDisk1(int image) {
    // The image number is counted from 0 and appears twice, in the sentence and in the command.
    // The && in that command lets the second program start only when the extraction succeeded, so
    // an older DISK1.d88 is not cut by mistake.
    const std::string n = std::to_string(image);
    return Lines({"d88cut: disks.d88: image " + n +
                      " holds disk 1. To cut it, make it a file of its own and cut that:",
                  "  d88info --extract=" + n + " DISK1.d88 disks.d88 && d88cut DISK1.d88"});
}

struct RecognitionCase {
    const char* what;
    // The images in file order; the first is image 0, the one that a disk number on the command
    // line takes whatever its signature.
    std::vector<Image> images;
    // The arguments after the file name: empty to let the program search for a signature, or one
    // string with the disk number.
    std::vector<std::string> args;
    std::string out;
    int exitStatus;
    bool cutsFiles;   // the thirteen files, from the formatted layout
    std::string err;  // the hints on standard error

    friend std::ostream& operator<<(std::ostream& os, const RecognitionCase& c) {
        return os << c.what;
    }
};

class RecognitionTest : public D88CutTest, public testing::WithParamInterface<RecognitionCase> {};

// Standard output and the exit status are what they always were; standard error holds the
// hints.
TEST_P(RecognitionTest, ReportsTheFirstImageRecognised) {
    const RecognitionCase& c = GetParam();
    const auto result = Run(Disks(c.images), c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    // Both branches compare the complete set of files, so a disk 2 or 3, which is recognised but
    // not cut, must leave the folder with nothing but the input.
    if (c.cutsFiles) {
        EXPECT_EQ(Outputs(), AllCutNames());
        ExpectCutsMatchTheFlatLayout();
    } else {
        EXPECT_TRUE(Outputs().empty());
    }
    ExpectInputUnchanged();
}

const std::uint8_t kDisk1 = d88test::kDisk1Signature;
const std::uint8_t kDisk2 = d88test::kDisk2Signature;
const std::uint8_t kDisk3 = d88test::kDisk3Signature;

// The signature does not affect the rest of the layout, so a disk that calls itself disk 3 can be
// forced to be disk 1 and still give the usual thirteen files.
Image Formatted(std::uint8_t signature) {
    return d88test::FormattedDisk(signature);
}

// Ends in a blank because each use appends what the sector does deliver. The uses wrap it in
// std::string first, since two character pointers cannot be added.
const char* const kNoSignatureByte = "it has no signature byte: track 1, sector C 0 H 1 R 1 N 1 ";

// Without a number the search stops at the first known signature, and a hint is due only if a disk
// 1 follows. With a number image 0 is taken, and a warning is due if its signature disagrees. In
// the case of the earlier 0xBD, image 1 delivers bytes 0 to 15 only: a check of byte 16 that
// ignored the count would still see image 0's 0xBD and announce a disk 1 that is not there.
INSTANTIATE_TEST_SUITE_P(
    Images, RecognitionTest,
    testing::Values(
        // No new line where d88cut did what it was asked and there is nothing more to it.
        RecognitionCase{"disk 1", {Formatted(kDisk1)}, {}, Disk1Output(), 0, true, ""},
        RecognitionCase{"disk 1 as disk 1", {Formatted(kDisk1)}, {"1"}, Disk1Output(), 0, true, ""},
        RecognitionCase{
            "disk 2", {SignatureOnly(kDisk2)}, {}, Lines({Recognised(2)}), 0, false, ""},
        RecognitionCase{
            "disk 3", {SignatureOnly(kDisk3)}, {}, Lines({Recognised(3)}), 0, false, ""},
        RecognitionCase{"disk 2, then disks of no known signature",
                        {SignatureOnly(kDisk2), SignatureOnly(0x42), Image{}},
                        {},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        ""},
        // Nothing recognised.
        RecognitionCase{
            "unknown signature", {SignatureOnly(0x00)}, {}, "", 0, false, NoSignatureOfTheSet()},
        RecognitionCase{
            "no identification sector", {Image{}}, {}, "", 0, false, NoSignatureOfTheSet()},
        RecognitionCase{"empty file", {}, {}, "", 0, false, NoImage()},
        RecognitionCase{"empty file with a disk number", {}, {"2"}, "", 0, false, NoImage()},
        RecognitionCase{"disk 4 matches nothing",
                        {SignatureOnly(kDisk1), SignatureOnly(kDisk2)},
                        {"4"},
                        "",
                        0,
                        false,
                        Disk4MatchesNoDisk()},
        // A later image holds disk 1.
        RecognitionCase{"stops at the first recognised",
                        {SignatureOnly(kDisk3), SignatureOnly(kDisk2), SignatureOnly(kDisk1)},
                        {},
                        Lines({Recognised(3)}),
                        0,
                        false,
                        LaterDisk1(2)},
        RecognitionCase{
            "disk 2, then two disks 1: the first is named",
            {SignatureOnly(kDisk2), Image{}, SignatureOnly(kDisk1), SignatureOnly(kDisk1)},
            {},
            Lines({Recognised(2)}),
            0,
            false,
            LaterDisk1(2)},
        RecognitionCase{"disk number 2, then disk 1",
                        {SignatureOnly(kDisk2), SignatureOnly(kDisk1)},
                        {"2"},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        LaterDisk1(1)},
        // Byte 16 is the 17th byte: a later disk 1 counts only when its own read brought it.
        RecognitionCase{"later disk 1 whose identification sector holds 17 bytes",
                        {SignatureOnly(kDisk2), ShortIdentification(kDisk1, 17)},
                        {},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        LaterDisk1(1)},
        RecognitionCase{"later disk 1 whose identification sector holds 16 bytes",
                        {SignatureOnly(kDisk2), ShortIdentification(kDisk1, 16)},
                        {},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        ""},
        RecognitionCase{"later image whose short read leaves an earlier 0xBD in the buffer",
                        {SignatureOnly(kDisk1), ShortIdentification(0x00, 16)},
                        {"2"},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        SignatureSays(2, "0xBD", 1)},
        RecognitionCase{"unknown image passed over",
                        {SignatureOnly(0x42), Formatted(kDisk1)},
                        {},
                        Disk1Output(),
                        0,
                        true,
                        ""},
        RecognitionCase{"missing sector passed over",
                        {Image{}, Formatted(kDisk1)},
                        {},
                        Disk1Output(),
                        0,
                        true,
                        ""},
        // A disk number that image 0's signature goes against.
        RecognitionCase{"forced disk 1 takes the first image",
                        {Formatted(kDisk3), SignatureOnly(kDisk1)},
                        {"1"},
                        Disk1Output(),
                        0,
                        true,
                        SignatureSays(1, "0x01", 3)},
        RecognitionCase{"only the first character counts",
                        {Formatted(0x00)},
                        {"12"},
                        Disk1Output(),
                        0,
                        true,
                        Contradicted(1, "its signature byte (0x00) says no disk of the set")},
        RecognitionCase{"forced disk 2",
                        {SignatureOnly(kDisk1)},
                        {"2"},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        SignatureSays(2, "0xBD", 1)},
        RecognitionCase{"disk number with blanks, quotes and backslashes is one argument",
                        {SignatureOnly(kDisk1)},
                        {"2 \"x\\\" y\\"},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        SignatureSays(2, "0xBD", 1)},
        RecognitionCase{"forced disk 3",
                        {SignatureOnly(kDisk1)},
                        {"3"},
                        Lines({Recognised(3)}),
                        0,
                        false,
                        SignatureSays(3, "0xBD", 1)},
        RecognitionCase{"forced disk 2 without an identification sector",
                        {Image{}},
                        {"2"},
                        Lines({Recognised(2)}),
                        0,
                        false,
                        Contradicted(2, std::string(kNoSignatureByte) + "delivers no bytes")},
        RecognitionCase{
            "forced disk 3 with a short identification sector",
            {ShortIdentification(kDisk3, 16)},
            {"3"},
            Lines({Recognised(3)}),
            0,
            false,
            Contradicted(3, std::string(kNoSignatureByte) +
                                "delivers only 16 bytes, and the signature is byte 16")},
        RecognitionCase{"forced disk 3 whose short identification sector holds the signature",
                        {ShortIdentification(kDisk3, 17)},
                        {"3"},
                        Lines({Recognised(3)}),
                        0,
                        false,
                        ""}),
    d88test::CaseName<RecognitionCase>);

// The name of the file, in the hints, is a word for the shell (on Windows, for cmd): pasted into
// one, the command that a hint suggests cuts disk 1 and does nothing else.
TEST_F(D88CutTest, HintsQuoteTheFileNameForTheShell) {
    // For each name the program runs twice, once on a file with a later disk 1 and once on a file
    // without a known signature, because both hints contain the name. Where the shell is
    // available, the suggested command is then carried out as printed.
    struct Case {
        const char* name;
        // The same name as one shell word. An apostrophe inside single quotes has to close them,
        // add \' and open them again. A name with control characters needs the $'...' form, and a
        // leading dash gets ./ in front so that d88info does not take the name for an option.
        const char* word;
        // The sentence and the command differ on purpose: the sentence shows control characters as
        // escapes for a reader, while the command must produce the real bytes of the name.
        const char* shown;  // in the lines that name the file, where not as it is
    };
    const Case cases[] = {
#ifdef _WIN32
        {"it's a set; touch PWNED.d88", "\"it's a set; touch PWNED.d88\"", nullptr},
#else
        {"it's a set; touch PWNED.d88", "'it'\\''s a set; touch PWNED.d88'", nullptr},
        // The command names the file itself, not the escaped form that the lines show.
        {"set\x1B[31m\n.d88", "$'set\\x1B[31m\\x0A.d88'", "set\\x1B[31m\\x0A.d88"},
#endif
        {"-set.d88", "./-set.d88", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string shown = c.shown != nullptr ? c.shown : c.name;
        // A folder of its own for each name, as the command that is run later leaves DISK1.d88 and
        // the thirteen cuts behind.
        const ScratchDir dir;
        // Image 0 is recognised as disk 3 and ends the search; disk 1 is image 2, which is the
        // number that the hint must give. That last image is a formatted one because it is really
        // cut further down.
        ASSERT_TRUE(d88test::WriteFile(
            (dir / c.name).string(),
            Disks({SignatureOnly(kDisk3), SignatureOnly(kDisk2), Formatted(kDisk1)})));
        d88test::ChildOptions options;
        options.workDir = dir.path();
        const auto result = d88test::RunChild(kProgram, {"d88cut", c.name}, options);
        EXPECT_EQ(result.out, Lines({Recognised(3)}));
        EXPECT_EQ(result.exitStatus, 0);
        // Kept without the two blanks of indentation, so that the very string compared with the
        // hint can be handed to the shell.
        const std::string command =
            "d88info --extract=2 DISK1.d88 " + std::string(c.word) + " && d88cut DISK1.d88";
        EXPECT_EQ(result.err, Lines({"d88cut: " + shown +
                                         ": image 2 holds disk 1. To cut it, make it a file of "
                                         "its own and cut that:",
                                     "  " + command}));

        // Overwrites the file under the same name with an image of an unknown signature, which
        // brings out the other hint, the one that suggests d88info alone.
        ASSERT_TRUE(d88test::WriteFile((dir / c.name).string(), Disks({SignatureOnly(0x42)})));
        const auto nothing = d88test::RunChild(kProgram, {"d88cut", c.name}, options);
        EXPECT_EQ(nothing.err, Lines({"d88cut: " + shown +
                                      ": no disk recognised: no image's signature says disk 1, 2 "
                                      "or 3; to see what the file holds: d88info " +
                                      c.word}));
#ifndef _WIN32
        // The previous step replaced the images, so the chain with disk 1 at image 2 has to be
        // written again before the command can extract it.
        ASSERT_TRUE(d88test::WriteFile(
            (dir / c.name).string(),
            Disks({SignatureOnly(kDisk3), SignatureOnly(kDisk2), Formatted(kDisk1)})));
        // The command calls both programs by their bare names, so the folders of the two built
        // programs have to come first in the search path.
        options.environment = {"PATH=" + fs::path(D88INFO_EXE).parent_path().string() + ":" +
                               fs::path(kProgram).parent_path().string() + ":/usr/bin:/bin"};
        // bash: the POSIX shell of some systems (dash) does not read $'...' yet.
        const auto shell = d88test::RunChild("/bin/bash", {"bash", "-c", command}, options);
        EXPECT_EQ(shell.exitStatus, 0) << shell.err;
        // MUS10 is the last of the thirteen cuts. That it holds the right bytes shows that the
        // quoted word reached d88info as one argument, that the right image was extracted and that
        // the second program ran to its end.
        EXPECT_EQ(d88test::ReadWholeFile(dir / "MUS10"), FlatSlice(51, 23, 201, 1113));
        EXPECT_FALSE(fs::exists(dir / "PWNED"));
        fs::remove(dir / "MUS10");
#endif
    }
}

// ---- --help and --version

struct LoneOptionCase {
    const char* what;
    std::vector<std::string> args;  // after the program name
    const char* fileCalled;         // a disk 1 that lies in the folder under this name, or null
    std::string out;
    std::string err;
    int exitStatus;

    friend std::ostream& operator<<(std::ostream& os, const LoneOptionCase& c) {
        return os << c.what;
    }
};

class LoneOptionTest : public D88CutTest, public testing::WithParamInterface<LoneOptionCase> {};

// An option counts only when it is the single argument. With a second argument, or with ./ in
// front, the same word is a file name, so each case states by `fileCalled` whether such a file
// exists.
TEST_P(LoneOptionTest, OnlyALoneOptionIsOne) {
    const LoneOptionCase& c = GetParam();
    if (c.fileCalled != nullptr) {
        ASSERT_TRUE(d88test::WriteFile((dir_ / c.fileCalled).string(), Disks({Formatted(kDisk1)})));
    }
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), "d88cut");
    const auto result = RunArgs(argv);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    // Outputs() would not do here, as it removes the fixture's usual input name, while these cases
    // keep their input under the name of an option.
    std::set<std::string> files = FileNames(dir_.path());
    if (c.fileCalled != nullptr) {
        files.erase(c.fileCalled);
    }
    // rfind with position 0 tests whether the output begins with "Disk 1". Only those runs may
    // leave the thirteen files; the help, the version, a disk 2 and a failed open must leave none.
    EXPECT_EQ(files, c.out.rfind("Disk 1", 0) == 0 ? AllCutNames() : std::set<std::string>{});
}

constexpr std::errc kNotFound = std::errc::no_such_file_or_directory;

// The help text with the console's line ends.
std::string HelpText() {
    std::string text;
    // The text is built character by character, so that each '\n' can become the console's line
    // end, which may be longer than one character. The two branches are both made strings because
    // the conditional operator needs one type.
    for (const char ch : std::string(d88cut::kHelp)) {
        text += ch == '\n' ? std::string(d88test::kConsoleLineEnd) : std::string(1, ch);
    }
    return text;
}

// The two cases with a number show the rule from both sides: "--help 1" fails because no file has
// that name, whereas "--version 2" opens an existing file called --version and takes it as disk 2,
// with the usual warning since its signature says disk 1.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LoneOptionTest,
    testing::Values(
        LoneOptionCase{"help", {"--help"}, nullptr, HelpText(), "", 0},
        LoneOptionCase{"version",
                       {"--version"},
                       nullptr,
                       Lines({std::string("d88cut ") + D88CUT_VERSION}),
                       "",
                       0},
        LoneOptionCase{
            "help even beside a file of that name", {"--help"}, "--help", HelpText(), "", 0},
        LoneOptionCase{
            "a file called --help as ./--help", {"./--help"}, "--help", Disk1Output(), "", 0},
        LoneOptionCase{"help with a disk number is a file name as ever",
                       {"--help", "1"},
                       nullptr,
                       "",
                       Lines({kCannotOpen, CannotOpenLine("--help", kNotFound)}),
                       1},
        LoneOptionCase{"version with a disk number is a file name as ever",
                       {"--version", "2"},
                       "--version",
                       Lines({Recognised(2)}),
                       Lines({"d88cut: --version: warning: image 0 is taken as disk 2, as the disk "
                              "number says, but its signature byte (0xBD) says disk 1"}),
                       0},
        LoneOptionCase{"-h is help", {"-h"}, nullptr, HelpText(), "", 0},
        LoneOptionCase{"-h even beside a file of that name", {"-h"}, "-h", HelpText(), "", 0},
        LoneOptionCase{"a file called -h as ./-h", {"./-h"}, "-h", Disk1Output(), "", 0},
        LoneOptionCase{"-h with a disk number is a file name",
                       {"-h", "1"},
                       nullptr,
                       "",
                       Lines({kCannotOpen, CannotOpenLine("-h", kNotFound)}),
                       1},
        LoneOptionCase{"other options are file names as ever",
                       {"-V"},
                       nullptr,
                       "",
                       Lines({kCannotOpen, CannotOpenLine("-V", kNotFound)}),
                       1}),
    d88test::CaseName<LoneOptionCase>);

// Looks for the facts a user depends on instead of comparing the whole text, so the wording around
// them can change freely. One of the parts runs across a line break, so moving that break needs a
// change here too.
TEST(HelpTextTest, SaysWhatTheToolDoesAndWhereTheFilesGo) {
    const std::string help = d88cut::kHelp;
    for (const char* part :
         {"Usage: d88cut FILE [DISK]", "0xBD is disk 1,\n0x0F disk 2 and 0x01 disk 3",
          "DRIVER, DATA and MUS00 to MUS10", "current directory", "1 to 4", "-h, --help",
          "./--help", "Exit status: 0"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
}

TEST(HelpTextTest, FitsIn80Columns) {
    std::size_t lineStart = 0;
    const std::string help = d88cut::kHelp;
    // `end` stands on the line end and `lineStart` on the first character of the line, so the
    // difference is the length without the '\n', and a line of exactly 80 characters passes. Both
    // move on together in the loop's last clause.
    for (std::size_t end = help.find('\n'); end != std::string::npos;
         lineStart = end + 1, end = help.find('\n', lineStart)) {
        EXPECT_LE(end - lineStart, 80u) << help.substr(lineStart, end - lineStart);
    }
}

// ---- Extraction

TEST_F(D88CutTest, WellFormedDisk1GivesThirteenFilesOfTheirSectorSlices) {
    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Outputs(), AllCutNames());  // and no temporary file left behind
    // Literal sizes in the order of kCuts. They are written out a second time so that the files
    // are measured against numbers that do not come from the table.
    const std::vector<std::size_t> sizes = {60416, 14686, 7429, 1532, 1355, 1220, 1566,
                                            1800,  305,   507,  345,  467,  1113};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(Output(kCuts[i].name).size(), sizes[i]) << kCuts[i].name;
    }
    ExpectCutsMatchTheFlatLayout();
    ExpectInputUnchanged();
}

TEST_F(D88CutTest, ExistingFilesAndLinksAreReplaced) {
    // The old file is longer than the new one, 100000 against 60416 bytes. Had it been overwritten
    // in place without being shortened, a tail of 0x55 bytes would remain and the comparison below
    // would fail.
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DRIVER").string(), Bytes(100000, 0x55)));
    const ScratchDir elsewhere;
    const fs::path target = elsewhere / "precious";
    // The link's target lies in another folder and has known bytes, so a program that wrote
    // through the link would be found out by the change in this file.
    ASSERT_TRUE(d88test::WriteFile(target.string(), Bytes{1, 2, 3}));
    std::error_code linkError;
    // The overload with an error code does not throw, so a system that refuses links still goes
    // through the part of the test that needs none; the skip comes only after those checks.
    fs::create_symlink(target, dir_ / "MUS00", linkError);

    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Output("DRIVER"), FlatSlice(142, 1, 0, 60416));
    ExpectCutsMatchTheFlatLayout();
    if (linkError) {
        // Windows lets only some users make symbolic links, and Wine makes none.
        GTEST_SKIP() << "the link checks: no symbolic link can be made here ("
                     << linkError.message() << ")";
    }
    // The link itself must have given way to a regular file. A comparison of the bytes read
    // through the name could not tell this apart from a write into the target.
    EXPECT_FALSE(fs::is_symlink(dir_ / "MUS00"));
    EXPECT_EQ(d88test::ReadWholeFile(target), (Bytes{1, 2, 3})) << "the link was followed";
}

// Comparing names as text would not be enough, since the three spellings below differ and still
// lead to one file.
TEST_F(D88CutTest, InputNamedLikeACutIsNeverReplaced) {
    // The D88 file is called DATA and lies where the files are cut: however the command line
    // names it, the cut DATA must not take its place.
    const Bytes disks = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DATA").string(), disks));
    // The same folder serves all three rounds. From the second round on, the other twelve cuts
    // already exist and are replaced, while DATA must still be the input, byte for byte.
    for (const std::string& path :
         {std::string("DATA"), std::string("./DATA"), (dir_ / "DATA").string()}) {
        SCOPED_TRACE(path);
        const auto result = RunArgs({"d88cut", path});
        EXPECT_EQ(result.out, Disk1Output());
        EXPECT_EQ(result.err, Lines({"d88cut: DATA: not written: that name is the input file"}));
        // One refused file makes the run a failure although the twelve others are written.
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(Output("DATA"), disks) << "the input file changed";
        EXPECT_EQ(Outputs(), AllCutNames());
        ExpectCutsMatchTheFlatLayout({"DATA"});
    }
}

TEST_F(D88CutTest, DirectoryAtANameIsNeverReplacedAndTheRestAreCut) {
    // The directory takes part in the comparison of names further down: it stands for DATA there,
    // so the set still has thirteen entries.
    fs::create_directory(dir_ / "DATA");
    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, Lines({"d88cut: DATA: not written: a directory stands at that name"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(fs::is_directory(dir_ / "DATA"));
    EXPECT_EQ(Outputs(), AllCutNames());  // no temporary file left behind
    ExpectCutsMatchTheFlatLayout({"DATA"});
    ExpectInputUnchanged();
}

TEST_F(D88CutTest, LinkToTheInputIsReplacedButAHardLinkIsNot) {
    // A symbolic link among the outputs is replaced, not followed, even when it leads to the
    // input; another name of the input's own entry is the input.
    input_ = Disks({Formatted(kDisk1)});
    // Written here and not by Run(), because the hard link made below needs an existing file to
    // point to before the program starts.
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    std::error_code linkError;
    // The link holds a relative target, which is resolved from the folder in which the link lies,
    // and thus leads to the input beside it.
    fs::create_symlink(kInput, dir_ / "MUS06", linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic link can be made here (" << linkError.message() << ")";
    }
    // After this the input has two names of equal standing, and no link that could be replaced on
    // its own. Writing to the existing file through either name would alter the input itself.
    fs::create_hard_link(dir_ / kInput, dir_ / "MUS07");
    const auto result = RunArgs({"d88cut", kInput});
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, Lines({"d88cut: MUS07: not written: that name is the input file"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(fs::is_symlink(dir_ / "MUS06"));
    ExpectCutsMatchTheFlatLayout({"MUS07"});
    // The refused name must still show the input's bytes; its absence from the other cuts'
    // comparison above does not check that.
    EXPECT_EQ(Output("MUS07"), input_);
    ExpectInputUnchanged();
}

#ifndef _WIN32
struct StandingCase {
    const char* what;
    d88test::Special kind;
    // The complete standard error of the run. It names the kind of thing that stands there, so
    // each case needs its own text.
    const char* line;

    friend std::ostream& operator<<(std::ostream& os, const StandingCase& c) {
        return os << c.what;
    }
};

class StandingTest : public D88CutTest, public testing::WithParamInterface<StandingCase> {};

TEST_P(StandingTest, NothingButAFileOrLinkAtANameIsReplaced) {
    const StandingCase& c = GetParam();
    input_ = Disks({Formatted(kDisk1)});
    // The input goes in first and the special file second, without Run(), so that a system that
    // cannot make the special file is skipped before the program is started.
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    std::string whyNot;
    if (!d88test::MakeSpecial(dir_ / "MUS06", c.kind, whyNot)) {
        GTEST_SKIP() << c.what << " cannot be made here: " << whyNot;
    }
    const auto result = RunArgs({"d88cut", kInput});
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, Lines({c.line}));
    EXPECT_EQ(result.exitStatus, 1);
    // The kind is checked and not merely that something has the name: a regular file put in its
    // place would keep the set of names equal.
    EXPECT_TRUE(d88test::IsSpecial(dir_ / "MUS06", c.kind)) << "it was replaced";
    EXPECT_EQ(Outputs(), AllCutNames());  // and no temporary file
    ExpectCutsMatchTheFlatLayout({"MUS06"});
    ExpectInputUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, StandingTest,
    testing::Values(StandingCase{"a FIFO", d88test::Special::kFifo,
                                 "d88cut: MUS06: not written: a FIFO stands at that name"},
                    StandingCase{"a socket", d88test::Special::kSocket,
                                 "d88cut: MUS06: not written: a socket stands at that name"},
                    StandingCase{
                        "a device node", d88test::Special::kCharacterDevice,
                        "d88cut: MUS06: not written: a character device stands at that name"}),
    d88test::CaseName<StandingCase>);

// A symbolic link at an output's name is replaced by the file, whatever it leads to: never
// followed into a directory, a device or a FIFO (which would also leave d88cut waiting).
struct LinkTargetCase {
    const char* what;
    // Puts the target in place and returns false with a reason in `whyNot` when that fails. It may
    // do nothing and return true, as the device case does, where the link leads to a device that
    // exists already.
    std::function<bool(const fs::path& target, std::string& whyNot)> make;
    // Receives the path that the link was given, which for the device case is /dev/null and not
    // the scratch target.
    std::function<bool(const fs::path& target)> unchanged;

    friend std::ostream& operator<<(std::ostream& os, const LinkTargetCase& c) {
        return os << c.what;
    }
};

class LinkTargetTest : public D88CutTest, public testing::WithParamInterface<LinkTargetCase> {};

TEST_P(LinkTargetTest, LinkIsReplacedAndWhatItLeadsToLeftAlone) {
    const LinkTargetCase& c = GetParam();
    const ScratchDir elsewhere;
    const fs::path target = elsewhere / "target";
    std::string whyNot;
    ASSERT_TRUE(c.make(target, whyNot)) << whyNot;
    // The comparison is made with a std::string because `what` is a character pointer, and
    // comparing two pointers would compare addresses instead of the text.
    const fs::path link = c.what == std::string("a device") ? fs::path("/dev/null") : target;
    std::error_code linkError;
    fs::create_symlink(link, dir_ / "MUS06", linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic link can be made here (" << linkError.message() << ")";
    }
    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(c.unchanged(link)) << "what the link led to was changed";
    // Reading through a link left there could wait on the FIFO for ever.
    ASSERT_FALSE(fs::is_symlink(dir_ / "MUS06"));
    // Fatal like the check before it: the comparisons below open MUS06, and opening a FIFO for
    // reading can block until a writer comes.
    ASSERT_TRUE(fs::is_regular_file(dir_ / "MUS06"));
    EXPECT_EQ(Outputs(), AllCutNames());
    ExpectCutsMatchTheFlatLayout();
    ExpectInputUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LinkTargetTest,
    testing::Values(LinkTargetCase{"a directory",
                                   [](const fs::path& target, std::string&) {
                                       return fs::create_directory(target);
                                   },
                                   [](const fs::path& target) {
                                       // Emptiness matters as much as existence. A program that
                                       // followed the link could have put the file, or a temporary
                                       // one, inside the directory and left the directory itself
                                       // standing.
                                       return fs::is_directory(target) && fs::is_empty(target);
                                   }},
                    LinkTargetCase{
                        "a device", [](const fs::path&, std::string&) { return true; },
                        [](const fs::path& target) { return fs::is_character_file(target); }},
                    LinkTargetCase{"a FIFO",
                                   [](const fs::path& target, std::string& whyNot) {
                                       return d88test::MakeSpecial(target, d88test::Special::kFifo,
                                                                   whyNot);
                                   },
                                   [](const fs::path& target) {
                                       return d88test::IsSpecial(target, d88test::Special::kFifo);
                                   }}),
    d88test::CaseName<LinkTargetCase>);

// DRIVER takes 60416 bytes and DATA 14686, both above the limit; the largest MUS file has 7429.
// DRIVER has an old version and DATA has none, so the two failures show both outcomes: the old
// bytes stay, or no file appears.
TEST_F(D88CutTest, FailedWriteKeepsTheOldFileAndLeavesNoPartialFile) {
    // Files above 10000 bytes cannot be written: DRIVER and DATA fail, every MUS file fits.
    const Bytes oldDriver(500, 0x55);
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DRIVER").string(), oldDriver));
    const auto result = Run(Disks({Formatted(kDisk1)}), {}, 10000);
    EXPECT_EQ(result.out, Disk1Output());
    // Only the beginning of each line is looked for, since the reason that follows is the system's
    // text.
    EXPECT_NE(result.err.find("d88cut: DRIVER: cannot write: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("d88cut: DATA: cannot write: "), std::string::npos) << result.err;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(Output("DRIVER"), oldDriver);
    std::set<std::string> expected = AllCutNames();
    expected.erase("DATA");
    // DATA did not exist before the run and must not exist afterwards, not even shortened to the
    // limit. DRIVER stays in the set because its old file is still there.
    EXPECT_EQ(Outputs(), expected);
    ExpectCutsMatchTheFlatLayout({"DRIVER", "DATA"});
    ExpectInputUnchanged();
}
#endif

// ---- What stands at an output's name: its permissions, a file that may not be written, a
// folder where nothing may be, and what killed runs left

#ifndef _WIN32
// The line that a folder where no file can be made gets, once, at its first file.
std::string FolderDeniesLine(const std::string& reason, const fs::path& folder) {
    // Names DRIVER because it is the first file to be cut. The one line stands for all thirteen,
    // so a program that went on to report each file would print more than this.
    return Line("d88cut: DRIVER: cannot write: " + reason + "; no file can be made in the folder " +
                folder.string() + ", so none of the files after it are written either");
}

// The user that the tests of permissions run the program as: where the tests run as root,
// nobody (root may write any file), else the user running them.
std::optional<std::pair<unsigned, unsigned>> UnprivilegedUser() {
    // No value means that the child keeps the user of the tests, who is already bound by
    // permission bits.
    if (geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        // Without an entry for nobody in the user database, the number usually given to that user
        // is taken. The kernel checks numbers and does not need an entry for them.
        return std::pair<unsigned, unsigned>{65534, 65534};
    }
    // The ids are copied out at once, since getpwnam returns a pointer to storage that a later
    // lookup may overwrite.
    return std::pair<unsigned, unsigned>{nobody->pw_uid, nobody->pw_gid};
}

// Whether the run as another user could not even start: that user may not reach the program
// or the scratch folder here (exec or chdir failed).
bool UserCouldNotStart(const std::optional<std::pair<unsigned, unsigned>>& user,
                       const d88test::ChildResult& result) {
    // Without a change of user the answer is false, so a program that does not start counts as a
    // failure of the test and is not skipped over.
    return user && (!result.started || result.exitStatus == 126);
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    // lstat looks at the entry itself; stat would give the mode of a link's target and could hide
    // that a link is still there.
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    // Keeps the permission bits together with the set-user-ID, set-group-ID and sticky bits, and
    // drops the file type.
    return status.st_mode & 07777;
}

TEST_F(D88CutTest, ReplacedFileKeepsItsPermissionsOwnerAndGroup) {
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DRIVER").string(), Bytes{1}));
    ASSERT_TRUE(d88test::WriteFile((dir_ / "MUS00").string(), Bytes{2}));
    // Neither 0600 here nor 0754 below is a mode that a new file gets under a common umask such as
    // 022, so finding them again shows that they were carried over from the old files.
    ASSERT_EQ(chmod((dir_ / "DRIVER").c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir_ / "MUS00").c_str(), 0754), 0);
    const bool root = geteuid() == 0;
    // Only root may give a file to another user, so the check of owner and group is made in that
    // case alone.
    if (root) {
        ASSERT_EQ(chown((dir_ / "MUS00").c_str(), 65534, 65534), 0);
    }
    // The umask can only be read by setting one, so it is set to 0 for a moment and put back on
    // the next line, before any file is made. With a mask of 022 the new DATA is expected to have
    // 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectCutsMatchTheFlatLayout();
    EXPECT_EQ(ModeOf(dir_ / "DRIVER"), 0600u) << "a private file became readable by others";
    EXPECT_EQ(ModeOf(dir_ / "MUS00"), 0754u);
    EXPECT_EQ(ModeOf(dir_ / "DATA"), 0666u & ~mask) << "a new file takes the umask's mode";
    if (root) {
        struct stat status {};
        ASSERT_EQ(lstat((dir_ / "MUS00").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
    }
}

TEST_F(D88CutTest, FileTheUserMayNotWriteStaysAsItWas) {
    const auto user = UnprivilegedUser();
    // The unprivileged user must be able to create and rename files in the folder. Otherwise the
    // run would stop with the message about the folder, and the rule for single files would not be
    // reached. It also makes the test sharp: replacing a file by a rename needs rights on the
    // folder only, not on the file.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);  // the folder itself may be written
    const Bytes oldDriver{1, 2, 3};
    const Bytes oldMus00{4, 5};
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DRIVER").string(), oldDriver));
    ASSERT_TRUE(d88test::WriteFile((dir_ / "MUS00").string(), oldMus00));
    ASSERT_EQ(chmod((dir_ / "DRIVER").c_str(), 0444), 0);
    if (user) {
        // Its own read-only file, and root's file that only root may write.
        ASSERT_EQ(chown((dir_ / "DRIVER").c_str(), user->first, user->second), 0);
    } else {
        // Without root there is no second user to own MUS00, so it becomes a read-only file of the
        // user's own, as DRIVER is.
        ASSERT_EQ(chmod((dir_ / "MUS00").c_str(), 0444), 0);
    }
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    options.user = user;
    // RunArgs() takes no user, so the options are set up and the child is started here.
    const auto result = d88test::RunChild(kProgram, {"d88cut", kInput}, options);
    if (UserCouldNotStart(user, result)) {
        GTEST_SKIP() << "the program cannot be run as another user here: " << result.err;
    }
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, Lines({"d88cut: DRIVER: cannot write: Permission denied",
                                 "d88cut: MUS00: cannot write: Permission denied"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(Output("DRIVER"), oldDriver);
    EXPECT_EQ(Output("MUS00"), oldMus00);
    EXPECT_EQ(Outputs(), AllCutNames());  // and no temporary file
    ExpectCutsMatchTheFlatLayout({"DRIVER", "MUS00"});

    // The second run uses the same folder and the same files. It must replace the two that were
    // refused before, and DRIVER must come out with its mode of 0444 although its content is new.
    if (geteuid() == 0) {
        // Root may write any file, as ever, and the file stays read-only.
        const auto asRoot = RunArgs({"d88cut", kInput});
        EXPECT_EQ(asRoot.err, "");
        EXPECT_EQ(asRoot.exitStatus, 0);
        ExpectCutsMatchTheFlatLayout();
        EXPECT_EQ(ModeOf(dir_ / "DRIVER"), 0444u);
    }
}

TEST_F(D88CutTest, FolderWhereNothingMayBeWrittenGetsOneLine) {
    const auto user = UnprivilegedUser();
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    // The other user has to be able to read the input whatever the umask made of its mode;
    // otherwise the run would end when opening it.
    ASSERT_EQ(chmod((dir_ / kInput).c_str(), 0644), 0);
    // Readable and searchable, but not writable: the input can be opened while no entry can be
    // made.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    options.user = user;
    options.environment = {"LANGUAGE=en"};
    const auto result = d88test::RunChild(kProgram, {"d88cut", kInput}, options);
    // Writing is allowed again as soon as the child has ended and before the test can return by
    // the skip, so that the folder does not stay locked.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    if (UserCouldNotStart(user, result)) {
        GTEST_SKIP() << "the program cannot be run as another user here: " << result.err;
    }
    EXPECT_EQ(result.out, Disk1Output()) << "standard output changed";
    EXPECT_EQ(result.err, FolderDeniesLine("Permission denied", dir_.path()));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(Outputs().empty());
}
#else
TEST_F(D88CutTest, ReadOnlyFileStaysAsItWasAndAHiddenOneStaysHidden) {
    const Bytes oldDriver{1, 2, 3};
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DRIVER").string(), oldDriver));
    ASSERT_TRUE(d88test::WriteFile((dir_ / "MUS00").string(), Bytes{4}));
    const std::wstring hidden = (dir_ / "MUS00").wstring();
    ASSERT_NE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
    // On Windows the standard library expresses the loss of the write permissions as the read-only
    // attribute of the file.
    fs::permissions(dir_ / "DRIVER",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);  // the read-only attribute
    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    // Restored after the run because Windows refuses to delete a read-only file, which would get
    // in the way of clearing the folder.
    fs::permissions(dir_ / "DRIVER", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err.rfind("d88cut: DRIVER: cannot write: ", 0), 0u) << result.err;
    // The reason is the system's text, so only the start of the line is compared above; counting
    // the line ends shows that no second file was reported, in particular not the hidden MUS00.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(Output("DRIVER"), oldDriver);
    EXPECT_EQ(Outputs(), AllCutNames());
    ExpectCutsMatchTheFlatLayout({"DRIVER"});
    const DWORD attributes = GetFileAttributesW(hidden.c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "the replaced file is no longer hidden";
}
#endif

// A number that no process has: above the largest that Linux gives, and no multiple of four,
// as every Windows process number is.
constexpr const char* kNoProcess = "4194999";

TEST_F(D88CutTest, LeftoversOfKilledRunsGoButNoLiveRunsFile) {
    // The number of the test's own process, which is certainly running while the child looks at
    // the folder.
    const std::string live = std::to_string(common::platform::ProcessId());
    struct Leftover {
        std::string name;
        bool old;
        bool directory;
        bool goes;
    };
    // Only the first entry may go: the exact name pattern, a process that does not exist, an old
    // time and a regular file. Each later entry breaks one of these conditions: too young, a live
    // process, a directory, a counter that is no number, something before or after the pattern, or
    // a process number of twenty digits, which does not fit into 64 bits.
    const Leftover leftovers[] = {
        {std::string("d88cut-") + kNoProcess + "-0.tmp", true, false, true},
        // Too young: its process may run where this system cannot see it.
        {std::string("d88cut-") + kNoProcess + "-1.tmp", false, false, false},
        {"d88cut-" + live + "-7.tmp", true, false, false},
        {std::string("d88cut-") + kNoProcess + "-2.tmp", true, true, false},
        {std::string("d88cut-") + kNoProcess + "-x.tmp", true, false, false},
        {std::string("my-d88cut-") + kNoProcess + "-3.tmp", true, false, false},
        {"d88cut-99999999999999999999-0.tmp", true, false, false},  // no process number
        {std::string("d88cut-") + kNoProcess + "-4.tmp.d88", true, false, false},
    };
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    // Starts with the thirteen cuts and gains each leftover that must survive, so that one
    // comparison finds both a file deleted wrongly and one kept wrongly.
    std::set<std::string> staying = AllCutNames();
    for (const Leftover& leftover : leftovers) {
        const fs::path path = dir_ / leftover.name;
        if (leftover.directory) {
            fs::create_directory(path);
        } else {
            ASSERT_TRUE(d88test::WriteFile(path.string(), Bytes(10, 0x77)));
        }
        if (leftover.old) {
            std::error_code timeError;
            // Set after the file is written, as writing gives it the current time.
            fs::last_write_time(path, longAgo, timeError);
            // Windows' C library sets no time of a directory; it stays, old or not.
            ASSERT_TRUE(!timeError || leftover.directory) << timeError.message();
        }
        if (!leftover.goes) {
            staying.insert(leftover.name);
        }
    }
    const auto result = Run(Disks({Formatted(kDisk1)}), {});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Outputs(), staying);
    ExpectCutsMatchTheFlatLayout();
}

#ifdef D88TEST_FAIL_SYNCS_LIBRARY
// A disk 1 whose every cut differs from the formatted one's in every byte: the sectors of all
// tracks but the identification track complemented.
Bytes OtherDisk1() {
    Image disk = Formatted(kDisk1);
    // The records are reached by reference, so the changes are made in `disk` itself and are there
    // when the image is built.
    for (auto& [track, records] : disk.tracks) {
        // Track 1 holds the signature. Complemented, it would no longer say disk 1 and the second
        // run would cut nothing.
        if (track == 1) {
            continue;
        }
        for (d88test::Record& record : records) {
            for (std::uint8_t& byte : record.data) {
                // The operator ~ works on an int after promotion; the cast takes the low eight
                // bits back, so 0x55 becomes 0xAA.
                byte = static_cast<std::uint8_t>(~byte);
            }
        }
    }
    return Disks({disk});
}

// Takes its argument by value and changes the copy, so a slice of the flat layout can be passed in
// directly.
Bytes Complemented(Bytes bytes) {
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    return bytes;
}

TEST_F(D88CutTest, TwoRunsIntoOneFolderTakeTurns) {
    // The first run's writes are slowed down; the second starts while the first writes, with
    // another disk 1.
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    const ScratchDir elsewhere;
    ASSERT_TRUE(d88test::WriteFile((elsewhere / "other.d88").string(), OtherDisk1()));
    d88test::ChildResult second;
    bool secondStarted = false;
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    options.environment =
        d88test::Preloading(D88TEST_FAIL_SYNCS_LIBRARY, {"D88TEST_SYNC_DELAY_MS=100"});
    // Polls until a temporary file shows that the first run is in the middle of writing, and only
    // then starts the second. The check of `ended` keeps the loop from waiting for ever on a first
    // run that has failed or was too fast; in that case the flag stays false and the test says so.
    options.whileRunning = [&](long /*pid*/, const std::atomic<bool>& ended) {
        while (!ended && d88test::TemporaryFilesIn(dir_.path()).empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (ended) {
            return;
        }
        secondStarted = true;
        d88test::ChildOptions secondOptions;
        secondOptions.workDir = dir_.path();
        secondOptions.environment = {"LANGUAGE=en"};
        // Called inside the callback, while the first run is still going. The second run is not
        // slowed down, so if it did not wait it would overtake the first one.
        second = d88test::RunChild(kProgram, {"d88cut", (elsewhere / "other.d88").string()},
                                   secondOptions);
    };
    const auto first = d88test::RunChild(kProgram, {"d88cut", kInput}, options);
    ASSERT_TRUE(secondStarted) << "the first run ended before it wrote a file";
    EXPECT_EQ(first.out, Disk1Output());
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(second.out, Disk1Output());
    EXPECT_EQ(second.err, Line("d88cut: another run is writing its files into the folder " +
                               dir_.path().string() + "; this one waits until that one is done"));
    EXPECT_EQ(second.exitStatus, 0);
    // The second run's thirteen files, written once the first was done.
    for (const CutPlace& cut : kCuts) {
        // The second disk differs from the first in every byte of every cut, so a single byte left
        // by the first run, or a file that it wrote after the second one, would show up here.
        EXPECT_EQ(Output(cut.name),
                  Complemented(FlatSlice(cut.track, cut.sector, cut.skip, cut.length)))
            << cut.name;
    }
    EXPECT_EQ(Outputs(), AllCutNames());
}
#endif

// ---- Damaged runs

using d88test::Record;
using d88test::SectorOf;
using d88test::With;

const CutPlace& CutNamed(const std::string& name) {
    for (const CutPlace& cut : kCuts) {
        if (name == cut.name) {
            return cut;
        }
    }
    // A misspelt name in a case throws, which makes the test fail; a returned default would let it
    // compare against the wrong place.
    throw std::out_of_range(name);
}

struct DamageCase {
    const char* what;
    Image disk;          // a disk 1 with one cut damaged
    // Applied to the built file, so it takes bytes from the track that is stored last. 0 leaves
    // the file whole and the damage is then in the image alone.
    std::size_t cutOff;  // bytes cut off the end of its file
    const char* name;    // that cut
    int arrived;         // its bytes that the sectors delivered; -1: the file is not written
    std::string err;     // standard error

    Bytes File() const {
        Bytes file = Disks({disk});
        // There is just one image in the file, hence the cut falls at its end. `cutOff` must not
        // exceed the size of the file, because the subtraction is unsigned.
        file.resize(file.size() - cutOff);
        return file;
    }

    friend std::ostream& operator<<(std::ostream& os, const DamageCase& c) { return os << c.what; }
};

class DamageTest : public D88CutTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, KeepsWhatTheSectorsDeliveredAndSaysWhereTheRunBroke) {
    const DamageCase& c = GetParam();
    // 0 would count as written. Only -1 stands for a cut that is given up, which happens when its
    // first sector is missing or short.
    const bool written = c.arrived >= 0;
    const auto result = Run(c.File(), {});
    // A cut that is given up is also not announced, so its "cutting ..." line drops out. A cut
    // that breaks off later keeps the line.
    EXPECT_EQ(result.out, written ? Disk1Output() : Disk1Output({c.name}));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitStatus, 1);
    std::set<std::string> expected = AllCutNames();
    if (written) {
        // The sectors' bytes where they arrived, zeros for what never did (not what an earlier
        // cut left in the buffer).
        const CutPlace& cut = CutNamed(c.name);
        Bytes bytes = FlatSlice(cut.track, cut.sector, cut.skip, c.arrived);
        // The file keeps its full length. For the missing sector that is 5719 bytes from the disk
        // and 14686 - 5719 = 8967 zeros, although later sectors of the run are still on the disk:
        // the run ends at the first break.
        bytes.resize(static_cast<std::size_t>(cut.length), 0);
        EXPECT_EQ(Output(c.name), bytes);
    } else {
        expected.erase(c.name);
    }
    EXPECT_EQ(Outputs(), expected);
    ExpectCutsMatchTheFlatLayout({c.name});
    ExpectInputUnchanged();
}

// DATA runs from track 139 sector 6 on: 21 sectors there, 26 on track 140, 11 on track 141 and
// the first 7 bytes of its sector 12; its file starts 169 bytes into the run. Sector 3 of track
// 140 is the run's 24th.
constexpr int kDataBeforeTrack140Sector3 = 23 * 256 - 169;

// A track of the formatted layout takes 26 records of 16 + 256 bytes.
constexpr std::size_t kTrackBytes = 26 * 272;

// The short record adds what it still has: 5719 + 128 = 5847 bytes. In the last step only 7 bytes
// are wanted and 3 arrive, which gives 14686 - 7 + 3 = 14682; the message still speaks of 3 of
// 256, the size of the sector and not of the part needed. In the last two cases the very first
// sector fails, and then DRIVER is not written at all, even where the sector delivers 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Disk1, DamageTest,
    testing::Values(
        DamageCase{"missing sector", With([](Image& disk) { d88test::RemoveSector(disk, 140, 3); }),
                   0, "DATA", kDataBeforeTrack140Sector3,
                   Lines({"d88cut: DATA: only 5719 of 14686 bytes could be read: track 140, "
                          "sector C 70 H 0 R 3 N 1 is missing; the rest is written as zeros"})},
        DamageCase{"short record",
                   With([](Image& disk) { d88test::ShortenSector(disk, 140, 3, 128); }), 0, "DATA",
                   kDataBeforeTrack140Sector3 + 128,
                   Lines({"d88cut: DATA: only 5847 of 14686 bytes could be read: track 140, "
                          "sector C 70 H 0 R 3 N 1 is short: 128 of 256 bytes; the rest is "
                          "written as zeros"})},
        DamageCase{"short record in the last, partial step",
                   With([](Image& disk) { d88test::ShortenSector(disk, 141, 12, 3); }), 0, "DATA",
                   14686 - 7 + 3,
                   Lines({"d88cut: DATA: only 14682 of 14686 bytes could be read: track 141, "
                          "sector C 70 H 1 R 12 N 1 is short: 3 of 256 bytes; the rest is "
                          "written as zeros"})},
        // DRIVER ends with sectors 1 and 2 of track 151, stored last here; the file keeps 100
        // bytes of sector 2's data.
        DamageCase{"file ends inside a sector", With([](Image& disk) {
                       // With tracks 152 and 153 gone, the cut falls into track 151. Its 7072
                       // bytes keep 272 for sector 1, 16 for the header of sector 2 and 100 of
                       // that sector's data, 388 in all, so 6684 bytes are cut off. DRIVER needs
                       // 236 sectors; 235 arrive whole, and 235 * 256 + 100 = 60260.
                       disk.tracks.erase(152);
                       disk.tracks.erase(153);
                   }),
                   kTrackBytes - (272 + 16 + 100), "DRIVER", 235 * 256 + 100,
                   Lines({"d88cut: DRIVER: only 60260 of 60416 bytes could be read: track 151, "
                          "sector C 75 H 1 R 2 N 1 is short: 100 of 256 bytes; the rest is "
                          "written as zeros"})},
        DamageCase{"short sector recorded with an error", With([](Image& disk) {
                       d88test::ShortenSector(disk, 140, 3, 128);
                       // The same sector is both short and recorded with an error, so two lines
                       // are expected in a fixed order: first where the run broke, then the
                       // warning about the status.
                       SectorOf(disk, 140, 3).status = 0xB0;
                   }),
                   0, "DATA", kDataBeforeTrack140Sector3 + 128,
                   Lines({"d88cut: DATA: only 5847 of 14686 bytes could be read: track 140, "
                          "sector C 70 H 0 R 3 N 1 is short: 128 of 256 bytes; the rest is "
                          "written as zeros",
                          "d88cut: DATA: warning: track 140, sector C 70 H 0 R 3 N 1 was "
                          "recorded with status 0xB0 (data CRC error); its bytes may be wrong"})},
        DamageCase{"first sector missing", With([](Image& disk) { disk.tracks.erase(142); }), 0,
                   "DRIVER", -1,
                   Lines({"d88cut: DRIVER: not written: its first sector (track 142, sector C 71 "
                          "H 0 R 1 N 1) is missing"})},
        DamageCase{"first sector short",
                   With([](Image& disk) { d88test::ShortenSector(disk, 142, 1, 100); }), 0,
                   "DRIVER", -1,
                   Lines({"d88cut: DRIVER: not written: its first sector (track 142, sector C 71 "
                          "H 0 R 1 N 1) is short: 100 of 256 bytes"})}),
    d88test::CaseName<DamageCase>);

// ---- Sectors that the dump recorded as read with an error

struct RecordedErrorCase {
    const char* what;
    Image disk;
    std::string err;

    friend std::ostream& operator<<(std::ostream& os, const RecordedErrorCase& c) {
        return os << c.what;
    }
};

class RecordedErrorTest : public D88CutTest,
                          public testing::WithParamInterface<RecordedErrorCase> {};

// A recorded error does not stop a cut: the sector's bytes are there and are used as they are.
// Hence the exit status stays 0 and the files equal those of a sound disk; the warning is the only
// difference.
TEST_P(RecordedErrorTest, CutsAsEverAndWarnsOfTheSectors) {
    const auto result = Run(Disks({GetParam().disk}), {});
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Outputs(), AllCutNames());
    ExpectCutsMatchTheFlatLayout();
}

// One warning is expected for each cut, not for each sector: two marked sectors in MUS05 share a
// single line that lists them in order. A sector counts as soon as a part of it is used, as with
// MUS00, which skips the first 58 bytes of its marked sector. A status without a known name is
// reported too, as an unknown result code.
INSTANTIATE_TEST_SUITE_P(
    Disk1, RecordedErrorTest,
    testing::Values(
        RecordedErrorCase{"data CRC error inside DATA",
                          With([](Image& disk) { SectorOf(disk, 140, 3).status = 0xB0; }),
                          Lines({"d88cut: DATA: warning: track 140, sector C 70 H 0 R 3 N 1 was "
                                 "recorded with status 0xB0 (data CRC error); its bytes may be "
                                 "wrong"})},
        RecordedErrorCase{"ID CRC error in a first sector, partly skipped",
                          With([](Image& disk) { SectorOf(disk, 49, 11).status = 0xA0; }),
                          Lines({"d88cut: MUS00: warning: track 49, sector C 24 H 1 R 11 N 1 was "
                                 "recorded with status 0xA0 (ID CRC error); its bytes may be "
                                 "wrong"})},
        RecordedErrorCase{"a result that is not named an error",
                          With([](Image& disk) { SectorOf(disk, 151, 2).status = 0xE0; }),
                          Lines({"d88cut: DRIVER: warning: track 151, sector C 75 H 1 R 2 N 1 was "
                                 "recorded with status 0xE0 (no address mark); its bytes may be "
                                 "wrong"})},
        RecordedErrorCase{
            "two sectors of one MUS file", With([](Image& disk) {
                SectorOf(disk, 51, 12).status = 0xF0;
                SectorOf(disk, 51, 13).status = 0x35;
            }),
            Lines({"d88cut: MUS05: warning: 2 sectors were recorded with an error status, so "
                   "their bytes may be wrong: track 51, sector C 25 H 1 R 12 N 1 with status 0xF0 "
                   "(no data mark); track 51, sector C 25 H 1 R 13 N 1 with status 0x35 (unknown "
                   "result code)"})},
        RecordedErrorCase{"normal ends, deleted data, and errors outside every cut",
                          With([](Image& disk) {
                              // Status 0x10, a deleted mark and another density are no errors,
                              // even inside DATA, and must not cause a warning.
                              SectorOf(disk, 140, 3).status = 0x10;
                              SectorOf(disk, 140, 3).deleted = 0x10;
                              SectorOf(disk, 140, 4).density = 0x40;
                              // The remaining marks are real error codes, but on sectors that no
                              // cut takes bytes from. The last one is the direct neighbour of
                              // MUS00's first sector, which would be reported if the run were
                              // counted one sector too early.
                              SectorOf(disk, 1, 1).status = 0xB0;  // the identification sector
                              SectorOf(disk, 0, 1).status = 0xB0;
                              SectorOf(disk, 49, 10).status = 0xB0;  // just before MUS00
                          }),
                          ""}),
    d88test::CaseName<RecordedErrorCase>);

// ---- Standard output that cannot be written

#ifndef _WIN32
TEST_F(D88CutTest, FullStandardOutputIsReported) {
    // /dev/full is a device on which every write fails for lack of space; systems without it
    // cannot run this test.
    if (!fs::is_character_file("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not a character device here";
    }
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    // In the script, "$0" is the program's path and "$1" the input. The exec puts the program in
    // the place of the shell, so the exit status that arrives is the program's own.
    const auto result = d88test::RunChild(
        "/bin/sh", {"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", kProgram, kInput}, options);
    EXPECT_EQ(result.err, Lines({"d88cut: standard output: write error: No space left on device"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(Outputs(), AllCutNames());  // the run itself went through
    ExpectCutsMatchTheFlatLayout();
}

// The script closes descriptor 1 before the program starts. On POSIX systems the next file opened
// gets the lowest free number, so a program that did not look out for this could write its
// messages into a file it has just opened. The comparisons at the end cover that as well as the
// reported reason.
TEST_F(D88CutTest, ClosedStandardOutputIsReportedWithTheReason) {
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    const auto result = d88test::RunChild(
        "/bin/sh", {"sh", "-c", "exec \"$0\" \"$1\" 1>&-", kProgram, kInput}, options);
    EXPECT_EQ(result.err, Lines({"d88cut: standard output: write error: Bad file descriptor"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(Outputs(), AllCutNames());
    ExpectCutsMatchTheFlatLayout();
}
#endif

// ---- Inputs that cannot seek, and read errors

#ifndef _WIN32
using Contents = std::map<std::string, Bytes>;

// The files in `dir` and their bytes, leaving out `input`.
Contents ContentsOf(const fs::path& dir, const std::string& input = "") {
    // Maps each name to its bytes, so that two folders can be compared in one step: a missing
    // file, an additional one and a changed one all make the maps unequal.
    Contents contents;
    for (const std::string& name : FileNames(dir)) {
        if (name != input) {
            contents[name] = d88test::ReadWholeFile(dir / name);
        }
    }
    return contents;
}

TEST_F(D88CutTest, InputThatCannotSeekGivesWhatTheFileGives) {
    // A damaged chain, so that the messages are compared too: an image of no known disk, then
    // disk 1 with a missing sector and one recorded with an error.
    Image disk = Formatted(kDisk1);
    // Removes the third record of the track, which holds sector 3, so DATA breaks off there. The
    // mark set on the next line lies in MUS05, so one run gives both kinds of message.
    disk.tracks[140].erase(disk.tracks[140].begin() + 2);
    SectorOf(disk, 51, 12).status = 0xB0;
    const Bytes file = Disks({SignatureOnly(0x42), disk});
    // The run on a regular file supplies the expected values for the others. This works because
    // its messages name the cuts and the sectors, but not the input, whose path is different in
    // each of the ways below.
    const auto fromFile = Run(file, {});
    ASSERT_EQ(fromFile.exitStatus, 1);
    ASSERT_NE(fromFile.err, "");
    const Contents cut = ContentsOf(dir_.path(), kInput);
    // All thirteen must exist, the damaged DATA included, which is filled up with zeros. Without
    // this check an empty folder could equal another empty folder.
    ASSERT_EQ(cut.size(), 13u);
    // An absolute path, because the runs below work in other folders.
    const std::string input = (dir_ / kInput).string();

    struct Way {
        const char* what;
        std::string program;
        std::vector<std::string> argv;
        // True where the test itself writes the file into the child's standard input; the two
        // shell scripts start cat for this.
        bool feedStandardInput;
    };
    // The pipe is created outside the folder where the cuts go, as it would otherwise appear among
    // the files that are compared.
    const ScratchDir fifoDir;
    const std::string fifo = (fifoDir / "fifo").string();
    // The scripts receive the program as "$0", the input as "$1" and the pipe as "$2". In the last
    // one cat has to run in the background: opening a FIFO waits for the other end, so without the
    // & the program would not get started.
    const Way ways[] = {
        {"cat FILE | d88cut /dev/stdin", kProgram, {"d88cut", "/dev/stdin"}, true},
        {"process substitution",
         "/bin/bash",
         {"bash", "-c", "\"$0\" <(cat \"$1\")", kProgram, input},
         false},
        {"named pipe",
         "/bin/bash",
         {"bash", "-c", "mkfifo \"$2\" && { cat \"$1\" > \"$2\" & } && \"$0\" \"$2\"", kProgram,
          input, fifo},
         false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const ScratchDir out;
        d88test::ChildOptions options;
        options.workDir = out.path();
        if (way.feedStandardInput) {
            options.input = d88test::InputOf(file, file.size());
        }
        const auto result = d88test::RunChild(way.program, way.argv, options);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.out, fromFile.out);
        EXPECT_EQ(result.err, fromFile.err);
        EXPECT_EQ(result.exitStatus, fromFile.exitStatus);
        EXPECT_TRUE(ContentsOf(out.path()) == cut) << "the cut files differ";
    }
    ExpectInputUnchanged();
}

// The limit is tested exactly at its edge: an input of the maximum size is cut, and one more byte
// makes the program refuse it. The refusal has to come before anything is printed or written.
TEST_F(D88CutTest, InputThatCannotSeekIsReadUpToTheCap) {
    const Bytes disk1 = Disks({Formatted(kDisk1)});
    for (const std::size_t size : {d88::kMaxStreamedInput, d88::kMaxStreamedInput + 1}) {
        SCOPED_TRACE(size);
        const ScratchDir out;
        d88test::ChildOptions options;
        options.workDir = out.path();
        options.input = d88test::InputOf(disk1, size);  // disk 1, then zeros
        const auto result = d88test::RunChild(kProgram, {"d88cut", "/dev/stdin"}, options);
        // Here the zeros after the image do no harm, since the search ends at disk 1, which comes
        // first in the file.
        if (size == d88::kMaxStreamedInput) {
            EXPECT_EQ(result.out, Disk1Output());
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(FileNames(out.path()), AllCutNames());
        } else {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, Lines({"d88cut: /dev/stdin: more than 256 MiB, the most that is "
                                         "read from an input that cannot seek"}));
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_TRUE(FileNames(out.path()).empty());
        }
    }
}
#endif

#ifdef D88TEST_FAIL_READS_LIBRARY
// 63 images without tracks (or a small one first), then disk 1. No more than 64 images are
// indexed, so opening the file reads only their headers, all in its first 44 KiB: a fault placed
// farther on hits the reads of the run alone. Disk 1's track 0 ends in 512 KiB of records that
// no search reaches, so its identification sector lies far from every header; its tracks 51 and 52
// are stored last, beyond a further 1 MiB that is never read, so that the cuts before MUS03 (which
// runs on from track 50 into track 51) read nothing near them.
struct FaultFixture {
    Bytes file;
    std::size_t disk1Size = 0;             // of the disk-1 image at the end of the file
    std::int64_t identificationTrack = 0;  // where disk 1's track 1 starts in the file
    std::int64_t track51 = 0;              // where its track 51 starts
};

std::int32_t TrackTableEntry(const Bytes& image, int track) {
    std::int32_t value = 0;
    // Puts together the four bytes of a table entry, lowest byte first in the file, by starting
    // with the highest. Entry 1 lies at 0x24; with the bytes B0 02 00 00 there the value goes 0,
    // 0, 2, and 2 * 256 + 176 = 688. The result counts from the start of the image, not of the
    // file.
    for (int i = 3; i >= 0; --i) {
        value = value * 256 + image[static_cast<std::size_t>(0x20 + 4 * track + i)];
    }
    return value;
}

FaultFixture MakeFaultFixture(const Image& firstImage = Image{}) {
    Record filler;
    // An address that no lookup of the program asks for, so these records take up space and are
    // passed over.
    filler.c = 99;
    filler.r = 99;
    filler.data.assign(65535, 0xEE);
    Image disk = Formatted(kDisk1);
    // Eight records of 65535 bytes and their headers give a little over 512 KiB. They stand behind
    // the ordinary records of track 0 and push track 1 away from the image's header.
    disk.tracks[0].insert(disk.tracks[0].end(), 8, filler);
    disk.tracks[155] = std::vector<Record>(16, filler);
    // Tracks are laid out by ascending number, so copies under 160 and 161 land behind the 1 MiB
    // of track 155. The originals are then removed, which leaves the data of tracks 51 and 52 in
    // one place only, at the end.
    disk.tracks[160] = disk.tracks[51];
    disk.tracks[161] = disk.tracks[52];
    disk.tracks.erase(51);
    disk.tracks.erase(52);
    // Built once only to learn where the copies come to lie; the second build below uses the same
    // tracks and so gives the same places.
    const Bytes laidOut = d88test::BuildImage(disk);
    // Overrides entries of the track table: 51 and 52 point to the copies, and 155, 160 and 161
    // are entered as absent. To the program this is an ordinary disk 1 whose tracks happen to be
    // stored in an unusual order.
    disk.trackOffsets = {{51, TrackTableEntry(laidOut, 160)},
                         {52, TrackTableEntry(laidOut, 161)},
                         {155, 0},
                         {160, 0},
                         {161, 0}};
    std::vector<Image> images(63, Image{});
    images.front() = firstImage;
    FaultFixture fixture;
    fixture.file = Disks(images);
    const auto disk1Offset = static_cast<std::int64_t>(fixture.file.size());
    const Bytes disk1 = d88test::BuildImage(disk);
    fixture.disk1Size = disk1.size();
    fixture.file.insert(fixture.file.end(), disk1.begin(), disk1.end());
    // Table entries count from the start of their image, so the size of the 63 images in front is
    // added to get a position in the file.
    fixture.identificationTrack = disk1Offset + TrackTableEntry(disk1, 1);
    fixture.track51 = disk1Offset + TrackTableEntry(disk1, 51);
    return fixture;
}

// Reads of the input fail with EIO from byte `failFrom` on.
d88test::ChildOptions FailingReads(const fs::path& workDir, const fs::path& input,
                                   std::int64_t failFrom) {
    // The options also set the working folder, because the tests run this child in a fresh folder
    // while the input stays in the fixture's own.
    d88test::ChildOptions options;
    options.workDir = workDir;
    options.environment = {std::string("LD_PRELOAD=") + D88TEST_FAIL_READS_LIBRARY,
                           "D88TEST_FAIL_PATH=" + input.string(),
                           "D88TEST_FAIL_FROM=" + std::to_string(failFrom)};
#if defined(__SANITIZE_ADDRESS__)
    // The preloaded library comes before the sanitizer's runtime.
    options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    return options;
}

TEST_F(D88CutTest, ReadErrorIsReportedAndEndsTheRun) {
    const FaultFixture fixture = MakeFaultFixture();
    // A run without a fault comes first, and it also puts the input into place. If the unusual
    // layout itself kept a file from being cut, the later cases would say nothing about read
    // errors.
    const auto whole = Run(fixture.file, {});
    ASSERT_EQ(whole.out, Disk1Output()) << "the fixture itself must cut whole";
    ASSERT_EQ(whole.exitStatus, 0);

    struct Fault {
        const char* what;
        std::int64_t failFrom;
        std::vector<std::string> cut;  // the files cut before it
    };
    // The program has not printed anything when the file cannot be read on opening or at the
    // identification sector. MUS03 starts in sector 25 of track 50 and needs track 51, so its
    // first sectors still arrive; the error then has to discard them and end the run, and the five
    // cuts before it stay.
    const Fault faults[] = {
        {"in the identification read", fixture.identificationTrack, {}},
        {"in the middle of MUS03's run",
         fixture.track51,
         {"DRIVER", "DATA", "MUS00", "MUS01", "MUS02"}},
        {"in opening the file", 0, {}},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        const ScratchDir out;
        // Stands in for a result of an earlier run. A read error must not be treated like a short
        // sector: no zero-filled MUS03 may replace it.
        const Bytes oldMus03{1, 2, 3};  // from an earlier run
        ASSERT_TRUE(d88test::WriteFile((out / "MUS03").string(), oldMus03));
        const auto result =
            d88test::RunChild(kProgram, {"d88cut", (dir_ / kInput).string()},
                              FailingReads(out.path(), dir_ / kInput, fault.failFrom));
        // An empty list stands for a fault before the disk was recognised, so even the "Disk 1"
        // line must be absent. In the MUS03 case that line and five "cutting ..." lines are
        // expected, and none for MUS03.
        std::string expectedOut = fault.cut.empty() ? "" : Lines({Recognised(1)});
        for (const std::string& name : fault.cut) {
            expectedOut += Lines({"cutting ... " + name});
        }
        EXPECT_EQ(result.out, expectedOut);
        EXPECT_EQ(result.err, Lines({"d88cut: " + (dir_ / kInput).string() +
                                     ": read error: Input/output error"}));
        EXPECT_EQ(result.exitStatus, 1);
        std::set<std::string> expected(fault.cut.begin(), fault.cut.end());
        expected.insert("MUS03");
        EXPECT_EQ(FileNames(out.path()), expected);  // and no temporary file
        EXPECT_EQ(d88test::ReadWholeFile(out / "MUS03"), oldMus03);
        for (const std::string& name : fault.cut) {
            const CutPlace& cut = CutNamed(name);
            EXPECT_EQ(d88test::ReadWholeFile(out / name),
                      FlatSlice(cut.track, cut.sector, cut.skip, cut.length))
                << name;
        }
    }
}

TEST_F(D88CutTest, ReadErrorWhereOnlyAReadAheadGoesIsNoErrorOfTheRun) {
    // Disk 1 comes first, its identification sector after 1,100 records that the search walks
    // past; then an image whose track 1 lies in bytes that cannot be read. While the long walk
    // goes on, the reader reads ahead where the next image's walk begins; but d88cut stops at
    // disk 1 and never asks for that walk, so the run cuts all as if the bytes were sound.
    Record filler;
    filler.c = 99;
    filler.r = 99;
    Image disk = Formatted(kDisk1);
    // The records go in front of the identification sector, so that the search for it has to walk
    // past each of them before it finds the signature.
    disk.tracks[1].insert(disk.tracks[1].begin(), 1100, filler);
    Image next;
    next.tracks[0] = std::vector<Record>(4, filler);
    next.tracks[0].front().data.assign(60000, 0xEE);  // track 1 well past the image's header
    next.tracks[1] = {filler};
    const Bytes nextImage = d88test::BuildImage(next);
    const Bytes file = Disks({disk, next});
    // The second image starts at the file's size less its own; adding its table entry for track 1
    // gives the place of the first unreadable byte. The image's header stays readable, so opening
    // the file succeeds.
    const auto failFrom =
        static_cast<std::int64_t>(file.size() - nextImage.size()) + TrackTableEntry(nextImage, 1);
    const auto whole = Run(file, {});
    ASSERT_EQ(whole.out, Disk1Output()) << "the fixture itself must cut whole";
    const ScratchDir out;
    const auto result = d88test::RunChild(kProgram, {"d88cut", (dir_ / kInput).string()},
                                          FailingReads(out.path(), dir_ / kInput, failFrom));
    EXPECT_EQ(result.out, Disk1Output());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(D88CutTest, ReadErrorInTheSearchForALaterDisk1ChangesNothing) {
    // Disk 2, then the fixture's images: the search for a later disk 1 reads the identification
    // sector of its disk 1, 63 images on, and only there is an error placed.
    const FaultFixture fixture = MakeFaultFixture(SignatureOnly(kDisk2));
    // The run without a fault must give the hint about image 63. This proves that the search does
    // reach that sector, so the silence in the second run is due to the error and to nothing else.
    const auto whole = Run(fixture.file, {});
    ASSERT_EQ(whole.err, LaterDisk1(63)) << "the fixture's disk 1 must be found";
    const ScratchDir out;
    const auto result =
        d88test::RunChild(kProgram, {"d88cut", (dir_ / kInput).string()},
                          FailingReads(out.path(), dir_ / kInput, fixture.identificationTrack));
    // The disk asked for was recognised before the extra search began. An error in that search
    // therefore costs only the hint: no message, status 0 and the normal output.
    EXPECT_EQ(result.out, Lines({Recognised(2)}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(FileNames(out.path()).empty());
}

TEST_F(D88CutTest, ReadErrorInBytesNoCutNeedsChangesNothing) {
    // The reads of a cut bring in more than the cut needs: an error in those bytes alone, here
    // one block beyond the last track that DRIVER reads, takes nothing from the run.
    const FaultFixture fixture = MakeFaultFixture();
    const auto whole = Run(fixture.file, {});
    ASSERT_EQ(whole.out, Disk1Output());
    const Bytes disk1(fixture.file.end() - static_cast<std::ptrdiff_t>(fixture.disk1Size),
                      fixture.file.end());
    const std::int64_t track152 =
        static_cast<std::int64_t>(fixture.file.size() - fixture.disk1Size) +
        TrackTableEntry(disk1, 152);
    constexpr std::int64_t kBlock = 16 * 1024;
    // Finds the block that holds the start of track 152 and goes two blocks on, which leaves at
    // least one whole block between. If the track starts at 1,000,000, that is block 61, and the
    // fault begins at 63 * 16384 = 1,032,192. Tracks 152 and 153 take 14,144 bytes together, so
    // the fault falls into the filler of track 155, which no cut uses.
    const std::int64_t failFrom = (track152 / kBlock + 2) * kBlock;
    const ScratchDir out;
    d88test::ChildOptions options = FailingReads(out.path(), dir_ / kInput, failFrom);
    // An upper end for the fault: without it the reads of tracks 51 and 52, stored at the end of
    // the file, would fail too.
    options.environment.push_back("D88TEST_FAIL_TO=" + std::to_string(failFrom + kBlock));
    const auto result = d88test::RunChild(kProgram, {"d88cut", (dir_ / kInput).string()}, options);
    EXPECT_EQ(result.out, whole.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    for (const CutPlace& cut : kCuts) {
        EXPECT_EQ(d88test::ReadWholeFile(out / cut.name),
                  FlatSlice(cut.track, cut.sector, cut.skip, cut.length))
            << cut.name;
    }
}

TEST_F(D88CutTest, ReadErrorOfAPipeIsAReadError) {
    // A pipe is read whole before anything else: an error partway is the input's, not a file
    // that ends early.
    const Bytes file = Disks({Formatted(kDisk1)});
    // Byte 300,000 lies far behind the identification sector. A program that worked on the bytes
    // as they came would already have printed that it recognised disk 1; the empty output shows
    // that the whole pipe is read first.
    d88test::ChildOptions options = FailingReads(dir_.path(), "/dev/stdin", 300'000);
    options.input = d88test::InputOf(file, file.size());
    const auto result = d88test::RunChild(kProgram, {"d88cut", "/dev/stdin"}, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Lines({"d88cut: /dev/stdin: read error: Input/output error"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(D88CutTest, ReadErrorLineEscapesTheControlBytesOfTheName) {
    const std::string name = "disk\x1B[2J\x07.d88";
    ASSERT_TRUE(d88test::WriteFile((dir_ / name).string(), Disks({Formatted(kDisk1)})));
    const auto result =
        d88test::RunChild(kProgram, {"d88cut", name}, FailingReads(dir_.path(), dir_ / name, 0));
    // The doubled backslashes stand for single ones: the message must hold the four visible
    // characters \x1B and \x07 in place of the two control bytes.
    EXPECT_EQ(result.err, Lines({"d88cut: disk\\x1B[2J\\x07.d88: read error: Input/output error"}));
    EXPECT_EQ(result.exitStatus, 1);
}
#endif

#ifdef D88TEST_FAIL_SYNCS_LIBRARY
// ---- Signals, and flushes to stable storage that fail

// The run, with every flush of a file to stable storage slowed down by `delayMs`, and `signal`
// sent as soon as a temporary file stands in the folder.
struct SignalCase {
    const char* what;
    // The signal that the test sends; what the run makes of it is stated separately below, as an
    // ignored signal ends nothing.
    int signal;
    const char* shell;  // how the shell starts the program, or null to start it directly
    // 20 seconds keep the program inside its first flush long enough for the signal to find it
    // there. The ignored signal uses 50 milliseconds, because that run goes on and has to wait at
    // every flush.
    int delayMs;
    int endingSignal;             // the signal that ends the run, 0 when it ends by itself
    std::size_t temporariesLeft;  // 0 but where no handler can run

    friend std::ostream& operator<<(std::ostream& os, const SignalCase& c) { return os << c.what; }
};

class SignalTest : public D88CutTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, LeavesNoTemporaryFileAndEndsAsTheSignalEndsIt) {
    const SignalCase& c = GetParam();
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    // DRIVER is the first file to be cut, so it is the one being written when the signal comes.
    // The old bytes show afterwards whether the half-finished file took its name.
    const Bytes oldDriver{1, 2, 3};
    ASSERT_TRUE(d88test::WriteFile((dir_ / "DRIVER").string(), oldDriver));
    // Atomic because it is set by the callback that watches the folder. It distinguishes a run
    // that survived the signal from one that ended before the signal was sent.
    std::atomic<bool> sent{false};
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    options.environment = d88test::Preloading(
        D88TEST_FAIL_SYNCS_LIBRARY, {"D88TEST_SYNC_DELAY_MS=" + std::to_string(c.delayMs)});
    options.whileRunning = d88test::SignalWhileWriting(dir_.path(), c.signal, sent);
    const auto result =
        c.shell == nullptr
            ? d88test::RunChild(kProgram, {"d88cut", kInput}, options)
            : d88test::RunChild("/bin/sh", {"sh", "-c", c.shell, kProgram, kInput}, options);
    ASSERT_TRUE(sent) << "the program ended before it wrote a file";
    // The program has to die of the signal itself and not exit with a status of its own, so that a
    // shell or a script that started it can see what happened.
    EXPECT_EQ(result.endingSignal, c.endingSignal);
    EXPECT_EQ(d88test::TemporaryFilesIn(dir_.path()).size(), c.temporariesLeft);
    if (c.endingSignal != 0) {
        EXPECT_EQ(Output("DRIVER"), oldDriver) << "the file being written took its name";
    } else {
        EXPECT_EQ(result.exitStatus, 0);
        ExpectCutsMatchTheFlatLayout();
    }
    ExpectInputUnchanged();
}

// A signal ignored at the start of a program stays ignored across exec, which the trap with an
// empty action makes use of; the program must not install its own handler over it. There the run
// has to finish with all cuts and status 0. SIGKILL cannot be caught, so its temporary file is
// expected to remain, one and not more.
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    testing::Values(SignalCase{"SIGINT", SIGINT, nullptr, 20000, SIGINT, 0},
                    SignalCase{"SIGTERM", SIGTERM, nullptr, 20000, SIGTERM, 0},
                    SignalCase{"SIGHUP", SIGHUP, nullptr, 20000, SIGHUP, 0},
                    SignalCase{"SIGPIPE", SIGPIPE, nullptr, 20000, SIGPIPE, 0},
                    // nohup: a signal that the program was started to ignore stays ignored.
                    SignalCase{"ignored SIGHUP", SIGHUP, "trap '' HUP; exec \"$0\" \"$1\"", 50, 0,
                               0},
                    // No handler runs for SIGKILL: the one temporary file stays.
                    SignalCase{"SIGKILL", SIGKILL, nullptr, 20000, SIGKILL, 1}),
    d88test::CaseName<SignalCase>);

// The two faults fall on different sides of the moment when the file gets its name. A failed flush
// of the file comes before it, so the old DRIVER stays and no new file appears. A failed flush of
// the directory comes after it, so the new files are in place, but the run still counts as failed.
TEST_F(D88CutTest, FailedSyncOfTheFileOrItsDirectoryIsAFailure) {
    struct Case {
        const char* failing;
        const char* reason;
        bool written;  // the new file stands at its name all the same
    };
    const Case cases[] = {
        {"file", "Input/output error", false},
        {"directory", "the sync of its directory failed: Input/output error", true},
    };
    input_ = Disks({Formatted(kDisk1)});
    ASSERT_TRUE(d88test::WriteFile((dir_ / kInput).string(), input_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        const ScratchDir out;
        const Bytes oldDriver{1, 2, 3};
        ASSERT_TRUE(d88test::WriteFile((out / "DRIVER").string(), oldDriver));
        d88test::ChildOptions options;
        options.workDir = out.path();
        options.environment = d88test::Preloading(D88TEST_FAIL_SYNCS_LIBRARY,
                                                  {std::string("D88TEST_SYNC_FAIL=") + c.failing});
        const auto result =
            d88test::RunChild(kProgram, {"d88cut", (dir_ / kInput).string()}, options);
        EXPECT_EQ(result.out, Disk1Output());
        std::string err;
        // Each of the thirteen cuts is tried and reported on its own line; unlike a folder in
        // which nothing can be created, a failed flush does not end the run at the first file.
        for (const CutPlace& cut : kCuts) {
            err += Lines({std::string("d88cut: ") + cut.name + ": cannot write: " + c.reason});
        }
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(d88test::TemporaryFilesIn(out.path()).empty());
        if (c.written) {
            EXPECT_EQ(FileNames(out.path()), AllCutNames());
            EXPECT_EQ(d88test::ReadWholeFile(out / "DRIVER"), FlatSlice(142, 1, 0, 60416));
        } else {
            // DRIVER was there before the run; the other twelve names must not appear, and the old
            // DRIVER must keep its three bytes.
            EXPECT_EQ(FileNames(out.path()), std::set<std::string>{"DRIVER"});
            EXPECT_EQ(d88test::ReadWholeFile(out / "DRIVER"), oldDriver);
        }
    }
}
#endif

}  // namespace
