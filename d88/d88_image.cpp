#include "d88/d88_image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace d88 {
namespace {

RecordInfo DecodeRecordHeader(const std::uint8_t* bytes) {
    RecordInfo record;
    record.c = bytes[kRecordCylinderOffset];
    record.h = bytes[kRecordHeadOffset];
    record.r = bytes[kRecordSectorOffset];
    record.n = bytes[kRecordSizeCodeOffset];
    record.sectorCount = ReadLe16(bytes + kRecordCountOffset);
    record.density = bytes[kRecordDensityOffset];
    record.deleted = bytes[kRecordDeletedOffset];
    record.status = bytes[kRecordStatusOffset];
    record.dataLength = ReadLe16(bytes + kRecordDataLengthOffset);
    return record;
}

// A sector ID (C, H, R, N) as four bytes in one word, in the order of the record header: the
// host's byte order does not matter as long as every ID is packed alike.
std::uint32_t PackedId(const std::uint8_t* id) {
    std::uint32_t packed = 0;
    std::memcpy(&packed, id, sizeof packed);
    return packed;
}

// The ID asked for, packed; none when a value is outside 0 to 255, which no record can hold.
std::optional<std::uint32_t> PackedId(int c, int h, int r, int n) {
    // A negative value has bits above the lowest eight set too.
    if (((c | h | r | n) & ~0xFF) != 0) {
        return std::nullopt;
    }
    const std::uint8_t id[kSectorIdSize] = {
        static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(r),
        static_cast<std::uint8_t>(n)};
    return PackedId(id);
}

// The first of the `count` IDs at `ids` that is `key`; `count` when none is. A track's walk may
// hold 65,535 records, and every search scans it from the start, so this looks at a stretch of
// IDs at a time, in a loop without early exits that the compiler turns into vector compares.
std::size_t FindId(const std::uint32_t* ids, std::size_t count, std::uint32_t key) {
    constexpr std::size_t kStretch = 64;
    std::size_t place = 0;
    for (; place + kStretch <= count; place += kStretch) {
        std::uint32_t hits = 0;
        for (std::size_t i = 0; i < kStretch; ++i) {
            // All ones for a match: the compare's own mask, with nothing to narrow.
            hits |= 0u - static_cast<std::uint32_t>(ids[place + i] == key);
        }
        if (hits != 0) {
            break;
        }
    }
    return static_cast<std::size_t>(std::find(ids + place, ids + count, key) - ids);
}

// The place WalkOnTo returns when the walk ends before the record searched for.
constexpr std::size_t kNotWalked = std::numeric_limits<std::size_t>::max();

// Records that the chain of walks holds at most: twice the longest walk, so that a walk that
// starts at any record of a full walk has room to go on.
constexpr std::size_t kChainRoom = 2 * static_cast<std::size_t>(kMaxRecordsPerTrack);

// Records a walk takes at once where they are all of one length (see WalkStretch).
constexpr std::size_t kWalkBatch = 16;

// Whether the kWalkBatch records at `headers`, `step` bytes apart, can all be walked without
// stopping: each of that very length and claiming the sector count `count`, which is neither 0
// nor the place of any of them in the walk (the first of them is record `walked` + 1), none
// with the ID `key`. Their IDs go to `ids` either way; they count only when this is true.
bool TakesBatch(const std::uint8_t* headers, std::size_t step, std::size_t walked,
                std::uint16_t count, std::optional<std::uint32_t> key, std::uint32_t* ids) {
    const auto hasKey = static_cast<unsigned>(key.has_value());
    const std::uint32_t wanted = key.value_or(0);
    // ORed together without a branch for each record: a term is 1 where it stops the batch.
    unsigned stops = static_cast<unsigned>(count == 0) |
                     static_cast<unsigned>(count > walked && count <= walked + kWalkBatch);
    for (std::size_t i = 0; i < kWalkBatch; ++i) {
        const std::uint8_t* header = headers + i * step;
        const std::size_t length = kRecordHeaderSize + ReadLe16(header + kRecordDataLengthOffset);
        const std::uint32_t id = PackedId(header);
        ids[i] = id;
        stops |= static_cast<unsigned>(ReadLe16(header + kRecordCountOffset) != count) |
                 static_cast<unsigned>(length != step) |
                 (hasKey & static_cast<unsigned>(id == wanted));
    }
    return stops == 0;
}

// The run that holds the chained record at `place` (which the runs hold).
std::vector<WalkRun>::const_iterator RunOf(const std::vector<WalkRun>& runs, std::size_t place) {
    return std::upper_bound(
               runs.begin(), runs.end(), place,
               [](std::size_t wanted, const WalkRun& run) { return wanted < run.first; }) -
           1;
}

std::int64_t PositionOf(const std::vector<WalkRun>& runs, std::size_t place) {
    // Most often the record lies in the last run, as on a formatted track.
    const auto run = place >= runs.back().first ? runs.end() - 1 : RunOf(runs, place);
    return run->position + static_cast<std::int64_t>(place - run->first) * run->step;
}

// Adds `added` records to the runs, the first at place `place` and `position`, each of them
// `step` bytes after the one before (for one record, any step), all claiming `count`.
void AddRecords(std::vector<WalkRun>& runs, std::size_t place, std::int64_t position,
                std::size_t step, std::uint16_t count, std::size_t added) {
    if (!runs.empty() && runs.back().count == count) {
        WalkRun& last = runs.back();
        const std::size_t held = place - last.first;
        const std::int64_t gap = position - last.position;
        if (held == 1 && (added == 1 || gap == static_cast<std::int64_t>(step))) {
            last.step = static_cast<std::uint32_t>(gap);
            return;
        }
        if (held > 1 && gap == static_cast<std::int64_t>(held) * last.step &&
            (added == 1 || step == last.step)) {
            return;
        }
    }
    runs.push_back({position, static_cast<std::uint32_t>(place),
                    static_cast<std::uint32_t>(added > 1 ? step : 0), count});
}

// The place of the chained record (one of the first `walked`) whose header lies at `position`;
// `walked` when there is none.
std::size_t PlaceAt(const std::vector<WalkRun>& runs, std::size_t walked, std::int64_t position) {
    const auto after = std::upper_bound(
        runs.begin(), runs.end(), position,
        [](std::int64_t wanted, const WalkRun& run) { return wanted < run.position; });
    if (after == runs.begin()) {
        return walked;
    }
    const auto run = after - 1;
    const std::size_t end = after == runs.end() ? walked : after->first;
    const std::int64_t offset = position - run->position;
    if (offset == 0) {
        return run->first;
    }
    if (run->step == 0 || offset % run->step != 0) {
        return walked;
    }
    const std::size_t place = run->first + static_cast<std::size_t>(offset / run->step);
    return place < end ? place : walked;
}

// Where the record after the one at `position` begins.
std::int64_t NextRecord(std::int64_t position, const RecordInfo& record) {
    return position + static_cast<std::int64_t>(kRecordHeaderSize) + record.dataLength;
}

}  // namespace

void D88Image::DropSelection() {
    currentImage_ = -1;
    mediaType_ = -1;
    writeProtect_ = -1;
    diskSize_ = 0;
    selectedOffset_ = -1;
    diskName_.fill('\0');
}

bool D88Image::Open(const char* path) {
    walk_ = TrackWalk{};
    if (path == nullptr) {
        // Nothing selected in the closed file may apply to a file opened later.
        file_.Close();
        imageCount_ = 0;
        DropSelection();
        return true;
    }
    if (file_.IsOpen()) {
        // Nothing selected in the old file applies to the new one.
        file_.Close();
        DropSelection();
    }
    if (!file_.Open(path)) {
        return false;
    }
    imageCount_ = 0;
    std::int64_t runningOffset = 0;
    std::uint8_t copy[kImageHeaderSize];
    while (imageCount_ < kMaxImages) {
        imageOffsets_[imageCount_] = runningOffset;
        // Read among the kept blocks: SelectImage reads the headers again.
        const std::uint8_t* header = file_.KeptWholeAt(runningOffset, kImageHeaderSize, copy);
        if (header == nullptr) {
            break;
        }
        // A negative disk size can move the chain before the start of the file; the next
        // read then fails and indexing stops there.
        runningOffset += ReadLe32Signed(header + kDiskSizeOffset);
        ++imageCount_;
    }
    return true;
}

bool D88Image::SelectImage(int index) {
    if (!file_.IsOpen()) {
        return false;
    }
    DropSelection();
    if (index < 0 || index >= imageCount_) {
        return false;
    }
    std::uint8_t copy[kImageHeaderSize];
    // Open read this header whole; it can only fall short if the file shrank since.
    const std::uint8_t* header = file_.KeptWholeAt(imageOffsets_[index], kImageHeaderSize, copy);
    if (header == nullptr) {
        return false;
    }
    selectedOffset_ = imageOffsets_[index];
    // Decoded into a local table first: stores into the member table might alias the header's
    // bytes (which may lie anywhere), and would keep the compiler from decoding in vectors.
    std::array<std::int32_t, kTrackCount> table;
    for (int i = 0; i < kTrackCount; ++i) {
        table[i] = ReadLe32Signed(header + kTrackTableOffset + kTrackEntrySize * i);
    }
    trackOffsets_ = table;
    mediaType_ = header[kMediaTypeOffset];
    writeProtect_ = header[kWriteProtectOffset];
    diskSize_ = ReadLe32Signed(header + kDiskSizeOffset);
    const auto* name = header + kDiskNameOffset;
    const auto nameLength = std::find(name, name + kDiskNameSize, 0) - name;
    std::memcpy(diskName_.data(), name, static_cast<std::size_t>(nameLength));
    currentImage_ = index;
    return true;
}

void D88Image::SetSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

std::int64_t D88Image::TrackStart(int track) const {
    if (!file_.IsOpen() || track < 0 || track >= kTrackCount) {
        return -1;
    }
    const std::int32_t offset = trackOffsets_[track];
    // 0 marks an absent track. An offset that is negative or past the disk size would point
    // outside the selected image, so such a track is taken as absent too.
    if (offset <= 0 || offset > diskSize_) {
        return -1;
    }
    return selectedOffset_ + offset;
}

void D88Image::WalkFrom(std::int64_t start) {
    if (walk_.start == start) {
        return;
    }
    if (!walk_.ids) {
        // Left as the allocation gives it: only walked records are looked at.
        walk_.ids.reset(new std::uint32_t[kChainRoom]);
    }
    const std::size_t first = PlaceAt(walk_.runs, walk_.chained, start);
    if (first < walk_.chained) {
        WalkFromRecord(first);
    } else {
        walk_.runs.clear();
        walk_.chained = 0;
        walk_.nextPosition = start;
        walk_.nextIsFar = false;
        walk_.chainEnded = false;
        walk_.base = 0;
        walk_.count = 0;
        walk_.ended = false;
    }
    walk_.start = start;
    walk_.walkedOnBefore = false;
}

void D88Image::WalkFromRecord(std::size_t first) {
    constexpr auto kMost = static_cast<std::size_t>(kMaxRecordsPerTrack);
    const std::size_t limit = std::min(walk_.chained, first + kMost);
    walk_.base = first;
    walk_.count = limit - first;
    walk_.ended = walk_.count == kMost || (limit == walk_.chained && walk_.chainEnded);
    // A record's count ends a walk at the place that it names, and the places are those of this
    // walk: it ends at the first record whose count names its place here.
    for (auto run = RunOf(walk_.runs, first); run != walk_.runs.end() && run->first < limit;
         ++run) {
        const std::size_t runEnd = run + 1 != walk_.runs.end() ? run[1].first : walk_.chained;
        const std::size_t last = first + run->count - 1;  // the chain's place its count names
        if (run->count != 0 && last >= std::max<std::size_t>(run->first, first) &&
            last < std::min(runEnd, limit)) {
            walk_.count = last - first + 1;
            walk_.ended = true;
            break;
        }
    }
}

void D88Image::DropRecordsBeforeWalk() {
    const std::size_t first = walk_.base;
    const std::size_t kept = walk_.chained - first;
    std::memmove(walk_.ids.get(), walk_.ids.get() + first, kept * sizeof walk_.ids[0]);
    // The run that holds the walk's first record starts there now; the runs before it go.
    const auto holder = RunOf(walk_.runs, first);
    WalkRun head = *holder;
    head.position = PositionOf(walk_.runs, first);
    head.first = static_cast<std::uint32_t>(first);
    walk_.runs.erase(walk_.runs.begin(), holder);
    walk_.runs.front() = head;
    for (WalkRun& run : walk_.runs) {
        run.first -= static_cast<std::uint32_t>(first);
    }
    walk_.chained = kept;
    walk_.base = 0;
}

bool D88Image::FindSector(int track, int c, int h, int r, int n, FoundSector& found) {
    const std::int64_t start = TrackStart(track);
    if (start < 0) {
        return false;
    }
    WalkFrom(start);
    // No record holds an ID with a value outside 0 to 255, but the search walks the track all
    // the same, as any other that finds nothing.
    const std::optional<std::uint32_t> key = PackedId(c, h, r, n);
    std::size_t place = key ? FindId(walk_.ids.get() + walk_.base, walk_.count, *key) : walk_.count;
    if (place == walk_.count) {
        // A walk that a second search walks on is read by a run, sector after sector: it walks
        // on over the rest of the bytes at hand too, which reads nothing more, so that the next
        // searches find their records walked already.
        place = WalkOnTo(key, walk_.walkedOnBefore);
        walk_.walkedOnBefore = true;
        if (place == kNotWalked) {
            return false;
        }
    }
    // The walk read this header before; it comes from the cache again (the file may have
    // shrunk since, in which case the sector is gone).
    const std::int64_t position = PositionOf(walk_.runs, walk_.base + place);
    std::uint8_t header[kRecordHeaderSize];
    if (file_.ReadPiece(position, header, sizeof header) < sizeof header) {
        return false;
    }
    found.record = DecodeRecordHeader(header);
    found.dataPosition = position + static_cast<std::int64_t>(kRecordHeaderSize);
    return true;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxLen) {
    FoundSector found;
    if (!FindSector(track, c, h, r, n, found)) {
        return 0;
    }
    const int wanted = std::min(int{found.record.dataLength}, std::max(maxLen, 0));
    return static_cast<int>(
        file_.ReadAt(found.dataPosition, dest, static_cast<std::size_t>(wanted)));
}

const std::uint8_t* D88Image::RecordHeaderAt(std::int64_t position, bool far, std::uint8_t* copy) {
    if (far) {
        return file_.ReadPiece(position, copy, kRecordHeaderSize) == kRecordHeaderSize ? copy
                                                                                       : nullptr;
    }
    return file_.WholeAt(position, kRecordHeaderSize, copy);
}

std::size_t D88Image::WalkOnTo(std::optional<std::uint32_t> key, bool ahead) {
    // The walk ends at a record whose sector count is 0 (which no search returns), after the
    // record whose place is the last one its own count names, or at the end of the file.
    //
    // Cost bound: a walk holds at most kMaxRecordsPerTrack records, and the chain of walks at
    // most kChainRoom (4 bytes of ID each, and at most a run of 24 bytes each: 3.5 MiB); a walk
    // reads each header once: from the file's block cache, or as a piece where records lie far
    // apart (see ImageFile::ReadPiece), and not at all where the chain holds it already; a search
    // scans at most kMaxRecordsPerTrack records. A run of the tool searches from at most 64 + 17
    // track starts (the identification sectors, then the tracks of the cuts, one after another)
    // with 64 + 375 searches, so it reads at most 5.3 million headers and scans at most 28.8
    // million records, whatever the file holds.
    //
    // The walk goes on only where it has reached the end of the chain.
    while (!walk_.ended) {
        if (walk_.count >= static_cast<std::size_t>(kMaxRecordsPerTrack)) {
            walk_.ended = true;
            break;
        }
        if (walk_.chained == kChainRoom) {
            DropRecordsBeforeWalk();
        }
        // Most records lie whole in the cached bytes at the next position: they are walked
        // there, in one go. The others are taken one at a time.
        std::size_t count = 0;
        const std::uint8_t* bytes =
            walk_.nextIsFar ? nullptr : file_.BytesAt(walk_.nextPosition, count);
        if (count >= kRecordHeaderSize) {
            const std::size_t place = WalkStretch(bytes, count, key, ahead);
            if (place != kNotWalked) {
                return place;
            }
            continue;
        }
        std::uint8_t copy[kRecordHeaderSize];
        const std::uint8_t* header = RecordHeaderAt(walk_.nextPosition, walk_.nextIsFar, copy);
        if (header == nullptr) {
            walk_.chainEnded = true;
            walk_.ended = true;
            break;
        }
        if (TakeRecord(header) && key && walk_.ids[walk_.chained - 1] == *key) {
            return walk_.count - 1;
        }
    }
    return kNotWalked;
}

bool D88Image::TakeRecord(const std::uint8_t* header) {
    const std::uint16_t sectorCount = ReadLe16(header + kRecordCountOffset);
    if (sectorCount == 0) {
        walk_.chainEnded = true;
        walk_.ended = true;
        return false;
    }
    const std::size_t step = kRecordHeaderSize + ReadLe16(header + kRecordDataLengthOffset);
    walk_.ids[walk_.chained] = PackedId(header);
    AddRecords(walk_.runs, walk_.chained, walk_.nextPosition, 0, sectorCount, 1);
    ++walk_.chained;
    ++walk_.count;
    walk_.nextPosition += static_cast<std::int64_t>(step);
    walk_.nextIsFar = step >= ImageFile::kFarRecordGap;
    walk_.ended = walk_.count == sectorCount;
    return true;
}

std::size_t D88Image::WalkStretch(const std::uint8_t* bytes, std::size_t count,
                                  std::optional<std::uint32_t> key, bool ahead) {
    // Kept in locals and written back at the end: the stores into the walk's IDs could
    // otherwise alias the walk's own fields, which would then be read again for every record.
    // The walk is at the end of the chain: its place `walked` is the chain's place base + walked.
    const std::size_t base = walk_.base;
    std::uint32_t* const ids = walk_.ids.get() + base;
    constexpr auto kMost = static_cast<std::size_t>(kMaxRecordsPerTrack);
    std::size_t walked = walk_.count;
    std::int64_t position = walk_.nextPosition;
    std::size_t foundAt = kNotWalked;
    bool ended = false;
    std::size_t step = 0;         // from the last record walked to the next
    std::uint16_t lastCount = 0;  // the sector count of the last record walked
    std::size_t offset = 0;
    std::size_t noBatchBefore = 0;  // after a batch that failed, the next are taken one by one
    while (count - offset >= kRecordHeaderSize && walked < kMost) {
        // Where records of one length and count follow one another, as on a formatted track,
        // the next ones are taken a batch at a time: where each lies is known before any is
        // read, so reading one need not wait for the one before, and they extend the last run.
        // The batch is taken only when none of its records would stop the walk, or be the one
        // searched for.
        const std::optional<std::uint32_t> sought = foundAt == kNotWalked ? key : std::nullopt;
        if (step != 0 && walked >= noBatchBefore &&
            (count - offset - kRecordHeaderSize) / step >= kWalkBatch &&
            kMost - walked >= kWalkBatch && kChainRoom - (base + walked) >= kWalkBatch) {
            if (TakesBatch(bytes + offset, step, walked, lastCount, sought, ids + walked)) {
                AddRecords(walk_.runs, base + walked, position, step, lastCount, kWalkBatch);
                walked += kWalkBatch;
                offset += kWalkBatch * step;
                position += static_cast<std::int64_t>(kWalkBatch * step);
                continue;
            }
            noBatchBefore = walked + kWalkBatch;
        }
        const std::uint8_t* header = bytes + offset;
        const std::uint16_t sectorCount = ReadLe16(header + kRecordCountOffset);
        if (sectorCount == 0) {
            ended = true;
            walk_.chainEnded = true;
            break;
        }
        const std::uint32_t id = PackedId(header);
        ids[walked] = id;
        AddRecords(walk_.runs, base + walked, position, 0, sectorCount, 1);
        if (sought && id == *sought) {
            foundAt = walked;
        }
        ++walked;
        lastCount = sectorCount;
        step = kRecordHeaderSize + ReadLe16(header + kRecordDataLengthOffset);
        position += static_cast<std::int64_t>(step);
        ended = walked == sectorCount;
        if (ended || (foundAt != kNotWalked && !ahead) || step >= ImageFile::kFarRecordGap ||
            step > count - offset || base + walked == kChainRoom) {
            break;
        }
        offset += step;
    }
    walk_.count = walked;
    walk_.chained = base + walked;
    walk_.nextPosition = position;
    walk_.nextIsFar = step >= ImageFile::kFarRecordGap;
    walk_.ended = ended;
    return foundAt;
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
        FoundSector found;
        const bool isFound =
            FindSector(sector.track, sector.c, sector.h, sector.r, sector.n, found);
        int arrived = 0;
        if (isFound) {
            report.sectors.push_back({sector.track, found.record});
            const int wanted = std::min(int{found.record.dataLength}, step);
            arrived = static_cast<int>(
                file_.ReadAt(found.dataPosition, dest + done, static_cast<std::size_t>(wanted)));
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

template <typename Visit>
int D88Image::WalkListing(int track, int maxEntries, Visit visit) {
    std::int64_t position = TrackStart(track);
    if (position < 0) {
        return 0;
    }
    // Unlike a sector search, a count of 0 does not end the listing.
    const int limit = std::min(maxEntries, kMaxRecordsPerTrack);
    int entries = 0;
    bool far = false;
    while (entries < limit) {
        std::uint8_t copy[kRecordHeaderSize];
        const std::uint8_t* bytes = RecordHeaderAt(position, far, copy);
        if (bytes == nullptr) {
            break;
        }
        visit(entries, bytes);
        const RecordInfo record = DecodeRecordHeader(bytes);
        position = NextRecord(position, record);
        far = kRecordHeaderSize + record.dataLength >= ImageFile::kFarRecordGap;
        ++entries;
        if (entries == record.sectorCount) {
            break;
        }
    }
    return entries;
}

int D88Image::ListSectorIds(int track, std::uint8_t* out, int outLen) {
    const int entries = WalkListing(
        track, std::max(outLen, 0) / kSectorIdSize, [out](int place, const std::uint8_t* bytes) {
            std::memcpy(out + static_cast<std::ptrdiff_t>(kSectorIdSize) * place, bytes,
                        kSectorIdSize);
        });
    return kSectorIdSize * entries;
}

std::int64_t D88Image::ImageOffset(int index) const {
    if (index < 0 || index >= imageCount_) {
        return -1;
    }
    return imageOffsets_[index];
}

std::int32_t D88Image::TrackOffset(int track) const {
    if (track < 0 || track >= kTrackCount) {
        return 0;
    }
    return trackOffsets_[track];
}

int D88Image::ListRecords(int track, RecordInfo* out, int maxRecords) {
    return WalkListing(track, std::max(maxRecords, 0), [out](int place, const std::uint8_t* bytes) {
        out[place] = DecodeRecordHeader(bytes);
    });
}

}  // namespace d88
