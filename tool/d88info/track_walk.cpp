#include "tool/d88info/track_walk.h"

#include <algorithm>

#include "tool/common/text.h"

namespace d88info {
namespace {

constexpr auto kRecordHeaderSize = static_cast<std::int64_t>(d88::kRecordHeaderSize);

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

std::string TrackWalker::BoundText() const {
    return "d88info reads at most " + std::to_string(budget_) +
           " record headers in all for a file of this size";
}

std::string TrackWalker::NotReadText(const std::vector<int>& tracks) const {
    return TrackList(tracks) + ": not read: " + BoundText();
}

bool TrackWalker::WalkImage(const ImageReport& image,
                            const std::function<bool(const TrackReport&)>& visit) {
    if (!reader_.SelectImage(image.index)) {
        return !reader_.Error();
    }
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

TrackReport TrackWalker::WalkTrack(const ImageReport& image, int track) {
    // Bound on work and output: the walks of one run read at most RecordBudget(fileSize) record
    // headers in all, 4096 and one more for every 256 bytes of the file, at most 2^19. A real
    // disk of 256-byte sectors or larger holds one record for every 272 bytes of its image or
    // more, and 4096 records are a whole disk of 128-byte sectors, so a real file is listed
    // whole; a file whose records are crafted to be walked again and again is not. A walk reads
    // each of its records once; a track that starts at a record listed before reads nothing; a
    // track met once the budget is spent reads nothing either. So a run reads at most that many
    // record headers, plus one failed read per track (64 images of 164 tracks), keeps the place
    // of at most that many records (about 50 bytes each), and lists at most that many records
    // (a record's JSON line is under 300 bytes), besides one row and a few notes for each track
    // of its 64 images. The identification reads are bounded apart, in D88Image::ExtendWalk.
    TrackReport report;
    report.track = track;
    report.offset = reader_.TrackOffset(track);
    const std::int64_t start = image.offset + report.offset;
    if (const auto earlier = listed_.find(start); earlier != listed_.end()) {
        report.kind = TrackReport::Kind::kListedAt;
        report.listedAt = Refer(earlier->second.first, earlier->second.second);
        return report;
    }
    if (budgetLeft_ == 0) {
        report.kind = TrackReport::Kind::kNotRead;
        return report;
    }
    if (room_.empty()) {
        room_.resize(d88::kMaxRecordsPerTrack);
    }
    const auto allowed =
        static_cast<int>(std::min(budgetLeft_, static_cast<std::int64_t>(room_.size())));
    const int count = reader_.ListRecords(track, room_.data(), allowed);
    budgetLeft_ -= count;
    report.records.assign(room_.begin(), room_.begin() + count);
    // The walk ends by itself after the record whose place its own count names; one that
    // stopped at the budget before that may have had more to read.
    report.cutShort = count > 0 && count == allowed && allowed < d88::kMaxRecordsPerTrack &&
                      report.records.back().sectorCount != count;
    report.recordsEnd = start;
    for (const d88::RecordInfo& record : report.records) {
        report.recordsEnd += kRecordHeaderSize + record.dataLength;
    }
    NoteRecords(report, image.offset + image.diskSize);
    Keep(image, report, start);
    return report;
}

void TrackWalker::Keep(const ImageReport& image, const TrackReport& report, std::int64_t start) {
    const auto& records = report.records;
    Walk walk;
    walk.image = image.index;
    walk.track = report.track;
    walk.length = static_cast<int>(records.size());
    walk.endsAtFileEnd = !report.cutShort && walk.length < d88::kMaxRecordsPerTrack &&
                         (records.empty() || records.back().sectorCount != walk.length);
    std::int64_t position = start;
    for (int i = 0; i < walk.length; ++i) {
        const d88::RecordInfo& record = records[static_cast<std::size_t>(i)];
        listed_.emplace(position, std::make_pair(walks_.size(), i));
        walk.stops.emplace_back(std::int32_t{record.sectorCount} - i, i);
        position += kRecordHeaderSize + record.dataLength;
    }
    std::sort(walk.stops.begin(), walk.stops.end());
    walks_.push_back(std::move(walk));
}

RecordPlace TrackWalker::Refer(std::size_t walk, int record) const {
    const Walk& earlier = walks_[walk];
    RecordPlace place{earlier.image, earlier.track, record, -1};
    const std::pair<std::int32_t, std::int32_t> first{1 - record, record};
    const auto stop = std::lower_bound(earlier.stops.begin(), earlier.stops.end(), first);
    if (stop != earlier.stops.end() && stop->first == first.first) {
        place.count = stop->second - record + 1;
    } else if (earlier.endsAtFileEnd || record == 0) {
        place.count = earlier.length - record;
    }
    return place;
}

void TrackWalker::NoteRecords(TrackReport& report, std::int64_t imageEnd) const {
    const auto& records = report.records;
    if (records.empty()) {
        report.notes.push_back("no record header can be read: the file ends first");
        return;
    }
    bool countsDisagree = false;
    bool countZero = false;
    for (const d88::RecordInfo& record : records) {
        countsDisagree = countsDisagree || record.sectorCount != records.front().sectorCount;
        countZero = countZero || record.sectorCount == 0;
    }
    const std::int64_t end = report.recordsEnd;
    const auto listed = static_cast<int>(records.size());
    // Where a walk that the bound cut short would have ended is not known.
    if (!report.cutShort) {
        if (records.back().sectorCount != listed && listed < d88::kMaxRecordsPerTrack) {
            report.notes.push_back("the file ends after " + std::to_string(listed) +
                                   " records, before the track does");
        } else if (end > fileSize_) {
            report.notes.push_back("the file ends inside the data of the last record");
        }
    }
    if (countsDisagree) {
        report.notes.push_back("the records disagree on the track's sector count");
    }
    if (countZero) {
        report.notes.push_back("a record gives a sector count of 0, which ends a sector search");
    }
    if (end > imageEnd) {
        report.notes.push_back("the records run past the end of the image");
    }
}

std::string ErrorStatusNote(const d88::RecordInfo& record) {
    return "sector " + common::SectorId(record) + " was recorded with " +
           common::StatusText(record.status);
}

std::string ListedAtText(const RecordPlace& place, int image) {
    const std::string track = place.image == image ? "track " + std::to_string(place.track)
                                                   : "image " + std::to_string(place.image) +
                                                         "'s track " + std::to_string(place.track);
    if (place.count < 0) {
        return "the records of " + track + " from the " + common::Ordinal(place.record + 1) +
               " on, and on past the last one listed there";
    }
    if (place.record == 0) {
        return "the same records as " + track;
    }
    return "the " + common::Ordinal(place.record + 1) + " to " +
           common::Ordinal(place.record + place.count) + " records of " + track;
}

bool ImageWalk::Walk(TrackWalker& walker, const ImageReport& image) {
    image_ = image.index;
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

std::vector<d88::RecordInfo> ImageWalk::SearchedRecords(int track) const {
    const TrackReport* report = Track(track);
    RecordPlace place{image_, track, 0, -1};
    if (report != nullptr && report->kind == TrackReport::Kind::kListedAt) {
        place = report->listedAt;
        report = place.image == image_ ? Track(place.track) : nullptr;
    }
    if (report == nullptr || report->kind != TrackReport::Kind::kListed) {
        return {};
    }
    const auto first = report->records.begin() + place.record;
    auto last = place.count < 0 ? report->records.end() : first + place.count;
    // A search ends at a record whose sector count is 0, and never returns it.
    last = std::find_if(first, last, [](const d88::RecordInfo& r) { return r.sectorCount == 0; });
    return {first, last};
}

}  // namespace d88info
