#include "tool/d88info/d88info.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "d88/d88_image.h"
#include "tool/common/console.h"
#include "tool/common/display.h"
#include "tool/common/platform.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88info/cut_plan.h"
#include "tool/d88info/extract.h"
#include "tool/d88info/map_svg.h"
#include "tool/d88info/print.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"
#include "tool/d88info/write_output.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace d88info {
namespace {

// See SetJsonTexts.
JsonTexts jsonTexts = JsonTexts::kEnglish;

std::string UsageText() {
    return common::Tr(
        "Usage: d88info [--tracks] [--json] FILE [IMAGE]\n"
        "       d88info --cuts [--json] FILE [IMAGE]\n"
        "       d88info --map=OUT.svg FILE [IMAGE]\n"
        "       d88info --extract=IMAGE OUT.d88 FILE\n");
}

// The help's prose wraps within this many columns, an option's description after its names.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kOptionIndent = 17;

// The help after the usage lines: what d88info does, its options, and its exit statuses.
std::string HelpText() {
    std::string help;
    const auto paragraph = [&help](const std::string& text) {
        for (const std::string& line : common::WrapText(text, kHelpWidth)) {
            help += line + '\n';
        }
    };
    const auto option = [&help](const char* names, const std::string& text) {
        const std::string indent(kOptionIndent, ' ');
        std::vector<std::string> lines = common::WrapText(text, kHelpWidth - kOptionIndent);
        const std::string head = std::string("  ") + names;
        if (head.size() + 1 > kOptionIndent) {
            help += head + '\n';
        } else {
            lines.front() = head + std::string(kOptionIndent - head.size(), ' ') + lines.front();
            help += lines.front() + '\n';
            lines.erase(lines.begin());
        }
        for (const std::string& line : lines) {
            help += indent + line + '\n';
        }
    };
    paragraph(common::Tr(
        "Describes the disk images of the D88 file FILE, one line each: its index, its offset in "
        "the file, its media type, its write-protect flag, its disk size, how many tracks it has, "
        "the signature byte that d88cut reads (track 1, sector C 0 H 1 R 1 N 1, byte 16), what "
        "d88cut takes it for, and its name. What is wrong with a damaged file is noted after the "
        "table, and so is every sector that the dump recorded with an error status. FILE may be "
        "a pipe; - is standard input."));
    help += '\n';
    option("--tracks",
           common::Tr("also list the sector IDs of every track, in stored order, with what the "
                      "dump recorded of each (density, deleted-data mark, error status), a "
                      "regular track as one range of R; of image IMAGE only, when it is given "
                      "(images count from 0)"));
    option("--json", common::Tr("write the description as one JSON document"));
    option("--cuts",
           common::Tr("instead, tell what d88cut cuts from the image it takes as disk 1 (or from "
                      "image IMAGE, taken as disk 1): each file whole, broken off (where, and "
                      "why) or not written"));
    option("--map=OUT.svg, --map OUT.svg",
           common::Tr("instead, draw the sectors of the image that d88cut takes (or of image "
                      "IMAGE) as an SVG picture in OUT.svg, coloured by what the dump recorded"));
    option("--extract=IMAGE, --extract IMAGE",
           common::Tr("instead, write image IMAGE of FILE to OUT.d88 as a D88 file of its own"));
    option("-h, --help", common::Tr("print this help and exit"));
    option("-V, --version", common::Tr("print the version and exit"));
    help += '\n';
    paragraph(
        common::Tr("An output called - is standard output. A file called - is reached as ./-."));
    help += '\n';
    paragraph(common::Tr(
        "Exit status: 0 when the file was described (or the file asked for written), 1 when it "
        "cannot be opened or read or an output cannot be written, 2 for a usage error."));
    return help;
}

// The modes that do something else than describe the file.
enum class Mode { kDescribe, kCuts, kMap, kExtract };

struct Options {
    bool tracks = false;
    bool json = false;
    const char* path = nullptr;
    int image = kAllImages;
    Mode mode = Mode::kDescribe;
    std::string modeOption;  // the option that chose the mode, for messages
    std::string output;      // the file that --map or --extract writes
};

int UsageError(const std::string& problem, std::ostream& err) {
    err << common::Tr("d88info: {problem}", {{"problem", problem}}) << '\n'
        << UsageText() << common::Tr("Try 'd88info --help' for more.") << '\n';
    return kUsageError;
}

// An image number, 0 to kMaxImages - 1, in decimal digits; -1 for anything else.
int ImageNumber(std::string_view text) {
    if (text.empty() || text.size() > 2) {
        return -1;
    }
    int value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        value = 10 * value + (digit - '0');
    }
    return value < d88::kMaxImages ? value : -1;
}

// The option's name: what comes before its '=', if it has one.
std::string_view OptionName(std::string_view argument) {
    return argument.substr(0, argument.find('='));
}

bool IsModeOption(std::string_view argument) {
    const std::string_view name = OptionName(argument);
    return argument == "--cuts" || name == "--map" || name == "--extract";
}

// Whether `argument` is a mode option whose value is the next argument: --map OUT.svg,
// --extract IMAGE.
bool TakesTheNextArgument(std::string_view argument) {
    return argument == "--map" || argument == "--extract";
}

// Takes the mode option argv[i] (--cuts, --map=OUT.svg, --extract=IMAGE) into `options`, with
// its value: what follows its '=', or else the next argument, which `i` then moves on to (--map
// OUT.svg, --extract IMAGE). Returns -1 to go on, or the exit status of a usage error.
int TakeModeOption(int argc, const char* const* argv, int& i, Options& options, std::ostream& err) {
    const std::string_view argument = argv[i];
    const std::string_view name = OptionName(argument);
    std::string_view value = argument.substr(std::min(argument.size(), name.size() + 1));
    if (TakesTheNextArgument(argument) && i + 1 < argc) {
        value = argv[++i];
    }
    Mode mode = Mode::kCuts;
    if (name == "--map") {
        mode = Mode::kMap;
        if (value.empty()) {
            return UsageError(common::Tr("--map needs the picture's file name: --map=OUT.svg"),
                              err);
        }
        options.output = value;
    } else if (name == "--extract") {
        mode = Mode::kExtract;
        options.image = ImageNumber(value);
        if (options.image < 0) {
            return UsageError(common::Tr("--extract needs an image number, 0 to {last}: "
                                         "--extract=IMAGE",
                                         {{"last", d88::kMaxImages - 1}}),
                              err);
        }
    }
    if (options.mode != Mode::kDescribe) {
        return UsageError(common::Tr("{option} cannot go with {other}",
                                     {{"option", name}, {"other", options.modeOption}}),
                          err);
    }
    options.mode = mode;
    options.modeOption = name;
    return -1;
}

// Takes the IMAGE operand, if one was given, into `options`. Returns -1 to go on, or the exit
// status of a usage error.
int TakeImageOperand(Options& options, const char* imageArgument, std::ostream& err) {
    if (imageArgument == nullptr) {
        options.image = options.tracks ? kAllImages : kNoImage;
        return -1;
    }
    if (!options.tracks && options.mode == Mode::kDescribe) {
        return UsageError(common::Tr("an IMAGE is only taken with --tracks, --cuts or --map"), err);
    }
    options.image = ImageNumber(imageArgument);
    if (options.image < 0) {
        return UsageError(common::Tr("IMAGE must be an image number, 0 to {last}, not '{given}'",
                                     {{"last", d88::kMaxImages - 1},
                                      {"given", common::DisplayPath(imageArgument)}}),
                          err);
    }
    return -1;
}

// Checks the operands and options that go with the mode of `options`. For --extract the two
// operands are OUT.d88 and FILE. Returns -1 to go on, or the exit status of a usage error.
int CheckModeArguments(Options& options, const char* imageArgument, std::ostream& err) {
    if (options.tracks) {
        return UsageError(common::Tr("{option} cannot go with {other}",
                                     {{"option", "--tracks"}, {"other", options.modeOption}}),
                          err);
    }
    if (options.json && options.mode != Mode::kCuts) {
        return UsageError(common::Tr("{option} cannot go with {other}",
                                     {{"option", "--json"}, {"other", options.modeOption}}),
                          err);
    }
    if (options.mode == Mode::kExtract) {
        if (imageArgument == nullptr) {
            return UsageError(common::Tr("--extract needs OUT.d88 and FILE"), err);
        }
        options.output = options.path;
        options.path = imageArgument;
        return -1;
    }
    return TakeImageOperand(options, imageArgument, err);
}

bool IsHelpOrVersion(std::string_view argument) {
    return argument == "--help" || argument == "-h" || argument == "--version" || argument == "-V";
}

void PrintHelpOrVersion(std::string_view argument, std::ostream& out) {
    if (argument == "--help" || argument == "-h") {
        out << UsageText() << HelpText();
    } else {
        out << "d88info " << D88CUT_VERSION << '\n';
    }
}

// Parses the command line into `options`. Returns -1 to go on, or the exit status to end with
// (after --help, --version or a usage error).
int ParseArguments(int argc, const char* const* argv, Options& options, std::ostream& out,
                   std::ostream& err) {
    const char* imageArgument = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (isOption && argument == "--") {
            optionsEnded = true;
        } else if (isOption && IsHelpOrVersion(argument)) {
            PrintHelpOrVersion(argument, out);
            return kDescribed;
        } else if (isOption && argument == "--tracks") {
            options.tracks = true;
        } else if (isOption && argument == "--json") {
            options.json = true;
        } else if (isOption && IsModeOption(argument)) {
            if (const int status = TakeModeOption(argc, argv, i, options, err); status >= 0) {
                return status;
            }
        } else if (isOption) {
            return UsageError(common::Tr("unknown option '{option}'",
                                         {{"option", common::DisplayPath(argument)}}),
                              err);
        } else if (options.path == nullptr) {
            options.path = argv[i];
        } else if (imageArgument == nullptr) {
            imageArgument = argv[i];
        } else {
            return UsageError(common::Tr("too many arguments"), err);
        }
    }
    if (options.path == nullptr) {
        return UsageError(common::Tr("no FILE given"), err);
    }
    if (options.mode != Mode::kDescribe) {
        return CheckModeArguments(options, imageArgument, err);
    }
    return TakeImageOperand(options, imageArgument, err);
}

// "FILE holds no image 5: it holds images 0 to 2", or the like, for an IMAGE past the last one.
std::string NoSuchImage(const std::string& path, int image, std::size_t count) {
    const common::TextArg file("file", path);
    const common::TextArg asked("image", image);
    if (count == 0) {
        return common::Tr("{file} holds no image {image}: it holds none", {file, asked});
    }
    if (count == 1) {
        return common::Tr("{file} holds no image {image}: it holds image 0 only", {file, asked});
    }
    return common::Tr("{file} holds no image {image}: it holds images 0 to {last}",
                      {file, asked, {"last", count - 1}});
}

int CannotOpen(const std::string& path, std::error_code reason, std::ostream& err) {
    err << common::Tr("d88info: {file}: cannot be opened: {reason}",
                      {{"file", path}, {"reason", reason.message()}})
        << '\n';
    return kCannotRead;
}

// Says that the input could not be read, as the reader's Error() says why.
int ReadFailure(const std::string& path, std::error_code error, std::ostream& err) {
    err << common::Tr("d88info: {file}: {problem}",
                      {{"file", path}, {"problem", common::InputErrorText(error)}})
        << '\n';
    return kCannotRead;
}

// What `options` ask of the file that `reader` has open, as `report` describes it.
int RunMode(const Options& options, d88::D88Image& reader, const FileReport& report,
            std::ostream& out, std::ostream& err) {
    // One walk of the tracks, within one bound, for whatever the mode looks at of them.
    TrackWalker walker(reader, report.fileSize);
    if (options.json) {
        common::console::KeepBytes(out);  // JSON is UTF-8, whatever the user's character set
    }
    switch (options.mode) {
        case Mode::kCuts:
            return RunCuts(reader, report, options.image, options.json, out);
        case Mode::kMap:
            return RunMap(reader, report, walker, options.image, options.output, out, err);
        case Mode::kExtract:
            return RunExtract(reader, options.path, report.fileSize, options.image, options.output,
                              out, err);
        case Mode::kDescribe:
            break;
    }
    const bool written = options.json ? PrintJson(report, walker, options.image, out)
                                      : PrintListing(report, walker, options.image, out);
    return written ? kDescribed : kCannotRead;
}

}  // namespace

void SetJsonTexts(JsonTexts texts) {
    jsonTexts = texts;
}

int RunD88Info(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    const int status = ParseArguments(argc, argv, options, out, err);
    if (status >= 0) {
        return status;
    }
    // JSON is for scripts: its texts are English in every language, and so, for one text of the
    // run, are the messages of a run that writes it.
    const common::LanguageFor language(
        options.json && jsonTexts == JsonTexts::kEnglish ? "en" : common::LanguageInUse());
    const std::string path = common::DisplayPath(options.path);

    const char* openPath = options.path;
    if (options.path == std::string_view(kStandardInputName)) {
        const common::platform::StandardInputFile& input = common::platform::StandardInput();
        if (input.openError) {
            return CannotOpen(path, input.openError, err);
        }
        if (input.readError) {
            return ReadFailure(path, input.readError, err);
        }
        openPath = input.path.c_str();
    }
    d88::D88Image reader;
    if (!reader.Open(openPath)) {
        return CannotOpen(path, reader.OpenError(), err);
    }
    // An input that cannot seek was read whole just now, and may have failed there.
    if (reader.Error()) {
        return ReadFailure(path, reader.Error(), err);
    }
    // A regular file as it was when opened; an input that cannot seek as much as was read.
    const std::int64_t fileSize = reader.FileSize();
    if (fileSize < 0) {
        err << common::Tr("d88info: {file}: cannot be read: its size cannot be known",
                          {{"file", path}})
            << '\n';
        return kCannotRead;
    }
    const FileReport report = DescribeFile(reader, options.path, fileSize);
    if (reader.Error()) {
        return ReadFailure(path, reader.Error(), err);
    }
    if (options.image >= 0 && static_cast<std::size_t>(options.image) >= report.images.size()) {
        return UsageError(NoSuchImage(path, options.image, report.images.size()), err);
    }
    const int done = RunMode(options, reader, report, out, err);
    return reader.Error() ? ReadFailure(path, reader.Error(), err) : done;
}

}  // namespace d88info
