#include "tool/d88cut/d88cut.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "d88/d88_image.h"
#include "tool/common/console.h"
#include "tool/common/display.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88cut/extraction.h"
#include "tool/d88cut/messages.h"
#include "tool/diskset/identification.h"
#include "tool/diskset/work_buffer.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace d88cut {
namespace {

constexpr int kUsageError = 1;

// The forced disk of the disk number 4, which matches no disk.
constexpr int kDisk4 = 3;

// The usage line comes out as it always has, byte for byte: on Windows with the invocation name
// in the ANSI code page, as main() would have had it.
int Usage(const char* programName, std::ostream& err) {
    common::console::WriteBytes(
        err, kUsagePrefix +
                 common::console::InAnsiCodePage(programName != nullptr ? programName : "") +
                 kUsageSuffix);
    return kUsageError;
}

// One line on the error stream about the file `path`: "d88cut: FILE: <text>", the name shown
// with its control bytes escaped.
void SayOfFile(const char* path, const std::string& text, std::ostream& err) {
    err << kErrorPrefix << common::DisplayPath(path) << ": " << text << '\n';
}

// The command that shows what the file holds, for a hint.
std::string InfoCommand(const char* path) {
    return "d88info " + common::CommandWord(path);
}

// The run cannot go on trusting the input: say why, once.
int InputError(const char* path, std::error_code error, std::ostream& err) {
    SayOfFile(path, common::InputErrorText(error), err);
    return 1;
}

// The file cannot be opened: the line the tool has always written, then its name and why.
int CannotOpen(const char* path, std::error_code reason, std::ostream& err) {
    common::console::WriteBytes(err, kCannotOpenFile);
    SayOfFile(path,
              common::Tr("cannot be opened: {reason}",
                         {{"reason", common::console::SystemMessage(reason)}}),
              err);
    return 1;
}

// No image was taken: why, and where to look next.
void SayNothingRecognised(const char* path, int imageCount, int forcedDisk, std::ostream& err) {
    const std::string command = InfoCommand(path);
    std::string why;
    if (forcedDisk == kDisk4) {
        why = common::Tr(
            "no disk taken: the disk number 4 matches no disk; to see what the file holds: "
            "{command}",
            {{"command", command}});
    } else if (imageCount == 0) {
        why = common::Tr(
            "no disk recognised: the file holds no D88 image; to see what the file holds: "
            "{command}",
            {{"command", command}});
    } else {
        why = common::Tr(
            "no disk recognised: no image's signature says disk 1, 2 or 3; to see what the file "
            "holds: {command}",
            {{"command", command}});
    }
    SayOfFile(path, why, err);
}

// What the signature of the image that the disk number took says, when it says another disk or
// none.
void WarnOfForcedDisk(const char* path, const diskset::TakenImage& taken, std::ostream& err) {
    const diskset::Identification& id = taken.identification;
    const int byItsSignature = diskset::DiskBySignature(id.signature);
    if (byItsSignature == taken.disk) {
        return;
    }
    const std::initializer_list<common::TextArg> args = {
        {"image", taken.image},
        {"disk", taken.disk},
        {"byte", id.signature ? common::HexByte(*id.signature) : std::string()},
        {"signatureDisk", byItsSignature},
        {"sector", common::SectorName(diskset::kIdentificationSector)},
        {"bytes", id.bytes},
        {"offset", diskset::kSignatureOffset}};
    std::string warning;
    if (id.signature && byItsSignature != 0) {
        warning = common::Tr(
            "warning: image {image} is taken as disk {disk}, as the disk number says, but its "
            "signature byte ({byte}) says disk {signatureDisk}",
            args);
    } else if (id.signature) {
        warning = common::Tr(
            "warning: image {image} is taken as disk {disk}, as the disk number says, but its "
            "signature byte ({byte}) says no disk of the set",
            args);
    } else if (id.bytes == 0) {
        warning = common::Tr(
            "warning: image {image} is taken as disk {disk}, as the disk number says, but it has "
            "no signature byte: {sector} delivers no bytes",
            args);
    } else {
        warning = common::Tr(
            "warning: image {image} is taken as disk {disk}, as the disk number says, but it has "
            "no signature byte: {sector} delivers only {bytes} bytes, and the signature is byte "
            "{offset}",
            args);
    }
    SayOfFile(path, warning, err);
}

// d88cut stopped at disk 2 or 3, and a later image holds disk 1: which, and how to cut it.
void SayOfLaterDisk1(const char* path, int image, std::ostream& err) {
    SayOfFile(path,
              common::Tr("image {image} holds disk 1. To cut it, make it a file of its own and "
                         "cut that:",
                         {{"image", image}}),
              err);
    err << "  " << diskset::CutImageCommand(image, common::CommandWord(path)) << '\n';
}

// The disk number's first character, '1' to '4', as 0 to 3; anything else is out of range.
int ForcedDiskFrom(const char* argument) {
    return static_cast<signed char>(argument[0]) - '1';
}

}  // namespace

int RunD88Cut(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return RunD88CutFor(argc, argv, out, err, nullptr).status;
}

RunResult RunD88CutFor(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                       const std::function<bool()>& beforeCut) {
    using Stop = RunResult::Stop;
    RunResult result;
    const auto stopped = [&result](Stop stop, int status) {
        result.stop = stop;
        result.status = status;
        return result;
    };
    const char* const programName = argc > 0 ? argv[0] : nullptr;
    // Only a lone option is one; a file of that name is reached as ./--help.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        out << common::Tr(kHelp);
        return stopped(Stop::kUsage, 0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        out << "d88cut " << D88CUT_VERSION << '\n';
        return stopped(Stop::kUsage, 0);
    }
    if (argc != 2 && argc != 3) {
        return stopped(Stop::kUsage, Usage(programName, err));
    }
    int forcedDisk = diskset::kNoForcedDisk;
    if (argc == 3) {
        forcedDisk = ForcedDiskFrom(argv[2]);
        if (forcedDisk < 0 || forcedDisk > kDisk4) {
            return stopped(Stop::kUsage, Usage(programName, err));
        }
    }

    d88::D88Image reader;
    const auto buffer = diskset::MakeZeroedWorkBuffer();
    if (!reader.Open(argv[1])) {
        return stopped(Stop::kCannotOpen, CannotOpen(argv[1], reader.OpenError(), err));
    }
    if (reader.Error()) {
        return stopped(Stop::kUnreadable, InputError(argv[1], reader.Error(), err));
    }
    // A read error is another matter than a missing sector: nothing read since can be trusted.
    // Past the image taken only a later disk 1 is looked for, for a hint: an error there ends
    // that search and changes nothing else.
    const diskset::TakenImage taken = diskset::TakeImage(reader, forcedDisk, *buffer, true);
    if (reader.Error() && taken.image < 0) {
        return stopped(Stop::kUnreadable, InputError(argv[1], reader.Error(), err));
    }
    if (taken.disk == 0) {
        SayNothingRecognised(argv[1], reader.ImageCount(), forcedDisk, err);
        return stopped(Stop::kNoDisk, 0);
    }
    if (forcedDisk != diskset::kNoForcedDisk) {
        WarnOfForcedDisk(argv[1], taken, err);
    }
    result.disk = taken.disk;
    common::console::WriteBytes(out, kDiskRecognised[taken.disk - 1]);
    if (taken.disk != 1) {
        if (taken.laterDisk1 >= 0) {
            SayOfLaterDisk1(argv[1], taken.laterDisk1, err);
        }
        return result;
    }
    if (beforeCut && !beforeCut()) {
        return stopped(Stop::kNoOutputFolder, 1);
    }
    CutContext context{reader, *buffer, out, err, argv[1]};
    result.files = ExtractDisk1(context);
    if (reader.Error()) {
        return stopped(Stop::kUnreadable, InputError(argv[1], reader.Error(), err));
    }
    const bool allWhole =
        std::all_of(result.files.begin(), result.files.end(),
                    [](const FileResult& file) { return file.outcome == FileOutcome::kWhole; });
    result.status = allWhole ? 0 : 1;
    return result;
}

}  // namespace d88cut
