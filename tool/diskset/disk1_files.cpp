#include "tool/diskset/disk1_files.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "d88/record_fields.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/diskset/identification.h"

namespace diskset {
namespace {

// One row of the table: the first sector's track and R, the bytes of the run before the file,
// and the file's length. A track of 0 ends the MUS table. The first sector's cylinder and head
// follow from the track index, and every file lies in 256-byte sectors (N 1).
struct ExtractionEntry {
    int track;
    int sector;
    int skip;
    int length;
};

constexpr int kSizeCode = 1;

constexpr ExtractionEntry kDriver = {142, 1, 0, 60416};
constexpr ExtractionEntry kData = {139, 6, 169, 14686};

// Each MUS file starts where the one before ends, but for MUS04, one byte after MUS03.
constexpr ExtractionEntry kMusTable[] = {
    {49, 11, 58, 7429}, {50, 14, 63, 1532},  {50, 20, 59, 1355},  {50, 25, 134, 1220},
    {51, 4, 75, 1566},  {51, 10, 105, 1800}, {51, 17, 113, 305},  {51, 18, 162, 507},
    {51, 20, 157, 345}, {51, 21, 246, 467},  {51, 23, 201, 1113}, {0, 0, 0, 0},
};

constexpr bool FitsWorkBuffer(const ExtractionEntry& entry) {
    return entry.skip >= 0 && entry.length >= 0 &&
           static_cast<std::size_t>(entry.skip) + static_cast<std::size_t>(entry.length) <=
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

}  // namespace

bool MayHoldDisk1Files(int disk) {
    return disk != 2 && disk != 3;
}

const std::vector<Disk1File>& Disk1Files() {
    static const std::vector<Disk1File> files = MakeDisk1Files();
    return files;
}

std::vector<d88::SectorAddress> RunPlaces(const Disk1File& file) {
    std::vector<d88::SectorAddress> places;
    const std::int64_t step = d88::SectorBytes(file.first.n);
    d88::SectorAddress place = file.first;
    for (std::int64_t done = 0; step > 0 && done < file.skip + file.length; done += step) {
        places.push_back(place);
        place = place.Next(kFirstSector, kLastSector);
    }
    return places;
}

int ReadCut(d88::D88Image& reader, const Disk1File& file, WorkBuffer& buffer,
            d88::RunReport& report) {
    const int total = std::clamp(file.skip + file.length, 0, static_cast<int>(kWorkBufferSize));
    std::uint8_t* const run = buffer.data();
    reader.SetSectorRange(kFirstSector, kLastSector);
    const int got = reader.ReadSectors(file.first, run, total, report);
    std::fill(run + got + report.arrived, run + total, std::uint8_t{0});
    return got;
}

int FileBytesRead(const Disk1File& file, const d88::RunReport& report) {
    return std::clamp(report.done + report.arrived - file.skip, 0, file.length);
}

CutOutcome OutcomeOf(const Disk1File& file, const d88::RunReport& report) {
    if (report.done == 0) {
        return CutOutcome::kNotWritten;
    }
    return report.done < file.skip + file.length ? CutOutcome::kBrokenOff : CutOutcome::kWhole;
}

std::vector<d88::RunSector> RecordedErrorSectors(const d88::RunReport& report) {
    std::vector<d88::RunSector> faulty;
    for (const d88::RunSector& sector : report.sectors) {
        if (d88::IsErrorStatus(sector.record.status)) {
            faulty.push_back(sector);
        }
    }
    return faulty;
}

std::string CutShortfall(const Disk1File& file, const d88::RunReport& report) {
    const bool isShort = report.end == d88::RunReport::End::kShort;
    // A short sector is said with the bytes that arrived, of the sector's size.
    const std::int64_t arrived = report.arrived;
    const std::int64_t size = d88::SectorBytes(report.stop.n);
    switch (OutcomeOf(file, report)) {
        case CutOutcome::kNotWritten: {
            const std::string first = common::SectorName(file.first);
            return isShort ? common::Tr(
                                 "not written: its first sector ({sector}) is short: "
                                 "{arrived} of {size} bytes",
                                 {{"sector", first}, {"arrived", arrived}, {"size", size}})
                           : common::Tr("not written: its first sector ({sector}) is missing",
                                        {{"sector", first}});
        }
        case CutOutcome::kBrokenOff: {
            const std::string stop = common::SectorName(report.stop);
            const int read = FileBytesRead(file, report);
            return isShort ? common::Tr(
                                 "only {read} of {length} bytes could be read: {sector} is "
                                 "short: {arrived} of {size} bytes; the rest is written as "
                                 "zeros",
                                 {{"read", read},
                                  {"length", file.length},
                                  {"sector", stop},
                                  {"arrived", arrived},
                                  {"size", size}})
                           : common::Tr(
                                 "only {read} of {length} bytes could be read: {sector} is "
                                 "missing; the rest is written as zeros",
                                 {{"read", read}, {"length", file.length}, {"sector", stop}});
        }
        case CutOutcome::kWhole:
            break;
    }
    return "";
}

std::string RecordedErrorWarning(const d88::RunSector& sector) {
    return common::Tr("{sector} was recorded with {status}; its bytes may be wrong",
                      {{"sector", common::SectorName(sector.track, sector.record)},
                       {"status", common::StatusText(sector.record.status)}});
}

}  // namespace diskset
