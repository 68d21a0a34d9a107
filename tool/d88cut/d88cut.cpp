#include "tool/d88cut/d88cut.h"

#include <cstring>
#include <memory>
#include <system_error>

#include "d88/d88_image.h"
#include "tool/common/console.h"
#include "tool/common/display.h"
#include "tool/common/text.h"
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

// The invocation name comes out as it always has: on Windows in the ANSI code page.
int Usage(const char* programName, std::ostream& err) {
    err << kUsagePrefix
        << common::console::InAnsiCodePage(programName != nullptr ? programName : "")
        << kUsageSuffix;
    return kUsageError;
}

// The run cannot go on trusting the input: say why, once. The name is shown with its control
// bytes escaped, in the code page of the tool's other messages.
int InputError(const char* path, std::error_code error, std::ostream& err) {
    err << kErrorPrefix << common::console::InAnsiCodePage(common::DisplayPath(path)) << ": "
        << common::InputErrorText(error) << '\n';
    return 1;
}

// The disk number's first character, '1' to '4', as 0 to 3; anything else is out of range.
int ForcedDiskFrom(const char* argument) {
    return static_cast<signed char>(argument[0]) - '1';
}

}  // namespace

int RunD88Cut(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const char* const programName = argc > 0 ? argv[0] : nullptr;
    // Only a lone option is one; a file of that name is reached as ./--help.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        out << kHelp;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        out << "d88cut " << D88CUT_VERSION << '\n';
        return 0;
    }
    if (argc != 2 && argc != 3) {
        return Usage(programName, err);
    }
    int forcedDisk = diskset::kNoForcedDisk;
    if (argc == 3) {
        forcedDisk = ForcedDiskFrom(argv[2]);
        if (forcedDisk < 0 || forcedDisk > 3) {
            return Usage(programName, err);
        }
    }

    d88::D88Image reader;
    const auto buffer = diskset::MakeZeroedWorkBuffer();
    if (!reader.Open(argv[1])) {
        err << kCannotOpenFile;
        return 1;
    }
    if (reader.Error()) {
        return InputError(argv[1], reader.Error(), err);
    }
    // A read error is another matter than a missing sector: nothing read since can be trusted.
    const diskset::TakenImage taken = diskset::TakeImage(reader, forcedDisk, *buffer);
    if (reader.Error()) {
        return InputError(argv[1], reader.Error(), err);
    }
    if (taken.disk == 0) {
        return 0;
    }
    out << kDiskRecognised[taken.disk - 1];
    if (taken.disk != 1) {
        return 0;
    }
    CutContext context{reader, *buffer, out, err, argv[1]};
    const bool allWhole = ExtractDisk1(context);
    if (reader.Error()) {
        return InputError(argv[1], reader.Error(), err);
    }
    return allWhole ? 0 : 1;
}

}  // namespace d88cut
