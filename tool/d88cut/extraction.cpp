#include "tool/d88cut/extraction.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/common/same_file.h"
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

Disk1File FileAt(std::string name, const ExtractionEntry& entry) {
    const d88::SectorAddress first{entry.track, entry.track / 2, entry.track % 2, entry.sector,
                                   kSizeCode};
    return {std::move(name), first, entry.skip, entry.length};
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

// What the controller reported, as the warning says it: "a data CRC error", or for a result
// that is no error by name, 'the result "no data mark"'.
std::string RecordedResult(std::uint8_t status) {
    const char* name = d88::StatusName(status);
    if (name == nullptr) {
        return "an unknown result";
    }
    const std::string text = name;
    const std::string kError = "error";
    if (text.size() < kError.size() ||
        text.compare(text.size() - kError.size(), kError.size(), kError) != 0) {
        return "the result \"" + text + "\"";
    }
    const bool vowel = std::string("AEIOUaeiou").find(text[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + text;
}

std::string RunSectorName(const d88::RunSector& sector) {
    const d88::RecordInfo& record = sector.record;
    return SectorName({sector.track, record.c, record.h, record.r, record.n});
}

// One line for the sectors of the run that the dump recorded as read with an error, if any.
void WarnOfRecordedErrors(std::ostream& err, const char* name, const d88::RunReport& report) {
    std::vector<const d88::RunSector*> faulty;
    for (const d88::RunSector& sector : report.sectors) {
        if (d88::IsErrorStatus(sector.record.status)) {
            faulty.push_back(&sector);
        }
    }
    if (faulty.empty()) {
        return;
    }
    err << kErrorPrefix << name << ": warning: ";
    if (faulty.size() == 1) {
        const std::uint8_t status = faulty[0]->record.status;
        err << RunSectorName(*faulty[0]) << " was recorded with " << RecordedResult(status)
            << " (status " << HexByte(status) << "); its bytes may be wrong\n";
        return;
    }
    err << faulty.size()
        << " sectors were recorded with an error status, so their bytes may be wrong: ";
    for (std::size_t i = 0; i < faulty.size(); ++i) {
        const std::uint8_t status = faulty[i]->record.status;
        const char* result = d88::StatusName(status);
        err << (i > 0 ? "; " : "") << RunSectorName(*faulty[i]) << " ("
            << (result != nullptr ? result : "unknown result") << ", status " << HexByte(status)
            << ")";
    }
    err << '\n';
}

}  // namespace

int ReadCut(d88::D88Image& reader, const d88::SectorAddress& first, int total, WorkBuffer& buffer,
            d88::RunReport& report) {
    const int fitting = std::clamp(total, 0, static_cast<int>(kWorkBufferSize));
    std::uint8_t* const run = buffer.data();
    const int got = reader.ReadSectors(first, run, fitting, report);
    std::fill(run + got + report.arrived, run + fitting, std::uint8_t{0});
    return got;
}

int FileBytesRead(const d88::RunReport& report, int skip, int length) {
    return std::clamp(report.done + report.arrived - skip, 0, length);
}

std::string SectorId(int c, int h, int r, int n) {
    return "C " + std::to_string(c) + " H " + std::to_string(h) + " R " + std::to_string(r) +
           " N " + std::to_string(n);
}

std::string SectorName(const d88::SectorAddress& sector) {
    return "track " + std::to_string(sector.track) + ", sector " +
           SectorId(sector.c, sector.h, sector.r, sector.n);
}

std::string StopReason(const d88::RunReport& report) {
    switch (report.end) {
        case d88::RunReport::End::kComplete:
            return "was read whole";
        case d88::RunReport::End::kMissing:
            return "is missing";
        case d88::RunReport::End::kShort:
            break;
    }
    const std::int64_t size = d88::SectorBytes(report.stop.n);
    return "is short: " + std::to_string(report.arrived) + " of " + std::to_string(size) + " bytes";
}

bool CutFile(CutContext& context, const Disk1File& file) {
    const char* const name = file.name.c_str();
    const int skip = file.skip;
    const int length = file.length;
    constexpr auto kRoom = static_cast<int>(kWorkBufferSize);
    if (skip < 0 || length < 0 || skip > kRoom - length) {
        context.err << kErrorPrefix << name << ": not written: " << skip << " + " << length
                    << " bytes do not fit the work buffer\n";
        return false;
    }
    const int total = skip + length;
    d88::RunReport report;
    const int got = ReadCut(context.reader, file.first, total, context.buffer, report);
    if (context.reader.Error()) {
        return false;
    }
    if (got == 0) {
        context.err << kErrorPrefix << name << ": not written: its first sector ("
                    << SectorName(file.first) << ") " << StopReason(report) << '\n';
        return false;
    }
    context.out << kCuttingPrefix << name << '\n';

    bool whole = true;
    if (got < total) {
        context.err << kErrorPrefix << name << ": only " << FileBytesRead(report, skip, length)
                    << " of " << length << " bytes could be read: " << SectorName(report.stop)
                    << ' ' << StopReason(report) << "; the rest is written as zeros\n";
        whole = false;
    }
    WarnOfRecordedErrors(context.err, name, report);
    const std::uint8_t* const bytes = context.buffer.data() + skip;
    if (IsSameFile(name, context.inputPath)) {
        context.err << kErrorPrefix << name << ": not written: that name is the input file\n";
        return false;
    }
    const OutputResult written =
        WriteOutput(name, bytes, static_cast<std::size_t>(length), OutputKinds::kFiles);
    if (!written.Written()) {
        const bool refused = written.outcome == OutputResult::Outcome::kRefused;
        context.err << kErrorPrefix << name << (refused ? ": not written: " : ": cannot write: ")
                    << written.reason << '\n';
        return false;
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
        allWhole = CutFile(context, file) && allWhole;
        if (context.reader.Error()) {
            return false;  // the input can no longer be trusted; the caller reports it
        }
    }
    return allWhole;
}

}  // namespace d88cut
