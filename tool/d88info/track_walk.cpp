#include "tool/d88info/track_walk.h"

#include <algorithm>

#include "d88/record_fields.h"
#include "tool/common/text.h"

namespace d88info {
namespace {

constexpr auto kRecordHeaderSize = static_cast<std::int64_t>(d88::kRecordHeaderSize);

// The budget's floor, and one record more for every this many bytes of the file.
constexpr std::int64_t kBudgetFloor = 4096;
constexpr std::int64_t kBytesPerBudgetRecord = 256;
constexpr std::int64_t kBudgetCeiling = std::int64_t{1} << 19;

// Whether every field of a record header is 0xFF, as in bytes that were erased or never written.
bool AllFF(const d88::RecordInfo& record) {
    return record.c == 0xFF && record.h == 0xFF && record.r == 0xFF && record.n == 0xFF &&
           record.sectorCount == 0xFFFF && record.density == 0xFF && record.deleted == 0xFF &&
           record.status == 0xFF && record.dataLength == 0xFFFF;
}

// What makes the header of `records[i]` look damaged, as the note on it says it; `runOver` and
// the two flags say where its data length takes the walk, for one that takes it past its track.
struct HeaderFaults {
    bool sizeCode = false;   // N above the largest that a sector has
    bool zeroCount = false;  // a sector count of 0 after a first record that gives another
    bool strays = false;     // a data length too long for N that runs past the end of its track
    std::vector<int> runOver;
    bool pastImage = false;
    bool pastFile = false;

    bool Any() const { return sizeCode || zeroCount || strays; }
};

// "the record after C 20 H 0 R 5 N 1 looks damaged (all 0xFF: N 255 is above 7 and its data
// length of 65535 runs over tracks 41 to 49)".
std::string DamageText(const std::vector<d88::RecordInfo>& records, std::size_t i,
                       const HeaderFaults& faults) {
    const d88::RecordInfo& record = records[i];
    std::vector<std::string> reasons;
    if (faults.sizeCode) {
        reasons.push_back("N " + std::to_string(record.n) + " is above " +
                          std::to_string(kLargestRealSizeCode));
    }
    if (faults.strays) {
        std::vector<std::string> over;
        if (!faults.runOver.empty()) {
            over.push_back("over " + TrackList(faults.runOver));
        }
        if (faults.pastImage || faults.pastFile) {
            over.push_back(faults.pastImage ? "past the end of the image"
                                            : "past the end of the file");
        }
        reasons.push_back("its data length of " + std::to_string(record.dataLength) + " runs " +
                          common::ListText(over));
    }
    if (faults.zeroCount) {
        reasons.push_back("its sector count is 0 where the first record's is " +
                          std::to_string(records.front().sectorCount) +
                          ", which ends a sector search");
    }
    const std::string which =
        i == 0 ? "the first record" : "the record after " + common::SectorId(records[i - 1]);
    const std::string what = AllFF(record) ? "all 0xFF" : common::SectorId(record);
    return which + " looks damaged (" + what + ": " + common::ListText(reasons) + ")";
}

// What the note on the record that a walk strays after adds: that what follows is not noted.
std::string StrayText(std::size_t recordsAfter) {
    if (recordsAfter == 0) {
        return "";
    }
    return recordsAfter == 1 ? "; the record that the walk reads after it, from where that length "
                               "leads, is not noted"
                             : "; the " + std::to_string(recordsAfter) +
                                   " records that the walk reads after it, from where that "
                                   "length leads, are not noted";
}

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
    // of its 64 images. The identification reads are bounded apart, by the reader's own bound on a
    // walk (d88::RecordChain).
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
    report.dataPastFileEnd = report.recordsEnd > fileSize_;
    NoteDamage(report, start, image.offset + image.diskSize);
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
    // The records after a stray are kept out of the places listed: a track that starts at one
    // of them, by chance, is walked on its own, and what is wrong with it noted there.
    const int placed = report.strayAfter < 0 ? walk.length : report.strayAfter + 1;
    std::int64_t position = start;
    for (int i = 0; i < walk.length; ++i) {
        const d88::RecordInfo& record = records[static_cast<std::size_t>(i)];
        if (i < placed) {
            listed_.emplace(position, std::make_pair(walks_.size(), i));
        }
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
    // The counts are judged up to the first damaged header, whose count says nothing, nor do
    // those after it, most often.
    const auto judged =
        report.damaged.empty() ? records.end() : records.begin() + report.damaged.front();
    bool countsDisagree = false;
    bool countZero = false;
    for (auto record = records.begin(); record != judged; ++record) {
        countsDisagree = countsDisagree || record->sectorCount != records.front().sectorCount;
        countZero = countZero || record->sectorCount == 0;
    }
    const std::int64_t end = report.recordsEnd;
    const auto listed = static_cast<int>(records.size());
    // Where a walk that the bound cut short would have ended is not known, nor where one that
    // strayed would have: the note on the damaged header says why it ends where it does.
    if (!report.cutShort && report.strayAfter < 0) {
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
    if (end > imageEnd && report.strayAfter < 0) {
        report.notes.push_back("the records run past the end of the image");
    }
}

// A header cannot be that of a real sector when its N is above 7, when its data length is more
// than N (or N 7) says and takes the walk past the end of its track (over the start of another
// track, or past the end of the image or file), or when its sector count is 0 in the middle of a
// walk whose first record gives another. The first such header of the walk gets a note, and so
// does the one the walk strays after, if another: nothing after it is judged.
void TrackWalker::NoteDamage(TrackReport& report, std::int64_t start, std::int64_t imageEnd) const {
    const auto& records = report.records;
    std::int64_t position = start;
    std::vector<std::pair<std::size_t, std::string>> noted;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const d88::RecordInfo& record = records[i];
        const std::int64_t dataEnd = position + kRecordHeaderSize + record.dataLength;
        HeaderFaults faults;
        faults.sizeCode = !SizeCodeCanBeReal(record.n);
        faults.zeroCount = i > 0 && record.sectorCount == 0 && records.front().sectorCount != 0;
        const int n = std::min<int>(record.n, kLargestRealSizeCode);
        if (record.dataLength > d88::SectorBytes(n)) {
            faults.runOver = TracksStartingIn(position, dataEnd);
            faults.pastImage = dataEnd > imageEnd;
            faults.pastFile = dataEnd > fileSize_;
            faults.strays = !faults.runOver.empty() || faults.pastImage || faults.pastFile;
        }
        if (faults.Any()) {
            report.damaged.push_back(static_cast<int>(i));
            if (noted.empty() || faults.strays) {
                noted.emplace_back(i, DamageText(records, i, faults));
            }
        }
        if (faults.strays) {
            report.strayAfter = static_cast<int>(i);
            break;
        }
        position = dataEnd;
    }
    const std::size_t more = report.damaged.size() - (report.damaged.empty() ? 0 : 1);
    for (auto& [place, note] : noted) {
        if (place == noted.front().first && more > 0) {
            note += "; " + std::to_string(more) +
                    (more == 1 ? " more record after it looks" : " more records after it look") +
                    " damaged too";
        }
        if (static_cast<int>(place) == report.strayAfter) {
            note += StrayText(records.size() - place - 1);
        }
        report.damageNotes.push_back(std::move(note));
    }
}

std::vector<int> TrackWalker::TracksStartingIn(std::int64_t from, std::int64_t to) const {
    std::vector<int> tracks;
    const auto first = std::upper_bound(trackStarts_.begin(), trackStarts_.end(),
                                        std::make_pair(from, d88::kTrackCount));
    for (auto start = first; start != trackStarts_.end() && start->first < to; ++start) {
        tracks.push_back(start->second);
    }
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}

bool LooksDamaged(const TrackReport& report, std::size_t i) {
    return std::binary_search(report.damaged.begin(), report.damaged.end(), static_cast<int>(i));
}

std::vector<d88::RecordInfo> ErrorStatusRecords(const TrackReport& report) {
    std::vector<d88::RecordInfo> found;
    const std::size_t noted =
        report.strayAfter < 0 ? report.records.size() : static_cast<std::size_t>(report.strayAfter);
    for (std::size_t i = 0; i < noted; ++i) {
        if (d88::IsErrorStatus(report.records[i].status) && !LooksDamaged(report, i)) {
            found.push_back(report.records[i]);
        }
    }
    return found;
}

bool IsRegular(const TrackReport& report) {
    const auto& records = report.records;
    if (report.kind != TrackReport::Kind::kListed || records.empty() || report.cutShort ||
        report.dataPastFileEnd || !report.damaged.empty()) {
        return false;
    }
    const d88::RecordInfo& first = records.front();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const d88::RecordInfo& record = records[i];
        const bool sameId = record.c == first.c && record.h == first.h && record.n == first.n &&
                            record.r == first.r + i;
        const bool asRecorded = record.density == first.density &&
                                record.deleted == d88::kDataMarkNormal &&
                                !d88::IsErrorStatus(record.status);
        if (!sameId || !asRecorded || record.sectorCount != records.size() ||
            !DataLengthMatchesSizeCode(record)) {
            return false;
        }
    }
    return true;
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
