#include "tool/d88info/track_walk.h"

#include <algorithm>

namespace d88info {
namespace {

// The budget's floor, and one record more for every this many bytes of the file.
constexpr std::int64_t kBudgetFloor = 4096;
constexpr std::int64_t kBytesPerBudgetRecord = 256;
constexpr std::int64_t kBudgetCeiling = std::int64_t{1} << 19;

}  // namespace

TrackWalker::TrackWalker(d88::D88Image& reader, std::int64_t fileSize)
    : reader_(reader), fileSize_(fileSize), budget_(RecordBudget(fileSize)), budgetLeft_(budget_) {}

std::int64_t TrackWalker::RecordBudget(std::int64_t fileSize) {
    return std::min(kBudgetFloor + std::max<std::int64_t>(fileSize, 0) / kBytesPerBudgetRecord,
                    kBudgetCeiling);
}

bool TrackWalker::WalkImage(const ImageReport& image,
                            const std::function<bool(const TrackReport&)>& visit) {
    if (!reader_.SelectImage(image.index)) {
        return !reader_.Error();
    }
    trackStarts_.clear();
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (reader_.HasTrack(track)) {
            trackStarts_.emplace_back(image.offset + reader_.TrackOffset(track), track);
        }
    }
    std::sort(trackStarts_.begin(), trackStarts_.end());
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (!reader_.HasTrack(track)) {
            continue;
        }
        const TrackReport report = WalkTrack(image, track);
        if (reader_.Error() || !visit(report)) {
            return false;
        }
    }
    return true;
}

// The bound on work and output: the walks of one run list at most RecordBudget(fileSize) records
// in all, 4096 and one more for every 256 bytes of the file, at most 2^19. A real disk of
// 256-byte sectors or larger holds one record for every 272 bytes of its image or more, and 4096
// records are a whole disk of 128-byte sectors, so a real file is listed whole; a file whose
// records are crafted to be walked again and again is not. A track that starts at a record
// listed before lists nothing, and neither does a track met once the budget is spent. So a run
// keeps the place of at most that many records (about 48 bytes each in the map) and lists at
// most that many (a record's JSON line is under 300 bytes), besides one row and a few notes for
// each track of its 64 images.
TrackReport TrackWalker::WalkTrack(const ImageReport& image, int track) {
    TrackReport report;
    report.track = track;
    report.offset = reader_.TrackOffset(track);
    const std::int64_t start = image.offset + report.offset;
    if (const auto earlier = listedAt_.find(start); earlier != listedAt_.end()) {
        report.kind = TrackReport::Kind::kListedAt;
        report.listedAt = Refer(earlier->second, track);
        return report;
    }
    if (budgetLeft_ == 0) {
        report.kind = TrackReport::Kind::kNotRead;
        return report;
    }
    const auto allowed = static_cast<int>(
        std::min(budgetLeft_, static_cast<std::int64_t>(d88::kMaxRecordsPerTrack)));
    const d88::TrackWalk walk = reader_.Walk(track, allowed);
    budgetLeft_ -= static_cast<std::int64_t>(walk.records.size());
    for (const d88::WalkRecord& record : walk.records) {
        report.records.push_back(record.info);
    }
    report.cutShort = walk.end == d88::WalkEnd::kLimit;
    report.endsAtFileEnd = walk.end == d88::WalkEnd::kFileEnd;
    JudgeRecords(report, {start, image.offset + image.diskSize, fileSize_, &trackStarts_});
    Keep(report, walk, image.index);
    return report;
}

// From a given record on, every walk goes through the same records, so a walk that starts at a
// record listed before differs from the walk that listed it only in where it ends. The reader
// walks it again, from what it has read already, one record past the earlier listing at most.
RecordPlace TrackWalker::Refer(const ListedRecord& earlier, int track) {
    const ListedWalk& listed = walks_[earlier.walk];
    RecordPlace place{listed.image, listed.track, earlier.index, listed.length};
    if (earlier.index == 0) {
        return place;  // the very walk listed there
    }
    const int listedFromHere = listed.length - earlier.index;
    const int most = std::min(listedFromHere + 1, d88::kMaxRecordsPerTrack);
    const auto length = static_cast<int>(reader_.Walk(track, most).records.size());
    place.count = length > listedFromHere ? -1 : length;
    return place;
}

void TrackWalker::Keep(const TrackReport& report, const d88::TrackWalk& walk, int image) {
    const auto walkIndex = static_cast<std::uint32_t>(walks_.size());
    walks_.push_back({image, report.track, static_cast<int>(walk.records.size())});
    // The records after a stray are kept out of the places listed: a track that starts at one
    // of them, by chance, is walked on its own, and what is wrong with it noted there.
    const std::size_t kept = report.strayAfter < 0
                                 ? walk.records.size()
                                 : static_cast<std::size_t>(report.strayAfter) + 1;
    for (std::size_t i = 0; i < kept; ++i) {
        listedAt_.emplace(walk.records[i].position,
                          ListedRecord{walkIndex, static_cast<std::int32_t>(i)});
    }
}

bool ImageWalk::Walk(TrackWalker& walker, const ImageReport& image) {
    tracks_.clear();
    return walker.WalkImage(image, [this](const TrackReport& report) {
        tracks_.push_back(report);
        return true;
    });
}

const TrackReport* ImageWalk::Track(int track) const {
    for (const TrackReport& report : tracks_) {
        if (report.track == track) {
            return &report;
        }
    }
    return nullptr;
}

}  // namespace d88info
