#include "d88/d88_image.h"

#include <algorithm>

namespace d88 {
namespace {

// Whether every value of the ID can stand in a record, which holds each in a byte.
bool IsRecordId(const SectorAddress& sector) {
    return ((sector.c | sector.h | sector.r | sector.n) & ~0xFF) == 0;  // no bit above the eighth
}

}  // namespace

bool D88Image::Open(const char* path) {
    chain_.Clear();
    // Nothing selected in a file closed or reopened applies to a file opened after.
    selected_ = -1;
    if (path == nullptr) {
        file_.Close();
        images_.clear();
        return true;
    }
    if (!file_.Open(path)) {
        return false;
    }
    images_.clear();
    images_.reserve(kMaxImages);
    std::int64_t runningOffset = 0;
    while (images_.size() < static_cast<std::size_t>(kMaxImages)) {
        std::size_t inPlace = 0;
        const std::uint8_t* header = file_.View(runningOffset, kImageHeaderSize, inPlace);
        if (header == nullptr) {
            break;
        }
        images_.push_back({runningOffset, DecodeImageHeader(header)});
        // A negative disk size can move the chain before the start of the file; the next
        // read then fails and indexing stops there.
        runningOffset += images_.back().header.diskSize;
    }
    return true;
}

bool D88Image::SelectImage(int index) {
    if (!file_.IsOpen()) {
        return false;
    }
    selected_ = index >= 0 && index < ImageCount() ? index : -1;
    return selected_ >= 0;
}

const std::array<char, kDiskNameSize + 1>& D88Image::DiskName() const {
    static const std::array<char, kDiskNameSize + 1> kNoName{};
    return selected_ >= 0 ? Selected().name : kNoName;
}

void D88Image::SetSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

std::int64_t D88Image::TrackStart(int track) const {
    if (!file_.IsOpen() || selected_ < 0 || track < 0 || track >= kTrackCount) {
        return -1;
    }
    const std::int32_t offset = Selected().trackOffsets[track];
    // 0 marks an absent track. An offset that is negative or past the disk size would point
    // outside the selected image, so such a track is taken as absent too.
    if (offset <= 0 || offset > Selected().diskSize) {
        return -1;
    }
    return images_[static_cast<std::size_t>(selected_)].offset + offset;
}

bool D88Image::WalkTrack(int track) {
    const std::int64_t start = TrackStart(track);
    if (start < 0) {
        return false;
    }
    chain_.WalkFrom(start);
    return true;
}

bool D88Image::RecordOfWalk(std::size_t i, FoundRecord& record) {
    const std::int64_t position = chain_.PositionOf(i);
    std::size_t inPlace = 0;
    // The walk read this header before: it is read again, most often from the cache.
    const std::uint8_t* header =
        position >= 0 ? file_.View(position, kRecordHeaderSize, inPlace) : nullptr;
    if (header == nullptr) {
        return false;
    }
    record.info = DecodeRecordHeader(header);
    record.dataPosition = position + static_cast<std::int64_t>(kRecordHeaderSize);
    return true;
}

bool D88Image::FindSector(const SectorAddress& sector, FoundRecord& found) {
    // No record holds a value outside 0 to 255, so such an ID is found nowhere.
    if (!IsRecordId(sector) || !WalkTrack(sector.track)) {
        return false;
    }
    const std::size_t place =
        chain_.Find(static_cast<std::uint8_t>(sector.c), static_cast<std::uint8_t>(sector.h),
                    static_cast<std::uint8_t>(sector.r), static_cast<std::uint8_t>(sector.n));
    return place != RecordChain::kNone && RecordOfWalk(place, found);
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxLen) {
    FoundRecord found;
    if (!FindSector({track, c, h, r, n}, found) || maxLen <= 0) {
        return 0;
    }
    const int wanted = std::min(int{found.info.dataLength}, maxLen);
    return static_cast<int>(file_.Copy(found.dataPosition, dest, static_cast<std::size_t>(wanted)));
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int total) {
    RunReport report;
    return ReadSectors({track, c, h, r, n}, dest, total, report);
}

int D88Image::ReadSectors(const SectorAddress& first, std::uint8_t* dest, int total,
                          RunReport& report) {
    report = RunReport{};
    const std::int64_t fullStep = SectorBytes(first.n);
    if (fullStep > 0 && total > 0) {
        // An entry a step (the tool's longest run has 236), but not much memory ahead of need.
        constexpr std::int64_t kMostReserved = 1024;
        report.sectors.reserve(
            static_cast<std::size_t>(std::min(total / fullStep + 1, kMostReserved)));
    }
    SectorAddress sector = first;
    int done = 0;
    while (done < total) {
        const int step = static_cast<int>(std::min<std::int64_t>(fullStep, total - done));
        FoundRecord found;
        const bool isFound = FindSector(sector, found);
        int arrived = 0;
        if (isFound) {
            report.sectors.push_back({sector.track, found.info});
            const int wanted = std::min(int{found.info.dataLength}, step);
            arrived = static_cast<int>(
                file_.Copy(found.dataPosition, dest + done, static_cast<std::size_t>(wanted)));
        }
        if (!isFound || arrived < step) {
            report.end = isFound ? RunReport::End::kShort : RunReport::End::kMissing;
            report.stop = sector;
            report.stepLength = step;
            report.arrived = arrived;
            break;
        }
        done += step;
        // Only a sector that was found moves the run on, so no value of the address can grow
        // past the 255 that an ID holds, or the last track.
        sector = sector.Next(firstSector_, lastSector_);
    }
    report.done = done;
    return done;
}

int D88Image::ListSectorIds(int track, std::uint8_t* out, int outLen) {
    const int most = std::max(outLen, 0) / kSectorIdSize;
    int entries = 0;
    FoundRecord record;
    if (WalkTrack(track)) {
        for (; entries < most && RecordOfWalk(static_cast<std::size_t>(entries), record);
             ++entries) {
            std::uint8_t* entry = out + static_cast<std::ptrdiff_t>(kSectorIdSize) * entries;
            entry[0] = record.info.c;
            entry[1] = record.info.h;
            entry[2] = record.info.r;
            entry[3] = record.info.n;
        }
    }
    return kSectorIdSize * entries;
}

int D88Image::ListRecords(int track, RecordInfo* out, int maxRecords) {
    int count = 0;
    FoundRecord record;
    if (WalkTrack(track)) {
        for (; count < maxRecords && RecordOfWalk(static_cast<std::size_t>(count), record);
             ++count) {
            out[count] = record.info;
        }
    }
    return count;
}

std::int64_t D88Image::ImageOffset(int index) const {
    if (index < 0 || index >= ImageCount()) {
        return -1;
    }
    return images_[static_cast<std::size_t>(index)].offset;
}

std::int32_t D88Image::TrackOffset(int track) const {
    if (selected_ < 0 || track < 0 || track >= kTrackCount) {
        return 0;
    }
    return Selected().trackOffsets[track];
}

}  // namespace d88
