#include "d88/d88_image.h"

#include <algorithm>
#include <cstring>

namespace d88 {
namespace {

// Whether every value of the ID can stand in a record, which holds each in a byte.
bool IsRecordId(const SectorAddress& sector) {
    return ((sector.c | sector.h | sector.r | sector.n) & ~0xFF) == 0;  // no bit above the eighth
}

// The index of the first of ids[from] to ids[end - 1] that is `id`; `end` when none is. The IDs
// are compared a block at a time, each block whole, which the compiler makes into vector
// compares: a search that passes tens of thousands of records costs a fraction of a record each.
std::size_t FindId(const std::uint32_t* ids, std::size_t from, std::size_t end, std::uint32_t id) {
    constexpr std::size_t kBlock = 64;
    std::size_t at = from;
    for (; end - at >= kBlock; at += kBlock) {
        unsigned inBlock = 0;  // a count, not a flag: the compiler vectorizes a sum
        for (std::size_t i = 0; i < kBlock; ++i) {
            inBlock += static_cast<unsigned>(ids[at + i] == id);
        }
        if (inBlock != 0) {
            break;
        }
    }
    return static_cast<std::size_t>(std::find(ids + at, ids + end, id) - ids);
}

std::int64_t DataPosition(const WalkRecord& record) {
    return record.position + static_cast<std::int64_t>(kRecordHeaderSize);
}

}  // namespace

bool D88Image::Open(const char* path) {
    walk_ = WalkSoFar{};
    expected_ = WalkSoFar{};
    expectedTrack_ = -1;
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

std::int64_t D88Image::TrackStartIn(int image, int track) const {
    if (!file_.IsOpen() || image < 0 || image >= ImageCount() || track < 0 ||
        track >= kTrackCount) {
        return -1;
    }
    return TrackStartOf(images_[static_cast<std::size_t>(image)], track);
}

std::int64_t D88Image::TrackStart(int track) const {
    // A selected image is always one of the images found.
    if (!file_.IsOpen() || selected_ < 0 || track < 0 || track >= kTrackCount) {
        return -1;
    }
    return TrackStartOf(images_[static_cast<std::size_t>(selected_)], track);
}

std::int64_t D88Image::TrackStartOf(const FoundImage& image, int track) {
    const std::int32_t offset = image.header.trackOffsets[track];
    // 0 marks an absent track. An offset that is negative or past the disk size would point
    // outside the image, so such a track is taken as absent too.
    if (offset <= 0 || offset > image.header.diskSize) {
        return -1;
    }
    return image.offset + offset;
}

bool D88Image::StartWalk(int track) {
    const std::int64_t start = TrackStart(track);
    if (start < 0) {
        return false;
    }
    if (start == walk_.start) {
        return true;
    }
    KeepWalk(walk_);
    if (start == expected_.start) {
        std::swap(walk_, expected_);  // what it has taken along is its walk so far
        expected_.start = -1;
        if (walk_.progress.walked == 0) {
            walk_.keptVersion = known_.Version();  // none of its records can be kept yet
        }
    } else {
        StartAt(walk_, start);
    }
    if (track == expectedTrack_) {
        Expect(selected_ + 1, track);
    }
    return true;
}

void D88Image::StartAt(WalkSoFar& walk, std::int64_t start) {
    if (!walk.ids) {
        constexpr auto kMost = static_cast<std::size_t>(kMaxRecordsPerTrack);
        walk.ids.reset(new std::uint32_t[kMost]);
        walk.fields.reset(new KeptFields[kMost]);
        walk.dataBefore.reset(new std::uint32_t[kMost]);
    }
    walk.start = start;
    walk.progress = WalkProgress{};
    walk.progress.next = start;
    walk.segments.clear();
    walk.cursor.madeFor = KnownRecords::kNoVersion;
    walk.following = KnownRecords::kNone;
    walk.readFromFile = 0;
    walk.keptVersion = known_.Version();
    walk.readAhead = false;
}

void D88Image::KeepWalk(const WalkSoFar& walk) {
    if (walk.start >= 0 && walk.progress.walked > 0) {
        known_.Keep({walk.start, walk.ids.get(), walk.fields.get(), walk.dataBefore.get(),
                     walk.progress.walked, &walk.segments, walk.readFromFile, walk.keptVersion});
    }
}

void D88Image::ExpectTrackOfEachImage(int track) {
    expectedTrack_ = track;
    if (track < 0) {
        KeepWalk(expected_);
        expected_.start = -1;
    }
}

void D88Image::Expect(int image, int track) {
    const std::int64_t start = TrackStartIn(image, track);
    if (start < 0 || start == walk_.start || start == expected_.start) {
        return;
    }
    KeepWalk(expected_);
    StartAt(expected_, start);
}

// Inline, so that the walk's loop keeps the progress in registers (a call costs a third of the
// time of a record).
inline void D88Image::WalkOn(WalkProgress& progress, const KeptFields& fields) {
    const std::size_t sectorCount = fields.SectorCount();
    if (sectorCount == 0 && progress.firstCountOfZero == WalkProgress::kNoCountOfZero) {
        progress.firstCountOfZero = progress.walked;
    }
    ++progress.walked;
    progress.next += static_cast<std::int64_t>(kRecordHeaderSize) + fields.DataLength();
    if (progress.walked == sectorCount ||
        progress.walked == static_cast<std::size_t>(kMaxRecordsPerTrack)) {
        progress.end = progress.walked == sectorCount ? WalkEnd::kOwnCount : WalkEnd::kRecordBound;
        progress.ended = true;
    }
}

bool D88Image::WalkTo(std::size_t count) {
    WalkProgress& progress = walk_.progress;
    while (progress.walked < count && !progress.ended) {
        const std::uint32_t kept = KeptAtNext(walk_);
        if (kept != KnownRecords::kNone) {
            FollowKept(walk_, kept, count);
        } else if (!ReadOn(count)) {
            break;
        }
    }
    return progress.walked >= count;
}

std::uint32_t D88Image::KeptAtNext(WalkSoFar& walk) const {
    return walk.following != KnownRecords::kNone ? walk.following
                                                 : known_.Find(walk.cursor, walk.progress.next);
}

void D88Image::FollowKept(WalkSoFar& walk, std::uint32_t kept, std::size_t count) {
    WalkProgress& progress = walk.progress;
    if (kept != walk.following || walk.segments.empty()) {
        walk.segments.push_back({progress.walked, kept, kept});
    }
    KnownRecords::WalkSegment& segment = walk.segments.back();
    do {
        walk.dataBefore[progress.walked] = WalkSoFar::DataBeforeNext(progress, walk.start);
        walk.ids[progress.walked] = known_.Id(kept);
        walk.fields[progress.walked] = known_.Fields(kept);
        segment.lastKept = kept;
        WalkOn(progress, known_.Fields(kept));
        kept = known_.Follower(kept);
    } while (kept != KnownRecords::kNone && progress.walked < count && !progress.ended);
    walk.following = kept;
}

bool D88Image::ReadOn(std::size_t count) {
    const std::int64_t viewed = walk_.progress.next;
    const bool failedBefore = static_cast<bool>(file_.Error());
    std::size_t inPlace = 0;
    const std::uint8_t* bytes = file_.View(viewed, kRecordHeaderSize, inPlace);
    if (bytes == nullptr) {
        // A read that failed now, or bytes inside the file that could not be read.
        const bool failed = file_.Error() &&
                            (!failedBefore ||
                             viewed + static_cast<std::int64_t>(kRecordHeaderSize) <= file_.Size());
        walk_.progress.end = failed ? WalkEnd::kReadError : WalkEnd::kFileEnd;
        walk_.progress.ended = true;
        return false;
    }
    TakeRecords(walk_, bytes, inPlace, count);
    if (expected_.start >= 0) {
        TakeAlong();
    }
    return true;
}

void D88Image::TakeRecords(WalkSoFar& walk, const std::uint8_t* bytes, std::size_t inPlace,
                           std::size_t count) {
    const std::int64_t viewed = walk.progress.next;
    if (walk.segments.empty() || walk.segments.back().kept != KnownRecords::kNone) {
        walk.segments.push_back({walk.progress.walked, KnownRecords::kNone, KnownRecords::kNone});
    }
    // This header, and the ones after it that lie whole in the same bytes, up to where a kept
    // record may lie: each header taken lies before `stop`. In locals: the stores of the records
    // might change the members, as far as the compiler can tell, so it would read them again
    // after each.
    WalkProgress progress = walk.progress;
    std::uint32_t* const ids = walk.ids.get();
    KeptFields* const fields = walk.fields.get();
    std::uint32_t* const dataBefore = walk.dataBefore.get();
    const std::int64_t base = walk.start;
    const std::int64_t stop =
        std::min(viewed + static_cast<std::int64_t>(inPlace - kRecordHeaderSize) + 1,
                 known_.NextKept(walk.cursor, viewed));
    // Records of one length come in runs (every sector of a formatted track). Within a run, the
    // next header's place is known before this one's length has been read, so the reads of the
    // headers do not wait on each other; a length that differs ends the run.
    std::int64_t inRun = viewed;  // where the run has the next record
    bool goesOn = true;
    while (goesOn) {
        const std::int64_t step = static_cast<std::int64_t>(kRecordHeaderSize) +
                                  ReadLe16(bytes + (inRun - viewed) + kRecordDataLengthOffset);
        do {
            const std::uint8_t* header = bytes + (inRun - viewed);
            dataBefore[progress.walked] = WalkSoFar::DataBeforeNext(progress, base);
            ids[progress.walked] = IdOf(header);
            fields[progress.walked] = KeptFields::Of(header);
            WalkOn(progress, fields[progress.walked]);
            inRun += step;
            goesOn = progress.walked < count && !progress.ended && progress.next < stop;
        } while (goesOn && progress.next == inRun);
        inRun = progress.next;
    }
    walk.readFromFile += progress.walked - walk.progress.walked;
    walk.progress = progress;
}

void D88Image::TakeAlong() {
    constexpr auto kMost = static_cast<std::size_t>(kMaxRecordsPerTrack);
    if (expected_.progress.walked == 0 && !expected_.readAhead &&
        walk_.progress.walked >= kFarWalk) {
        // A walk that has gone this far may run through the bytes that the expected one needs:
        // the expected one's first record is read ahead, so that it can go on from there
        // alongside. Only that record is ever read for it.
        expected_.readAhead = true;
        std::size_t inPlace = 0;
        if (const std::uint8_t* bytes =
                file_.ViewAhead(expected_.progress.next, kRecordHeaderSize, inPlace)) {
            TakeRecords(expected_, bytes, inPlace, 1);
        }
    }
    while (!expected_.progress.ended) {
        // From the bytes that the walk itself has just been given, and from the kept records.
        std::size_t inPlace = 0;
        const std::uint8_t* bytes =
            file_.ViewInView(expected_.progress.next, kRecordHeaderSize, inPlace);
        if (bytes == nullptr && expected_.progress.walked == 0) {
            return;
        }
        const std::uint32_t kept = KeptAtNext(expected_);
        if (kept != KnownRecords::kNone) {
            FollowKept(expected_, kept, kMost);
        } else if (bytes != nullptr) {
            TakeRecords(expected_, bytes, inPlace, kMost);
        } else {
            return;
        }
    }
}

TrackWalk D88Image::Walk(int track, int maxRecords) {
    TrackWalk result;
    if (!StartWalk(track)) {
        return result;
    }
    const auto most = static_cast<std::size_t>(std::clamp(maxRecords, 0, kMaxRecordsPerTrack));
    WalkTo(most);
    const std::size_t count = std::min(walk_.progress.walked, most);
    result.records.reserve(count);
    std::int64_t position = walk_.start;
    for (std::size_t i = 0; i < count; ++i) {
        result.records.push_back({InfoOf(walk_.ids[i], walk_.fields[i]), position});
        position += static_cast<std::int64_t>(kRecordHeaderSize) + walk_.fields[i].DataLength();
    }
    result.end = walk_.progress.ended && walk_.progress.walked <= most ? walk_.progress.end
                                                                       : WalkEnd::kLimit;
    result.searchEnd = std::min(walk_.progress.SearchEnd(), count);
    return result;
}

bool D88Image::FindSector(const SectorAddress& sector, WalkRecord& found) {
    // No record holds a value outside 0 to 255, so such an ID is found nowhere.
    if (!IsRecordId(sector) || !StartWalk(sector.track)) {
        return false;
    }
    const std::uint8_t sought[] = {
        static_cast<std::uint8_t>(sector.c), static_cast<std::uint8_t>(sector.h),
        static_cast<std::uint8_t>(sector.r), static_cast<std::uint8_t>(sector.n)};
    const std::uint32_t id = ReadLe32(sought);
    // The records a search goes through, read as the search needs them: one, then eight times as
    // many each time (a search of an identification sector needs its track's first record only;
    // a formatted track's other sectors come in two more steps).
    std::size_t searched = 0;
    for (;;) {
        const std::size_t searchEnd = walk_.progress.SearchEnd();
        const std::size_t match = FindId(walk_.ids.get(), searched, searchEnd, id);
        if (match != searchEnd) {
            found = walk_.Record(match);
            return true;
        }
        searched = searchEnd;
        if (searched < walk_.progress.walked || walk_.progress.ended) {
            return false;  // a count of 0, or the walk's end
        }
        WalkTo(std::max<std::size_t>(1, 8 * searched));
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
            const std::uint32_t id = walk_.ids[static_cast<std::size_t>(entries)];
            std::uint8_t* entry = out + static_cast<std::ptrdiff_t>(kSectorIdSize) * entries;
            for (int i = 0; i < kSectorIdSize; ++i) {
                entry[i] = static_cast<std::uint8_t>(id >> (8 * i));  // C, H, R, N
            }
        }
    }
    return kSectorIdSize * entries;
}

int D88Image::ListRecords(int track, RecordInfo* out, int maxRecords) {
    int count = 0;
    if (StartWalk(track)) {
        for (; count < maxRecords && WalkTo(static_cast<std::size_t>(count) + 1); ++count) {
            const auto index = static_cast<std::size_t>(count);
            out[count] = InfoOf(walk_.ids[index], walk_.fields[index]);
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
