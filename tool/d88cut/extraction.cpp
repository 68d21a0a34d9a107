#include "tool/d88cut/extraction.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "d88/native_path.h"
#include "tool/common/output_file.h"
#include "tool/d88cut/messages.h"

namespace d88cut {
namespace {

constexpr int kSizeCode = 1;  // every file lies in 256-byte sectors

constexpr ExtractionEntry kDriver = {142, 1, 0, 60416};
constexpr ExtractionEntry kData = {139, 6, 169, 14686};

// Each MUS file starts where the one before ends, but for MUS04, one byte after MUS03.
constexpr ExtractionEntry kMusTable[] = {
    {49, 11, 58, 7429}, {50, 14, 63, 1532},  {50, 20, 59, 1355},  {50, 25, 134, 1220},
    {51, 4, 75, 1566},  {51, 10, 105, 1800}, {51, 17, 113, 305},  {51, 18, 162, 507},
    {51, 20, 157, 345}, {51, 21, 246, 467},  {51, 23, 201, 1113}, {0, 0, 0, 0},
};

constexpr bool FitsWorkBuffer(const ExtractionEntry& entry) {
    return static_cast<std::size_t>(entry.skip) + static_cast<std::size_t>(entry.length) <=
           kWorkBufferSize;
}

constexpr bool AllFitWorkBuffer() {
    for (const ExtractionEntry& entry : kMusTable) {
        if (!FitsWorkBuffer(entry)) {
            return false;
        }
    }
    return FitsWorkBuffer(kDriver) && FitsWorkBuffer(kData);
}
static_assert(AllFitWorkBuffer(), "every cut fits the work buffer");

std::string SectorName(int track, int c, int h, int r, int n) {
    return "track " + std::to_string(track) + ", sector C " + std::to_string(c) + " H " +
           std::to_string(h) + " R " + std::to_string(r) + " N " + std::to_string(n);
}

// True when `name` stands for the input file itself: its own path, or another link to it.
bool IsInputFile(const char* name, const char* inputPath) {
    std::error_code error;
    return std::filesystem::equivalent(d88::NativePath(name), d88::NativePath(inputPath), error);
}

Disk1File FileAt(std::string name, const ExtractionEntry& entry) {
    return {std::move(name), entry.track, entry.track / 2, entry.track % 2,
            entry.sector,    kSizeCode,   entry.skip,      entry.length};
}

std::vector<Disk1File> MakeDisk1Files() {
    std::vector<Disk1File> files = {FileAt("DRIVER", kDriver), FileAt("DATA", kData)};
    for (int i = 0; kMusTable[i].track != 0; ++i) {
        char name[sizeof "MUS-2147483648"];  // room for any int, so nothing is ever cut off
        (void)std::snprintf(name, sizeof name, "MUS%02d", i);
        files.push_back(FileAt(name, kMusTable[i]));
    }
    return files;
}

}  // namespace

bool CutFile(CutContext& context, const char* name, int track, int c, int h, int r, int n, int skip,
             int length) {
    const int total = skip + length;
    std::uint8_t* const run = context.buffer.data();
    const int got = context.reader.ReadSectors(track, c, h, r, n, run, total);
    if (got == 0) {
        context.err << kErrorPrefix << name << ": not written: its first sector ("
                    << SectorName(track, c, h, r, n) << ") is missing or short\n";
        return false;
    }
    context.out << kCuttingPrefix << name << '\n';

    // Bytes past the last whole sector read are not the file's: clear them rather than pass
    // off what an earlier read left in the buffer.
    std::fill(run + got, run + total, std::uint8_t{0});

    bool whole = true;
    if (got < total) {
        const int fileBytesRead = std::clamp(got - skip, 0, length);
        context.err << kErrorPrefix << name << ": only " << fileBytesRead << " of " << length
                    << " bytes could be read; the rest is written as zeros\n";
        whole = false;
    }
    std::string reason;
    if (IsInputFile(name, context.inputPath)) {
        context.err << kErrorPrefix << name << ": not written: that name is the input file\n";
        whole = false;
    } else if (!WriteWholeFile(name, run + skip, static_cast<std::size_t>(length), reason)) {
        context.err << kErrorPrefix << name << ": cannot write: " << reason << '\n';
        whole = false;
    }
    return whole;
}

const std::vector<Disk1File>& Disk1Files() {
    static const std::vector<Disk1File> files = MakeDisk1Files();
    return files;
}

bool ExtractDisk1(CutContext& context) {
    bool allWhole = true;
    for (const Disk1File& file : Disk1Files()) {
        allWhole = CutFile(context, file.name.c_str(), file.track, file.c, file.h, file.r, file.n,
                           file.skip, file.length) &&
                   allWhole;
    }
    return allWhole;
}

}  // namespace d88cut
