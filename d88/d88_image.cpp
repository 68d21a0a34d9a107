#include "d88/d88_image.h"

#include <algorithm>

namespace d88 {
namespace {

// Whether every value of the ID can stand in a record, which holds each in a byte.
bool IsRecordId(const SectorAddress& sector) {
    return ((sector.c | sector.h | sector.r | sector.n) & ~0xFF) == 0;  // no bit above the eighth
}

std::int64_t DataPosition(const WalkRecord& record) {
    return record.position + static_cast<std::int64_t>(kRecordHeaderSize);
}

}  // namespace

bool D88Image::Open(const char* path) {
    walk_ = WalkSoFar{};
    chain_.clear();
    chainNext_ = -1;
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

bool D88Image::StartWalk(int track) {
    const std::int64_t start = TrackStart(track);
    if (start < 0) {
        return false;
    }
    if (start == walk_.start) {
        return true;
    }
    walk_ = WalkSoFar{};
    walk_.start = start;
    // The records that follow a place in the file are the same whichever walk reaches it, so a
    // walk that starts at a record of the chain (or where it goes on) takes over the records
    // after it; any other start begins a new chain. Positions rise along the chain.
    auto at = std::lower_bound(
        chain_.begin(), chain_.end(), start,
        [](const WalkRecord& record, std::int64_t position) { return record.position < position; });
    if (at != chain_.end() ? at->position != start : start != chainNext_) {
        chain_.clear();
        chainNext_ = start;
        return true;
    }
    walk_.first = static_cast<std::size_t>(at - chain_.begin());
    // Records before the present walk's first are kept for one walk's length at the most.
    if (walk_.first > static_cast<std::size_t>(kMaxRecordsPerTrack)) {
        chain_.erase(chain_.begin(), at);
        walk_.first = 0;
    }
    return true;
}

bool D88Image::WalkTo(std::size_t count) {
    while (walk_.checked < count && !walk_.ended) {
        const std::size_t place = walk_.checked;
        if (walk_.first + place == chain_.size() && !ReadOn()) {
            walk_.end = chainEnd_;
            walk_.ended = true;
            break;
        }
        // The walk's rule, the one place where it is written.
        const RecordInfo& info = chain_[walk_.first + place].info;
        if (walk_.searchEnd == place && info.sectorCount != 0) {
            ++walk_.searchEnd;
        }
        ++walk_.checked;
        if (walk_.checked == info.sectorCount) {
            walk_.end = WalkEnd::kOwnCount;
            walk_.ended = true;
        } else if (walk_.checked == static_cast<std::size_t>(kMaxRecordsPerTrack)) {
            walk_.end = WalkEnd::kRecordBound;
            walk_.ended = true;
        }
    }
    return walk_.checked >= count;
}

bool D88Image::ReadOn() {
    const bool failedBefore = static_cast<bool>(file_.Error());
    std::size_t inPlace = 0;
    const std::uint8_t* header = file_.View(chainNext_, kRecordHeaderSize, inPlace);
    if (header == nullptr) {
        // A read that failed now, or bytes inside the file that could not be read.
        const bool failed =
            file_.Error() &&
            (!failedBefore ||
             chainNext_ + static_cast<std::int64_t>(kRecordHeaderSize) <= file_.Size());
        chainEnd_ = failed ? WalkEnd::kReadError : WalkEnd::kFileEnd;
        return false;
    }
    const WalkRecord record{DecodeRecordHeader(header), chainNext_};
    chain_.push_back(record);
    chainNext_ += static_cast<std::int64_t>(kRecordHeaderSize) + record.info.dataLength;
    return true;
}

TrackWalk D88Image::Walk(int track, int maxRecords) {
    TrackWalk result;
    if (!StartWalk(track)) {
        return result;
    }
    const auto most = static_cast<std::size_t>(std::clamp(maxRecords, 0, kMaxRecordsPerTrack));
    WalkTo(most);
    const std::size_t count = std::min(walk_.checked, most);
    const auto first = chain_.begin() + static_cast<std::ptrdiff_t>(walk_.first);
    result.records.assign(first, first + static_cast<std::ptrdiff_t>(count));
    result.end = walk_.ended && walk_.checked <= most ? walk_.end : WalkEnd::kLimit;
    result.searchEnd = std::min(walk_.searchEnd, count);
    return result;
}

bool D88Image::FindSector(const SectorAddress& sector, WalkRecord& found) {
    // No record holds a value outside 0 to 255, so such an ID is found nowhere.
    if (!IsRecordId(sector) || !StartWalk(sector.track)) {
        return false;
    }
    for (std::size_t i = 0; WalkTo(i + 1) && i < walk_.searchEnd; ++i) {
        const WalkRecord& record = chain_[walk_.first + i];
        const RecordInfo& info = record.info;
        if (info.c == sector.c && info.h == sector.h && info.r == sector.r && info.n == sector.n) {
            found = record;
            return true;
        }
    }
    return false;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxLen) {
    WalkRecord found;
    if (!FindSector({track, c, h, r, n}, found) || maxLen <= 0) {
        return 0;
    }
    const int wanted = std::min(int{found.info.dataLength}, maxLen);
    return static_cast<int>(
        file_.Copy(DataPosition(found), dest, static_cast<std::size_t>(wanted)));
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
        WalkRecord found;
        const bool isFound = FindSector(sector, found);
        int arrived = 0;
        if (isFound) {
            report.sectors.push_back({sector.track, found.info});
            const int wanted = std::min(int{found.info.dataLength}, step);
            arrived = static_cast<int>(
                file_.Copy(DataPosition(found), dest + done, static_cast<std::size_t>(wanted)));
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
    if (StartWalk(track)) {
        for (; entries < most && WalkTo(static_cast<std::size_t>(entries) + 1); ++entries) {
            const RecordInfo& info = chain_[walk_.first + static_cast<std::size_t>(entries)].info;
            std::uint8_t* entry = out + static_cast<std::ptrdiff_t>(kSectorIdSize) * entries;
            entry[0] = info.c;
            entry[1] = info.h;
            entry[2] = info.r;
            entry[3] = info.n;
        }
    }
    return kSectorIdSize * entries;
}

int D88Image::ListRecords(int track, RecordInfo* out, int maxRecords) {
    int count = 0;
    if (StartWalk(track)) {
        for (; count < maxRecords && WalkTo(static_cast<std::size_t>(count) + 1); ++count) {
            out[count] = chain_[walk_.first + static_cast<std::size_t>(count)].info;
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
