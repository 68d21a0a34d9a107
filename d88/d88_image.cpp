#include "d88/d88_image.h"

#include <algorithm>

namespace d88 {
namespace {

// Whether every value of the ID can stand in a record, which holds each in a byte.
bool IsRecordId(const SectorAddress& sector) {
    return ((sector.c | sector.h | sector.r | sector.n) & ~0xFF) == 0;  // no bit above the eighth
}

// A sector ID's four bytes as one value.
std::uint32_t IdOf(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n) {
    return static_cast<std::uint32_t>(c | h << 8 | r << 16) | static_cast<std::uint32_t>(n) << 24;
}

std::int64_t DataPosition(const WalkRecord& record) {
    return record.position + static_cast<std::int64_t>(kRecordHeaderSize);
}

}  // namespace

bool D88Image::Open(const char* path) {
    walk_ = WalkSoFar{};
    known_.Clear();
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
    known_.Keep(walk_.records, walk_.keptAs);
    walk_.start = start;
    walk_.records.clear();
    walk_.ids.clear();
    walk_.keptAs.clear();
    walk_.next = start;
    walk_.searchEnd = 0;
    walk_.ended = false;
    known_.LookFrom(start);
    walk_.following = known_.Find(start);
    return true;
}

bool D88Image::NextRecord(WalkRecord& record, std::uint32_t& keptAs, WalkEnd& end) {
    keptAs = walk_.following != KnownRecords::kNone ? walk_.following : known_.Find(walk_.next);
    if (keptAs != KnownRecords::kNone) {
        record = known_.Record(keptAs);
        walk_.following = known_.Follower(keptAs);
        return true;
    }
    const bool failedBefore = static_cast<bool>(file_.Error());
    std::size_t inPlace = 0;
    const std::uint8_t* header = file_.View(walk_.next, kRecordHeaderSize, inPlace);
    if (header == nullptr) {
        // A read that failed now, or bytes inside the file that could not be read.
        const bool failed =
            file_.Error() &&
            (!failedBefore ||
             walk_.next + static_cast<std::int64_t>(kRecordHeaderSize) <= file_.Size());
        end = failed ? WalkEnd::kReadError : WalkEnd::kFileEnd;
        return false;
    }
    record = {DecodeRecordHeader(header), walk_.next};
    return true;
}

bool D88Image::WalkTo(std::size_t count) {
    while (walk_.records.size() < count && !walk_.ended) {
        WalkRecord record;
        std::uint32_t keptAs = KnownRecords::kNone;
        if (!NextRecord(record, keptAs, walk_.end)) {
            walk_.ended = true;
            break;
        }
        // The walk's rule, the one place where it is written.
        const RecordInfo& info = record.info;
        if (walk_.searchEnd == walk_.records.size() && info.sectorCount != 0) {
            ++walk_.searchEnd;
        }
        walk_.records.push_back(record);
        walk_.ids.push_back(IdOf(info.c, info.h, info.r, info.n));
        walk_.keptAs.push_back(keptAs);
        walk_.next =
            record.position + static_cast<std::int64_t>(kRecordHeaderSize) + info.dataLength;
        const std::size_t walked = walk_.records.size();
        if (walked == info.sectorCount) {
            walk_.end = WalkEnd::kOwnCount;
            walk_.ended = true;
        } else if (walked == static_cast<std::size_t>(kMaxRecordsPerTrack)) {
            walk_.end = WalkEnd::kRecordBound;
            walk_.ended = true;
        }
    }
    return walk_.records.size() >= count;
}

TrackWalk D88Image::Walk(int track, int maxRecords) {
    TrackWalk result;
    if (!StartWalk(track)) {
        return result;
    }
    const auto most = static_cast<std::size_t>(std::clamp(maxRecords, 0, kMaxRecordsPerTrack));
    WalkTo(most);
    const std::size_t count = std::min(walk_.records.size(), most);
    result.records.assign(walk_.records.begin(),
                          walk_.records.begin() + static_cast<std::ptrdiff_t>(count));
    result.end = walk_.ended && walk_.records.size() <= most ? walk_.end : WalkEnd::kLimit;
    result.searchEnd = std::min(walk_.searchEnd, count);
    return result;
}

bool D88Image::FindSector(const SectorAddress& sector, WalkRecord& found) {
    // No record holds a value outside 0 to 255, so such an ID is found nowhere.
    if (!IsRecordId(sector) || !StartWalk(sector.track)) {
        return false;
    }
    const std::uint32_t id =
        IdOf(static_cast<std::uint8_t>(sector.c), static_cast<std::uint8_t>(sector.h),
             static_cast<std::uint8_t>(sector.r), static_cast<std::uint8_t>(sector.n));
    // The records a search goes through, read as the search needs them: one, then twice as many
    // each time (a search of an identification sector needs its track's first record only).
    std::size_t searched = 0;
    for (;;) {
        const auto ids = walk_.ids.begin();
        const auto match = std::find(ids + static_cast<std::ptrdiff_t>(searched),
                                     ids + static_cast<std::ptrdiff_t>(walk_.searchEnd), id);
        if (match != ids + static_cast<std::ptrdiff_t>(walk_.searchEnd)) {
            found = walk_.records[static_cast<std::size_t>(match - ids)];
            return true;
        }
        searched = walk_.searchEnd;
        if (searched < walk_.records.size() || walk_.ended) {
            return false;  // a count of 0, or the walk's end
        }
        WalkTo(std::max<std::size_t>(1, 2 * searched));
    }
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
            const RecordInfo& info = walk_.records[static_cast<std::size_t>(entries)].info;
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
            out[count] = walk_.records[static_cast<std::size_t>(count)].info;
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
