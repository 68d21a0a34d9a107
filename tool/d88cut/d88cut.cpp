#include "tool/d88cut/d88cut.h"

#include <memory>

#include "d88/d88_image.h"
#include "tool/d88cut/extraction.h"
#include "tool/d88cut/identification.h"
#include "tool/d88cut/messages.h"
#include "tool/d88cut/work_buffer.h"

namespace d88cut {
namespace {

constexpr int kUsageError = 1;

int Usage(const char* programName, std::ostream& err) {
    err << kUsagePrefix << (programName != nullptr ? programName : "") << kUsageSuffix;
    return kUsageError;
}

// The disk number's first character, '1' to '4', as 0 to 3; anything else is out of range.
int ForcedDiskFrom(const char* argument) {
    return static_cast<signed char>(argument[0]) - '1';
}

}  // namespace

int RunD88Cut(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const char* const programName = argc > 0 ? argv[0] : nullptr;
    if (argc != 2 && argc != 3) {
        return Usage(programName, err);
    }
    int forcedDisk = kNoForcedDisk;
    if (argc == 3) {
        forcedDisk = ForcedDiskFrom(argv[2]);
        if (forcedDisk < 0 || forcedDisk > 3) {
            return Usage(programName, err);
        }
    }

    d88::D88Image reader;
    const auto buffer = MakeZeroedWorkBuffer();
    if (!reader.Open(argv[1])) {
        err << kCannotOpenFile;
        return 1;
    }
    for (int image = 0; image < reader.ImageCount(); ++image) {
        // An image whose header or identification sector cannot be read keeps whatever the
        // buffer held, which matched nothing before, so it is passed over.
        reader.SelectImage(image);
        reader.SetSectorRange(kFirstSector, kLastSector);
        reader.ReadSector(kIdTrack, kIdCylinder, kIdHead, kIdSector, kIdSizeCode, buffer->data(),
                          kIdReadLength);
        const int disk = IdentifyDisk((*buffer)[kSignatureOffset], forcedDisk);
        if (disk == 0) {
            continue;
        }
        out << kDiskRecognised[disk - 1];
        if (disk != 1) {
            return 0;
        }
        CutContext context{reader, *buffer, out, err, argv[1]};
        return ExtractDisk1(context) ? 0 : 1;
    }
    return 0;
}

}  // namespace d88cut
