#include "tool/d88info/track_report.h"

#include <algorithm>

#include "d88/record_fields.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88info/texts.h"

namespace d88info {
namespace {

// Whether every field of a record header is 0xFF, as in bytes that were erased or never written.
bool AllFF(const d88::RecordInfo& record) {
    return record.c == 0xFF && record.h == 0xFF && record.r == 0xFF && record.n == 0xFF &&
           record.sectorCount == 0xFFFF && record.density == 0xFF && record.deleted == 0xFF &&
           record.status == 0xFF && record.dataLength == 0xFFFF;
}

// What makes the header of a record look damaged, as the note on it says it; `runOver` and the
// two flags say where its data length takes the walk, for one that takes it past its track.
struct HeaderFaults {
    bool sizeCode = false;   // N above the largest that a sector has
    bool zeroCount = false;  // a sector count of 0 after a first record that gives another
    bool strays = false;     // a data length too long for N that runs past the end of its track
    std::vector<int> runOver;
    bool pastImage = false;
    bool pastFile = false;

    bool Any() const { return sizeCode || zeroCount || strays; }
};

// The tracks that start after `from` and before `to` in the file, ascending.
std::vector<int> TracksStartingIn(const TrackSurroundings& around, std::int64_t from,
                                  std::int64_t to) {
    const auto& starts = *around.trackStarts;
    std::vector<int> tracks;
    const auto first =
        std::upper_bound(starts.begin(), starts.end(), std::make_pair(from, d88::kTrackCount));
    for (auto start = first; start != starts.end() && start->first < to; ++start) {
        tracks.push_back(start->second);
    }
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}

// "the record after C 20 H 0 R 5 N 1 looks damaged (all 0xFF: N 255 is above 7 and its data
// length of 65535 runs over tracks 41 to 49)".
std::string DamageText(const std::vector<d88::RecordInfo>& records, std::size_t i,
                       const HeaderFaults& faults) {
    const d88::RecordInfo& record = records[i];
    std::vector<std::string> reasons;
    if (faults.sizeCode) {
        reasons.push_back(common::Tr("N {n} is above {largest}",
                                     {{"n", record.n}, {"largest", d88::kLargestRealSizeCode}}));
    }
    if (faults.strays) {
        std::vector<std::string> where;
        if (!faults.runOver.empty()) {
            where.push_back(common::Tr("over {tracks}", {{"tracks", TrackList(faults.runOver)}}));
        }
        if (faults.pastImage) {
            where.push_back(common::Tr("past the end of the image"));
        } else if (faults.pastFile) {
            where.push_back(common::Tr("past the end of the file"));
        }
        reasons.push_back(
            common::Tr("its data length of {length} runs {where}",
                       {{"length", record.dataLength}, {"where", common::ListText(where)}}));
    }
    if (faults.zeroCount) {
        reasons.push_back(common::Tr(
            "its sector count is 0 where the first record's is {count}, which ends a sector search",
            {{"count", records.front().sectorCount}}));
    }
    const std::string what = AllFF(record) ? common::Tr("all 0xFF") : common::SectorId(record);
    const std::string why = common::ListText(reasons);
    if (i == 0) {
        return common::Tr("the first record looks damaged ({what}: {why})",
                          {{"what", what}, {"why", why}});
    }
    return common::Tr("the record after {id} looks damaged ({what}: {why})",
                      {{"id", common::SectorId(records[i - 1])}, {"what", what}, {"why", why}});
}

// What the note on the record that a walk strays after adds: that what follows is not noted.
std::string StrayText(std::size_t recordsAfter) {
    return common::TrPlural(
        "the record that the walk reads after it, from where that length leads, is not noted",
        "the {n} records that the walk reads after it, from where that length leads, are not "
        "noted",
        static_cast<std::int64_t>(recordsAfter));
}

// Finds the damaged headers and words the notes on them: on the first, and on the one the walk
// strays after, if another; nothing after that one is judged.
void NoteDamage(TrackReport& report, const TrackSurroundings& around) {
    const auto& records = report.records;
    std::int64_t position = around.start;
    std::vector<std::pair<std::size_t, std::string>> noted;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const d88::RecordInfo& record = records[i];
        const std::int64_t dataEnd = position + d88::kRecordHeaderBytes + record.dataLength;
        HeaderFaults faults;
        faults.sizeCode = !d88::SizeCodeCanBeReal(record.n);
        faults.zeroCount = i > 0 && record.sectorCount == 0 && records.front().sectorCount != 0;
        const int n = std::min<int>(record.n, d88::kLargestRealSizeCode);
        if (record.dataLength > d88::SectorBytes(n)) {
            faults.runOver = TracksStartingIn(around, position, dataEnd);
            faults.pastImage = dataEnd > around.imageEnd;
            faults.pastFile = dataEnd > around.fileSize;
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
    for (auto& [index, note] : noted) {
        std::vector<std::string> clauses = {std::move(note)};
        if (index == noted.front().first && more > 0) {
            clauses.push_back(common::TrPlural("{n} more record after it looks damaged too",
                                               "{n} more records after it look damaged too",
                                               static_cast<std::int64_t>(more)));
        }
        const std::size_t after = records.size() - index - 1;
        if (static_cast<int>(index) == report.strayAfter && after > 0) {
            clauses.push_back(StrayText(after));
        }
        report.damageNotes.push_back(common::ClauseList(clauses));
    }
}

void NoteRecords(TrackReport& report, const TrackSurroundings& around) {
    const auto& records = report.records;
    if (records.empty()) {
        report.notes.push_back(Note{
            "no_record_header", common::Tr("no record header can be read: the file ends first")});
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
    // Where a walk that the bound cut short would have ended is not known, nor where one that
    // strayed would have: the note on the damaged header says why it ends where it does.
    if (!report.cutShort && report.strayAfter < 0) {
        if (report.endsAtFileEnd) {
            report.notes.push_back(
                Note{"file_ends_before_track_end",
                     common::TrPlural("the file ends after {n} record, before the track does",
                                      "the file ends after {n} records, before the track does",
                                      static_cast<std::int64_t>(records.size()))});
        } else if (report.dataPastFileEnd) {
            report.notes.push_back(
                Note{"file_ends_in_record_data",
                     common::Tr("the file ends inside the data of the last record")});
        }
    }
    if (countsDisagree) {
        report.notes.push_back(
            Note{"sector_counts_disagree",
                 common::Tr("the records disagree on the track's sector count")});
    }
    if (countZero) {
        report.notes.push_back(
            Note{"sector_count_zero",
                 common::Tr("a record gives a sector count of 0, which ends a sector search")});
    }
    if (report.recordsEnd > around.imageEnd && report.strayAfter < 0) {
        report.notes.push_back(Note{"records_past_image_end",
                                    common::Tr("the records run past the end of the image")});
    }
}

}  // namespace

void JudgeRecords(TrackReport& report, const TrackSurroundings& around) {
    report.recordsEnd = around.start;
    for (const d88::RecordInfo& record : report.records) {
        report.recordsEnd += d88::kRecordHeaderBytes + record.dataLength;
    }
    report.dataPastFileEnd = report.recordsEnd > around.fileSize;
    NoteDamage(report, around);
    NoteRecords(report, around);
}

bool LooksDamaged(const TrackReport& report, std::size_t i) {
    return std::binary_search(report.damaged.begin(), report.damaged.end(), static_cast<int>(i));
}

std::vector<d88::RecordInfo> ErrorStatusRecords(const TrackReport& report) {
    std::vector<d88::RecordInfo> found;
    const std::size_t judged =
        report.strayAfter < 0 ? report.records.size() : static_cast<std::size_t>(report.strayAfter);
    for (std::size_t i = 0; i < judged; ++i) {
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
            !d88::DataLengthMatchesSizeCode(record)) {
            return false;
        }
    }
    return true;
}

std::string ListedAtText(const RecordPlace& place, int image) {
    const std::string track = place.image == image
                                  ? common::Tr("track {track}", {{"track", place.track}})
                                  : common::Tr("image {image}'s track {track}",
                                               {{"image", place.image}, {"track", place.track}});
    const std::string first = common::Ordinal(place.record + 1);
    if (place.count < 0) {
        return common::Tr(
            "the records of {track} from the {first} on, and on past the last one listed there",
            {{"track", track}, {"first", first}});
    }
    if (place.record == 0) {
        return common::Tr("the same records as {track}", {{"track", track}});
    }
    return common::Tr("the {first} to {last} records of {track}",
                      {{"first", first},
                       {"last", common::Ordinal(place.record + place.count)},
                       {"track", track}});
}

}  // namespace d88info
