// d88info's command line as other tools have it: "-" for standard input and standard output,
// option values after a blank as after '=', -h and -V, and help texts that fit a terminal; and
// the command that d88cut suggests, which is --cuts's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "d88/image_file.h"
#include "tests/d88info/modes_support.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ChildResult;
using d88test::Image;
using d88test::Line;
using d88test::Lines;
using Json = nlohmann::json;

// Disk 3, disk 2, then disk 1 (image 2).
std::vector<Image> Chain321() {
    // Tests that compute where disk 1 starts as the file's size less disk 1's own size rely on its
    // being the last image here, so keep it at the end of the list.
    return {d88test::IdentificationOnlyDisk(d88test::kDisk3Signature),
            d88test::IdentificationOnlyDisk(d88test::kDisk2Signature), d88test::CleanDisk1()};
}

// The bytes of `text`.
Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Three ways to give d88info its standard input, all ending in D88InfoWith: bytes through a pipe,
// a file redirected to it, or options that the test builds itself. The folder and the plain
// D88Info and D88Cut runs come from ModesTest.
class CommandLineTest : public d88test::ModesTest {
  protected:
    // d88info with `args`, its standard input fed from `input` through a pipe.
    ChildResult D88InfoFedWith(const std::vector<std::string>& args, const Bytes& input) {
        d88test::ChildOptions options;
        // The second argument is the total length to feed. Giving the input's own size adds
        // nothing after it, while the test of the cap passes a larger size to get zeros appended.
        options.input = d88test::InputOf(input, input.size());
        return D88InfoWith(args, options);
    }

    // d88info with `args`, its standard input redirected from the file `file` of the folder.
    ChildResult D88InfoReading(const std::vector<std::string>& args, const std::string& file) {
        d88test::ChildOptions options;
        options.inputFile = dir_ / file;
        return D88InfoWith(args, options);
    }

    // Takes the options by value because it sets the working folder in them; the input that the
    // caller chose stays as it was. File names in `args` are thus relative to the scratch folder.
    ChildResult D88InfoWith(const std::vector<std::string>& args, d88test::ChildOptions options) {
        std::vector<std::string> argv = {D88INFO_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        options.workDir = dir_.path();
        ChildResult result = d88test::RunChild(D88INFO_EXE, argv, options);
        // An EXPECT rather than an ASSERT, since ASSERT macros can only stand in functions that
        // return void. After a failed start the test goes on with whatever result came back.
        EXPECT_TRUE(result.started);
        return result;
    }
};

// ---- "-" as FILE: standard input

struct ModeCase {
    const char* what;
    // Must not be empty, and "--json" must come last when it is used: the test looks at the last
    // option alone to choose between comparing JSON and comparing text.
    std::vector<std::string> options;

    friend std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << c.what; }
};

// WithParamInterface, not TestWithParam, because CommandLineTest is already a gtest fixture and a
// second testing::Test base would make the class ambiguous.
class StandardInputTest : public CommandLineTest, public testing::WithParamInterface<ModeCase> {};

// Standard input, a pipe or a file redirected to it, is described as the same bytes in a file
// called "-".
TEST_P(StandardInputTest, IsDescribedAsTheFile) {
    const Bytes file =
        d88test::BuildFile({d88test::IdentificationOnlyDisk(0x42), d88test::CleanDisk1()});
    WriteInput(file);
    std::vector<std::string> args = GetParam().options;
    // The input's name goes last so that args.back() can turn the same command line into one that
    // reads "-", with the options untouched.
    args.push_back(kInput);
    const ChildResult fromFile = D88Info(args);
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    args.back() = "-";
    const ChildResult fromPipe = D88InfoFedWith(args, file);
    const ChildResult redirected = D88InfoReading(args, kInput);
    // Pointers spare a copy of both results and let the trace tell by address which run is being
    // checked.
    for (const ChildResult* result : {&fromPipe, &redirected}) {
        SCOPED_TRACE(result == &fromPipe ? "a pipe" : "a file");
        EXPECT_EQ(result->exitStatus, 0);
        EXPECT_EQ(result->err, "");
        // The JSON is parsed before it is compared, so that only its content counts. The two
        // documents may differ in the name alone, which is overwritten in the file's document
        // before the whole is compared.
        if (GetParam().options.back() == "--json") {
            Json fromFileJson = Json::parse(fromFile.out);
            Json json = Json::parse(result->out);
            EXPECT_EQ(json["file"], "-");
            fromFileJson["file"] = "-";
            // Set only where the key exists, as assigning to a missing key would add it and make
            // equal documents differ. 2D is the ASCII code of "-" in hexadecimal.
            if (fromFileJson.contains("file_hex")) {
                fromFileJson["file_hex"] = "2D";
            }
            EXPECT_EQ(json, fromFileJson);
        } else {
            // The name is on the first line only.
            std::string expected = fromFile.out;
            // rfind with position 0 matches only at the start, so this proves that the text opens
            // with the name before that many characters are replaced: "disks.d88: ..." becomes "-:
            // ...".
            ASSERT_EQ(expected.rfind(kInput, 0), 0u);
            expected.replace(0, std::string(kInput).size(), "-");
            EXPECT_EQ(result->out, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StandardInputTest,
                         testing::Values(ModeCase{"listing", {"--tracks"}},
                                         ModeCase{"json", {"--tracks", "--json"}},
                                         ModeCase{"cuts", {"--cuts"}},
                                         ModeCase{"cuts json", {"--cuts", "--json"}}),
                         d88test::CaseName<ModeCase>);

TEST_F(CommandLineTest, ImageOfStandardInputIsExtracted) {
    const Bytes file = d88test::BuildFile(Chain321());
    const Bytes disk1 = d88test::BuildImage(d88test::CleanDisk1());
    // Disk 1 is the last image, so it begins at the file's size less its own size.
    const std::string line = "out.d88: image 2 of -, " + std::to_string(disk1.size()) +
                             " bytes from offset " + std::to_string(file.size() - disk1.size());
    const ChildResult result = D88InfoFedWith({"--extract=2", "out.d88", "-"}, file);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, Line(line));
    EXPECT_EQ(Output("out.d88"), disk1);
}

TEST_F(CommandLineTest, StandardInputLongerThanTheCapIsRefused) {
    const Bytes disk1 = d88test::BuildImage(d88test::CleanDisk1());
    // The limit is inclusive: input of exactly kMaxStreamedInput bytes is listed, and a single
    // byte more is refused with nothing on standard output.
    for (const std::size_t size : {d88::kMaxStreamedInput, d88::kMaxStreamedInput + 1}) {
        SCOPED_TRACE(size);
        d88test::ChildOptions options;
        options.input = d88test::InputOf(disk1, size);  // disk 1, then zeros
        const ChildResult result = D88InfoWith({"-"}, options);
        if (size == d88::kMaxStreamedInput) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            // The size printed is that of the whole stream, the zeros after disk 1 included, which
            // shows that the input was read to its end.
            EXPECT_EQ(result.out.rfind("-: " + std::to_string(size) + " bytes, ", 0), 0u)
                << result.out;
        } else {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, Line("d88info: -: more than 256 MiB, the most that is read "
                                       "from an input that cannot seek"));
        }
    }
}

TEST_F(CommandLineTest, FileCalledDashIsReachedAsDotSlashDash) {
    const Bytes file = d88test::BuildImage(d88test::CleanDisk1());
    WriteInput(file, "-");
    // Only the bare "-" stands for a standard stream. With "./" before it the name is an ordinary
    // path, and the listing repeats it as it was typed.
    const ChildResult listing = D88Info({"./-"});
    EXPECT_EQ(listing.exitStatus, 0) << listing.err;
    EXPECT_EQ(listing.out.rfind("./-: " + std::to_string(file.size()) + " bytes, 1 image", 0), 0u)
        << listing.out;

    // Input and output are the same file here, so the run must refuse to write. Were "./-" taken
    // for standard output, this message would not appear.
    const ChildResult extracted = D88Info({"--extract=0", "./-", "./-"});
    EXPECT_EQ(extracted.exitStatus, 1) << "./- is the input";
    EXPECT_EQ(extracted.err, Line("d88info: ./-: not written: that is the input file"));
    // The file has to go before the second half, so that the "-" read back below can only be the
    // one that this extraction wrote.
    fs::remove(dir_ / "-");
    WriteInput(file);
    const ChildResult written = D88Info({"--extract=0", "./-", kInput});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_EQ(Output("-"), file);
}

TEST_F(CommandLineTest, ExtractNeverWritesOverTheFileThatStandardInputReads) {
    const Bytes file = d88test::BuildImage(d88test::CleanDisk1());
    WriteInput(file);
    // The input is named "-" on the command line, so comparing the two names cannot reveal that
    // they are one file. The refusal has to come from recognising the file behind standard input.
    const ChildResult result = D88InfoReading({"--extract=0", kInput, "-"}, kInput);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              Line(std::string("d88info: ") + kInput + ": not written: that is the input file"));
    EXPECT_EQ(Output(kInput), file);
}

// ---- "-" as the output of --extract and --map: standard output

TEST_F(CommandLineTest, ExtractToDashWritesTheImageToStandardOutput) {
    const Bytes file = d88test::BuildFile(Chain321());
    const Bytes disk1 = d88test::BuildImage(d88test::CleanDisk1());
    WriteInput(file);
    const std::string what = "image 2 of disks.d88, " + std::to_string(disk1.size()) +
                             " bytes from offset " + std::to_string(file.size() - disk1.size());
    const ChildResult result = D88Info({"--extract=2", "-", kInput});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The image's bytes as they are (no line end turned into another), and the line that names
    // the output on standard error.
    EXPECT_EQ(BytesOf(result.out), disk1);
    EXPECT_EQ(result.err, Line("-: " + what));
    // The dash must not also have been taken as a file name in the working folder.
    EXPECT_FALSE(fs::exists(dir_ / "-"));

    const ChildResult bothStreams = D88InfoFedWith({"--extract", "2", "-", "-"}, file);
    EXPECT_EQ(bothStreams.exitStatus, 0) << bothStreams.err;
    EXPECT_EQ(BytesOf(bothStreams.out), disk1);
    // Only the input's name differs from the first run. The substr drops everything through the
    // first ", ", that is "image 2 of disks.d88, ", and keeps the size and the offset.
    EXPECT_EQ(bothStreams.err, Line("-: image 2 of -, " + what.substr(what.find(", ") + 2)));
}

TEST_F(CommandLineTest, MapToDashWritesThePictureToStandardOutput) {
    WriteInput(d88test::BuildImage(d88test::ShortAndMissingInData()));
    // The run that writes a file gives both expected values: the picture's bytes, and the line
    // that describes it after the "map.svg: " prefix.
    const ChildResult toFile = D88Info({"--map=map.svg", kInput});
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
    const std::string said = "map.svg: ";
    ASSERT_EQ(toFile.out.rfind(said, 0), 0u) << toFile.out;
    const ChildResult result = D88Info({"--map", "-", kInput});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(BytesOf(result.out), Output("map.svg"));
    // No Line() around this one: the text taken from the first run's output still has its own line
    // end.
    EXPECT_EQ(result.err, "-: " + toFile.out.substr(said.size()));
    EXPECT_FALSE(fs::exists(dir_ / "-"));
}

// ---- Option values after a blank

TEST_F(CommandLineTest, OptionValueAfterABlankIsAsAfterAnEqualsSign) {
    WriteInput(d88test::BuildFile(Chain321()));
    const ChildResult joined = D88Info({"--extract=2", "a.d88", kInput});
    const ChildResult apart = D88Info({"--extract", "2", "b.d88", kInput});
    EXPECT_EQ(apart.exitStatus, 0) << apart.err;
    // The output names differ in their first letter only, so replacing the "a" of "a.d88" with "b"
    // gives the whole line expected from the other spelling.
    EXPECT_EQ(apart.out, "b" + joined.out.substr(1));
    EXPECT_EQ(Output("b.d88"), Output("a.d88"));

    const ChildResult mapJoined = D88Info({"--map=a.svg", kInput, "2"});
    const ChildResult mapApart = D88Info({"--map", "b.svg", kInput, "2"});
    EXPECT_EQ(mapApart.exitStatus, 0) << mapApart.err;
    EXPECT_EQ(mapApart.out, "b" + mapJoined.out.substr(1));
    EXPECT_EQ(Output("b.svg"), Output("a.svg"));
}

struct UsageCase {
    const char* what;
    std::vector<std::string> args;  // "FILE" stands for the input
    std::string problem;            // the first line on standard error, after "d88info: "

    friend std::ostream& operator<<(std::ostream& os, const UsageCase& c) { return os << c.what; }
};

class OptionValueUsageTest : public CommandLineTest,
                             public testing::WithParamInterface<UsageCase> {};

TEST_P(OptionValueUsageTest, IsAUsageError) {
    WriteInput(d88test::BuildFile(Chain321()));
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // Only an argument that is exactly "FILE" becomes the input's name. "OUT" is passed as it
        // stands, since these runs must fail before they write anything.
        args.push_back(arg == "FILE" ? kInput : arg);
    }
    const ChildResult result = D88Info(args);
    // A wrong command line ends with 2, unlike the 1 that the tests above expect when an input or
    // output is refused.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    // Only the first line is compared, so what follows it is free to change. at(0) throws if
    // standard error was empty, where [0] would be undefined.
    EXPECT_EQ(d88test::SplitLines(result.err).at(0), "d88info: " + GetParam().problem);
}

// An option that is last has no argument to take as its value, and one that is not takes the next
// even if the command then lacks a file: in "--map FILE" the input becomes the picture's name and
// no FILE is left.
INSTANTIATE_TEST_SUITE_P(
    Arguments, OptionValueUsageTest,
    testing::Values(UsageCase{"extract without a value",
                              {"FILE", "--extract"},
                              "--extract needs an image number, 0 to 63: --extract=IMAGE"},
                    UsageCase{"extract of no number",
                              {"--extract", "x", "OUT", "FILE"},
                              "--extract needs an image number, 0 to 63: --extract=IMAGE"},
                    // The blank takes the next argument, whatever it is.
                    UsageCase{"extract before another option",
                              {"--extract", "--cuts", "OUT", "FILE"},
                              "--extract needs an image number, 0 to 63: --extract=IMAGE"},
                    UsageCase{"extract missing FILE",
                              {"--extract", "1", "OUT"},
                              "--extract needs OUT.d88 and FILE"},
                    UsageCase{"map without a value",
                              {"FILE", "--map"},
                              "--map needs the picture's file name: --map=OUT.svg"},
                    UsageCase{"map taking FILE as its value", {"--map", "FILE"}, "no FILE given"}),
    d88test::CaseName<UsageCase>);

// ---- -h, -V and the help texts

TEST_F(CommandLineTest, ShortOptionsAreTheLongOnes) {
    const ChildResult help = D88Info({"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    // No input is written in this test, so the second command line also shows that -h wins over a
    // mode and a FILE given before it, without the missing file being reported.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"--tracks", "FILE", "-h"}}) {
        const ChildResult result = D88Info(args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, help.out);
        EXPECT_EQ(result.err, "");
    }
    const ChildResult version = D88Info({"-V"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, D88Info({"--version"}).out);
    EXPECT_EQ(version.err, "");
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    EXPECT_NE(help.out.find("-V, --version"), std::string::npos);
}

TEST_F(CommandLineTest, BothHelpTextsFitIn80Columns) {
    for (const ChildResult& help : {D88Info({"--help"}), D88Cut({"--help"})}) {
        ASSERT_EQ(help.exitStatus, 0);
        const std::vector<std::string> lines = d88test::SplitLines(help.out);
        // Keeps the loop below from passing on an empty or nearly empty text.
        EXPECT_GT(lines.size(), 10u);
        for (const std::string& line : lines) {
            // size() counts bytes, which equals columns as long as the help text is plain ASCII.
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
}

// ---- What d88cut suggests

TEST_F(CommandLineTest, D88cutSuggestsTheCommandThatCutsSuggests) {
    // A plain name, one whose apostrophe and blanks need quoting in a shell, and one that starts
    // with a dash and could be read as an option. Both programs must spell each of them alike in
    // the command.
    for (const std::string name : {"disks.d88", "it's a set.d88", "-set.d88"}) {
        SCOPED_TRACE(name);
        WriteInput(d88test::BuildFile(Chain321()), name);
        // The "--" ends the options, so that "-set.d88" is taken as FILE.
        const auto cuts = d88test::SplitLines(D88Info({"--cuts", "--", name}).out);
        const auto hints = d88test::SplitLines(D88Cut({name}).err);
        ASSERT_GE(cuts.size(), 3u);
        ASSERT_EQ(hints.size(), 2u);
        // d88cut writes two lines, the reason and then the command. The command must equal the
        // third line of --cuts, including its indentation.
        EXPECT_EQ(hints[1], cuts[2]);
        EXPECT_EQ(hints[0].rfind("d88cut: " + name + ": image 2 holds disk 1.", 0), 0u) << hints[0];
    }
}

TEST_F(CommandLineTest, CommandsSuggestedForStandardInputReadItAgain) {
    const auto lines =
        d88test::SplitLines(D88InfoFedWith({"--cuts", "-"}, d88test::BuildFile(Chain321())).out);
    ASSERT_GE(lines.size(), 3u);
    // The name stays "-" in the suggested command, so whoever runs it has to supply the same input
    // again.
    EXPECT_EQ(lines[2], "  d88info --extract=2 DISK1.d88 - && d88cut DISK1.d88");
    const auto asked = d88test::SplitLines(
        D88InfoFedWith({"--cuts", "-", "0"}, d88test::BuildFile(Chain321())).out);
    ASSERT_GE(asked.size(), 2u);
    // When image 0 is asked for, the suggestion runs d88cut directly, and standard input is then
    // named by its device path instead of "-".
    EXPECT_EQ(asked[1], "  d88cut /dev/stdin 1");
}

}  // namespace
