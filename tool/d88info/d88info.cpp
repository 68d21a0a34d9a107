#include "tool/d88info/d88info.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "d88/d88_image.h"
#include "d88/image_file.h"
#include "d88/native_path.h"
#include "tool/common/display.h"
#include "tool/d88info/print.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace d88info {
namespace {

constexpr const char* kUsage = "Usage: d88info [--tracks] [--json] FILE [IMAGE]\n";

constexpr const char* kHelp =
    "Describes the disk images of the D88 file FILE, one line each: its index, its offset in\n"
    "the file, its media type, its write-protect flag, its disk size, how many tracks it has,\n"
    "the signature byte that d88cut reads (track 1, sector C 0 H 1 R 1 N 1, byte 16), what\n"
    "d88cut takes it for, and its name. What is wrong with a damaged file is noted after the\n"
    "table, and so is every sector that the dump recorded with an error status. FILE may be a\n"
    "pipe.\n"
    "\n"
    "  --tracks   also list the sector IDs of every track, in stored order, with what the\n"
    "             dump recorded of each (density, deleted-data mark, error status);\n"
    "             of image IMAGE only, when it is given (images count from 0)\n"
    "  --json     write the description as one JSON document\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the file was described, 1 when it cannot be opened or read or the\n"
    "description cannot be written, 2 for a usage error.\n";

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
            return UsageError("unknown option '" + d88cut::DisplayPath(argument) + "'", err);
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
                              std::to_string(d88::kMaxImages - 1) + ", not '" +
                              d88cut::DisplayPath(imageArgument) + "'",
                          err);
    }
    return -1;
}

// ": it holds images 0 to N" or the like, for an IMAGE past the last one.
std::string ImagesHeld(std::size_t count) {
    if (count == 0) {
        return ": it holds none";
    }
    if (count == 1) {
        return ": it holds image 0 only";
    }
    return ": it holds images 0 to " + std::to_string(count - 1);
}

// The line for an input that the reader could not read, as its Error() says.
void ReportReadError(const std::string& path, std::error_code error, std::ostream& err) {
    if (error == std::errc::file_too_large) {
        err << "d88info: " << path
            << ": too long: an input that cannot seek, such as a pipe, is read whole into memory, "
               "up to "
            << d88::kMaxStreamedInput << " bytes; copy it to a file first\n";
    } else {
        err << "d88info: " << path << ": read error: " << error.message() << '\n';
    }
}

// The length of the input that `reader` opened, given the bytes the reader had asked of the
// system before. A regular file has its length from the file system; any other input (a pipe,
// a terminal) the reader read whole as it opened it, so it is as long as what that read.
bool InputSize(const char* path, std::uint64_t bytesReadBefore, std::int64_t& size,
               std::error_code& error) {
    const std::filesystem::path name = d88::NativePath(path);
    if (!std::filesystem::is_regular_file(name, error) && !std::filesystem::is_block_file(name)) {
        error.clear();
        size = static_cast<std::int64_t>(d88::ImageFile::SystemReads().bytes - bytesReadBefore);
        return true;
    }
    const auto length = std::filesystem::file_size(name, error);
    size = static_cast<std::int64_t>(length);
    return !error;
}

}  // namespace

int RunD88Info(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    const int status = ParseArguments(argc, argv, options, out, err);
    if (status >= 0) {
        return status;
    }
    const std::string path = d88cut::DisplayPath(options.path);

    d88::D88Image reader;
    const std::uint64_t bytesReadBefore = d88::ImageFile::SystemReads().bytes;
    if (!reader.Open(options.path)) {
        err << "d88info: " << path << ": cannot be opened: " << reader.OpenError().message()
            << '\n';
        return kCannotRead;
    }
    // An input that cannot seek was read whole just now, and may have failed there.
    if (reader.Error()) {
        ReportReadError(path, reader.Error(), err);
        return kCannotRead;
    }
    std::int64_t fileSize = 0;
    std::error_code sizeError;
    if (!InputSize(options.path, bytesReadBefore, fileSize, sizeError)) {
        err << "d88info: " << path << ": cannot be read: " << sizeError.message() << '\n';
        return kCannotRead;
    }
    const FileReport report = DescribeFile(reader, options.path, fileSize);
    if (reader.Error()) {
        ReportReadError(path, reader.Error(), err);
        return kCannotRead;
    }
    if (options.image >= 0 && static_cast<std::size_t>(options.image) >= report.images.size()) {
        return UsageError(path + " holds no image " + std::to_string(options.image) +
                              ImagesHeld(report.images.size()),
                          err);
    }

    TrackWalker walker(reader, fileSize);
    const bool written = options.json ? PrintJson(report, walker, options.image, out)
                                      : PrintListing(report, walker, options.image, out);
    if (reader.Error()) {
        ReportReadError(path, reader.Error(), err);
        return kCannotRead;
    }
    return written ? kDescribed : kCannotRead;
}

}  // namespace d88info
