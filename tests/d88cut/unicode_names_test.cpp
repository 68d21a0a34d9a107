// d88cut on files and folders named beyond ASCII (Japanese, accented Latin letters, a character
// outside the Basic Multilingual Plane): each run must give what a run on the same bytes under
// a plain name gives. On Windows this is the test of the UTF-16 command line and the
// wide-character file calls; elsewhere names are bytes and it must hold all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/unicode_names.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::PathIn;
using d88test::ScratchDir;
using d88test::Utf8;

const char* const kProgram = D88CUT_EXE;
constexpr std::size_t kCutCount = 13;
constexpr const char* kPlainName = "disks.d88";

// What a run printed and returned, and the files it left beside its input.
struct Outcome {
    d88test::ChildResult result;
    std::map<std::string, Bytes> files;  // by UTF-8 name
};

Bytes Disk1() {
    return d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
}

d88test::ChildResult RunIn(const fs::path& workDir, const std::vector<std::string>& argv) {
    d88test::ChildOptions options;
    options.workDir = workDir;
    d88test::ChildResult result = d88test::RunChild(kProgram, argv, options);
    EXPECT_TRUE(result.started) << kProgram;
    return result;
}

// Runs d88cut in `workDir` on `input` (UTF-8, as typed) and collects every file of `workDir`
// but `inputName`.
Outcome Cut(const fs::path& workDir, const std::string& input, const std::string& inputName) {
    Outcome outcome{RunIn(workDir, {"d88cut", input}), {}};
    for (const auto& entry : fs::directory_iterator(workDir)) {
        const std::string name = Utf8(entry.path().filename());
        if (name != inputName) {
            outcome.files[name] = d88test::ReadWholeFile(entry.path());
        }
    }
    return outcome;
}

// The run on the same bytes under a plain name, in a folder of its own: the thirteen files.
const Outcome& PlainRun() {
    static const ScratchDir dir;
    static const Outcome outcome = [] {
        EXPECT_TRUE(d88test::WriteFile((dir / kPlainName).string(), Disk1()));
        return Cut(dir.path(), kPlainName, kPlainName);
    }();
    return outcome;
}

void ExpectLikeThePlainRun(const Outcome& outcome) {
    const Outcome& plain = PlainRun();
    ASSERT_EQ(plain.result.exitStatus, 0) << plain.result.err;
    ASSERT_EQ(plain.files.size(), kCutCount);
    EXPECT_EQ(outcome.result.out, plain.result.out);
    EXPECT_EQ(outcome.result.err, plain.result.err);
    EXPECT_EQ(outcome.result.exitStatus, plain.result.exitStatus);
    EXPECT_EQ(outcome.files, plain.files);
}

using d88test::Line;

// ---- Input files

struct NameCase {
    const char* what;
    std::string name;

    friend std::ostream& operator<<(std::ostream& os, const NameCase& testCase) {
        return os << testCase.what;
    }
};

class InputNameTest : public testing::TestWithParam<NameCase> {
  protected:
    ScratchDir dir_;
};

TEST_P(InputNameTest, CutsAsFromAPlainName) {
    const std::string& name = GetParam().name;
    ASSERT_TRUE(d88test::WriteFileAt(PathIn(dir_.path(), name), Disk1()));
    ExpectLikeThePlainRun(Cut(dir_.path(), name, name));
    EXPECT_EQ(d88test::ReadWholeFile(PathIn(dir_.path(), name)), Disk1()) << "the input changed";
}

// The name as an ordinary main() receives it: on Windows in the ANSI code page, as d88cut shows
// the names in its English lines.
std::string AsMainReceivesIt(const std::string& invocation);

// Why a missing file cannot be opened, in the system's words.
std::string NotFound() {
#ifdef _WIN32
    constexpr int kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
    return std::system_category().message(kFileNotFound);
#else
    return std::make_error_code(std::errc::no_such_file_or_directory).message();
#endif
}

TEST_P(InputNameTest, MissingFileIsReportedAsBeforeAndThenByName) {
    const std::string& name = GetParam().name;
    const auto result = RunIn(dir_.path(), {"d88cut", name});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // The line the tool has always written, byte for byte, then the English one.
    EXPECT_EQ(result.err,
              Line("\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
                   "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.") +
                  Line("d88cut: " + AsMainReceivesIt(name) + ": cannot be opened: " + NotFound()));
}

// How the command in a hint quotes a name that is not ASCII: for cmd on Windows, else for the
// shell.
#ifdef _WIN32
const std::string kQuote = "\"";
#else
const std::string kQuote = "'";
#endif

TEST_P(InputNameTest, HintsShowTheNameAsTheOtherLinesDo) {
    const std::string& name = GetParam().name;
    ASSERT_TRUE(d88test::WriteFileAt(
        PathIn(dir_.path(), name),
        d88test::BuildFile({d88test::IdentificationOnlyDisk(d88test::kDisk2Signature),
                            d88test::IdentificationOnlyDisk(d88test::kDisk1Signature)})));
    const auto result = RunIn(dir_.path(), {"d88cut", name});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, Line("Disk 2 \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD."));
    EXPECT_EQ(result.err,
              Line("d88cut: " + AsMainReceivesIt(name) +
                   ": image 1 holds disk 1. To cut it, make it a file of its own and cut that:") +
                  Line("  d88info --extract=1 DISK1.d88 " + kQuote + AsMainReceivesIt(name) +
                       kQuote + " && d88cut DISK1.d88"));
}

INSTANTIATE_TEST_SUITE_P(Names, InputNameTest,
                         testing::Values(NameCase{"Japanese", d88test::kJapaneseName},
                                         NameCase{"accented Latin", d88test::kAccentedName},
                                         NameCase{"beyond the BMP", d88test::kAstralName}),
                         d88test::CaseName<NameCase>);

// ---- Folders

// A scratch folder with a folder of a Japanese name in it.
class JapaneseFolderTest : public testing::Test {
  protected:
    JapaneseFolderTest() : folder_(PathIn(scratch_.path(), d88test::kJapaneseFolder)) {
        fs::create_directory(folder_);
    }

    ScratchDir scratch_;
    fs::path folder_;
};

TEST_F(JapaneseFolderTest, CutsIntoTheCurrentFolder) {
    // The input is named by a path relative to the current folder, by one that passes through
    // the folder's name, and by its absolute path.
    const fs::path input = folder_ / kPlainName;
    ASSERT_TRUE(d88test::WriteFileAt(input, Disk1()));
    for (const std::string& path :
         {std::string(kPlainName), "../" + d88test::kJapaneseFolder + "/" + kPlainName,
          Utf8(input)}) {
        SCOPED_TRACE(path);
        ExpectLikeThePlainRun(Cut(folder_, path, kPlainName));
    }
}

TEST_F(JapaneseFolderTest, InputCalledDataIsNeverReplaced) {
    // The D88 file is called DATA and lies where the files are cut, in a folder that a code
    // page may not spell: however the command line names it, the cut DATA must not replace it.
    const fs::path input = folder_ / "DATA";
    ASSERT_TRUE(d88test::WriteFileAt(input, Disk1()));
    for (const std::string& path :
         {std::string("DATA"), "../" + d88test::kJapaneseFolder + "/DATA", Utf8(input)}) {
        SCOPED_TRACE(path);
        const Outcome outcome = Cut(folder_, path, "DATA");
        const Outcome& plain = PlainRun();
        EXPECT_EQ(outcome.result.out, plain.result.out);
        EXPECT_EQ(outcome.result.err,
                  Line("d88cut: DATA: not written: that name is the input file"));
        EXPECT_EQ(outcome.result.exitStatus, 1);
        EXPECT_EQ(d88test::ReadWholeFile(input), Disk1()) << "the input file changed";
        std::map<std::string, Bytes> expected = plain.files;
        expected.erase("DATA");
        EXPECT_EQ(outcome.files, expected);
    }
}

// ---- The usage line

// The invocation name as an ordinary main() receives it, from a program that only prints it.
std::string AsMainReceivesIt(const std::string& invocation) {
    const auto shown =
        d88test::RunChild(SHOW_INVOCATION_EXE, {invocation}, d88test::ChildOptions());
    EXPECT_TRUE(shown.started) << SHOW_INVOCATION_EXE;
    return shown.out;
}

TEST(UsageLineTest, ShowsTheInvocationNameAsMainReceivesIt) {
    // On Windows that is the ANSI code page, whatever this system's is.
    for (const std::string& folder :
         {d88test::kJapaneseFolder, d88test::kAccentedName, d88test::kAstralName}) {
        const std::string invocation = folder + "/d88cut";
        SCOPED_TRACE(invocation);
        const auto result = RunIn(fs::current_path(), {invocation});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  Line("Usage: " + AsMainReceivesIt(invocation) + " [d88file] (DiskNo.)"));
    }
}

}  // namespace
