#include "tool/d88info/d88info.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "d88/d88_image.h"
#include "d88/native_path.h"
#include "tool/d88info/print.h"
#include "tool/d88info/report.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace d88info {
namespace {

constexpr const char* kUsage = "Usage: d88info [--tracks] [--json] FILE [IMAGE]\n";

constexpr const char* kHelp =
    "Describes the disk images of the D88 file FILE, one line each: its index, its offset in\n"
    "the file, its media type, its disk size, how many tracks it has, the signature byte that\n"
    "d88cut reads (track 1, sector C 0 H 1 R 1 N 1, byte 16), what d88cut takes it for, and its\n"
    "name. What is wrong with a damaged file is noted after the table.\n"
    "\n"
    "  --tracks   also list the sector IDs of every track, in stored order;\n"
    "             of image IMAGE only, when it is given (images count from 0)\n"
    "  --json     write the description as one JSON document\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the file was described, 1 when it cannot be opened or read,\n"
    "2 for a usage error.\n";

struct Options {
    bool tracks = false;
    bool json = false;
    const char* path = nullptr;
    int image = kAllImages;
};

int UsageError(const std::string& problem, std::ostream& err) {
    err << "d88info: " << problem << '\n' << kUsage << "Try 'd88info --help' for more.\n";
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
        } else if (isOption && argument == "--help") {
            out << kUsage << kHelp;
            return kDescribed;
        } else if (isOption && argument == "--version") {
            out << "d88info " << D88CUT_VERSION << '\n';
            return kDescribed;
        } else if (isOption && argument == "--tracks") {
            options.tracks = true;
        } else if (isOption && argument == "--json") {
            options.json = true;
        } else if (isOption) {
            return UsageError("unknown option '" + std::string(argument) + "'", err);
        } else if (options.path == nullptr) {
            options.path = argv[i];
        } else if (imageArgument == nullptr) {
            imageArgument = argv[i];
        } else {
            return UsageError("too many arguments", err);
        }
    }
    if (options.path == nullptr) {
        return UsageError("no FILE given", err);
    }
    if (imageArgument == nullptr) {
        options.image = options.tracks ? kAllImages : kNoImage;
        return -1;
    }
    if (!options.tracks) {
        return UsageError("an IMAGE is only taken with --tracks", err);
    }
    options.image = ImageNumber(imageArgument);
    if (options.image < 0) {
        return UsageError("IMAGE must be an image number, 0 to " +
                              std::to_string(d88::kMaxImages - 1) + ", not '" + imageArgument + "'",
                          err);
    }
    return -1;
}

// ": it holds images 0 to N" or the like, for an IMAGE past the last one.
std::string ImagesHeld(int count) {
    if (count == 0) {
        return ": it holds none";
    }
    if (count == 1) {
        return ": it holds image 0 only";
    }
    return ": it holds images 0 to " + std::to_string(count - 1);
}

}  // namespace

int RunD88Info(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    const int status = ParseArguments(argc, argv, options, out, err);
    if (status >= 0) {
        return status;
    }

    d88::D88Image reader;
    if (!reader.Open(options.path)) {
        err << "d88info: " << options.path << ": cannot be opened\n";
        return kCannotRead;
    }
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(d88::NativePath(options.path), error);
    if (error) {
        err << "d88info: " << options.path << ": cannot be read: " << error.message() << '\n';
        return kCannotRead;
    }
    if (options.image >= reader.ImageCount()) {
        return UsageError(std::string(options.path) + " holds no image " +
                              std::to_string(options.image) + ImagesHeld(reader.ImageCount()),
                          err);
    }

    const FileReport report =
        DescribeFile(reader, options.path, static_cast<std::int64_t>(fileSize), options.image);
    if (options.json) {
        PrintJson(report, out);
    } else {
        PrintListing(report, out);
    }
    return kDescribed;
}

}  // namespace d88info
