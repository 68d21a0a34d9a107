#include "tool/d88info/disk_map.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>

#include "d88/record_fields.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88info/texts.h"
#include "tool/diskset/disk1_files.h"
#include "tool/diskset/identification.h"

namespace d88info {
namespace {

std::uint32_t IdKey(const d88::RecordInfo& record) {
    return (std::uint32_t{record.c} << 24) | (std::uint32_t{record.h} << 16) |
           (std::uint32_t{record.r} << 8) | record.n;
}

// The row of `track`, from its report; null for an absent track.
MappedTrack RowOf(int track, const TrackReport* report, std::int64_t fileSize) {
    MappedTrack row;
    row.track = track;
    row.present = report != nullptr;
    if (report == nullptr) {
        return row;
    }
    row.kind = report->kind;
    row.listedAt = report->listedAt;
    const std::vector<d88::RecordInfo>& records = report->records;
    // Past a damaged header whose length led the walk off its track lie no records of the track.
    const std::size_t held =
        report->strayAfter >= 0 ? static_cast<std::size_t>(report->strayAfter) + 1 : records.size();
    const std::size_t drawn = std::min(held, kMaxRecordsDrawn);
    row.capped = report->cutShort || drawn < held;
    std::map<std::uint32_t, int> idCounts;
    for (std::size_t i = 0; i < drawn; ++i) {
        const bool foreign = records[i].c != track / 2 || records[i].h != track % 2;
        row.records.push_back(
            {records[i], records[i].dataLength, false, foreign, LooksDamaged(*report, i)});
        ++idCounts[IdKey(records[i])];
    }
    // The records lie one after another, so only the last one can be cut short by the end of the
    // file: no header of a record after it could be read.
    if (!row.records.empty() && drawn == records.size() && report->recordsEnd > fileSize) {
        MappedRecord& last = row.records.back();
        last.bytesInFile = static_cast<int>(
            std::max<std::int64_t>(last.bytesInFile - (report->recordsEnd - fileSize), 0));
    }
    for (MappedRecord& record : row.records) {
        record.duplicate = idCounts[IdKey(record.record)] > 1;
    }
    return row;
}

void WidenRange(DiskMap& map, int r) {
    map.lowestR = std::min(map.lowestR, r);
    map.highestR = std::max(map.highestR, r);
}

// The R values that the disk's regular tracks use: those of the tracks whose records form one
// continuous range of R, and those that most tracks hold. Without such values (no track is
// continuous, and no R is on most tracks) every R of the records counts. An ID of another R,
// such as one stray record of R 255, does not stretch every row to it.
std::bitset<256> RegularRs(const std::vector<MappedTrack>& rows) {
    std::bitset<256> regular;
    std::bitset<256> all;
    std::array<std::size_t, 256> tracksHolding{};
    std::size_t tracksListed = 0;
    for (const MappedTrack& row : rows) {
        if (row.IsBand() || row.records.empty()) {
            continue;
        }
        std::bitset<256> held;
        for (const MappedRecord& record : row.records) {
            held.set(record.record.r);
        }
        std::size_t lowest = 255;
        std::size_t highest = 0;
        for (std::size_t r = 0; r < held.size(); ++r) {
            if (held[r]) {
                ++tracksHolding[r];
                lowest = std::min(lowest, r);
                highest = std::max(highest, r);
            }
        }
        if (highest - lowest + 1 == held.count()) {
            regular |= held;
        }
        all |= held;
        ++tracksListed;
    }
    for (std::size_t r = 0; r < regular.size(); ++r) {
        if (2 * tracksHolding[r] > tracksListed) {
            regular.set(r);
        }
    }
    return regular.any() ? regular : all;
}

// The rows run from track 0 to the last present track, or further to the last track that the
// identification sector or a cut needs; the columns from the lowest R to the highest among the
// regular R values and those sectors.
void MapTracks(DiskMap& map, const ImageWalk& walk, std::int64_t fileSize) {
    int lastTrack = diskset::kIdentificationSector.track;
    map.lowestR = map.highestR = diskset::kIdentificationSector.r;
    for (const PlannedCut& cut : map.cuts) {
        for (const d88::SectorAddress& place : diskset::RunPlaces(cut.file)) {
            lastTrack = std::max(lastTrack, place.track);
            WidenRange(map, place.r);
        }
    }
    for (const TrackReport& report : walk.Tracks()) {
        lastTrack = std::max(lastTrack, report.track);
    }
    lastTrack = std::min(lastTrack, d88::kTrackCount - 1);
    for (int track = 0; track <= lastTrack; ++track) {
        map.tracks.push_back(RowOf(track, walk.Track(track), fileSize));
        const MappedTrack& row = map.tracks.back();
        if (row.kind == TrackReport::Kind::kNotRead) {
            map.notRead.push_back(track);
        }
        if (row.capped && map.cappedTracks++ == 0) {
            map.firstCappedTrack = track;
        }
    }
    const std::bitset<256> regular = RegularRs(map.tracks);
    for (int r = 0; r < 256; ++r) {
        if (regular[static_cast<std::size_t>(r)]) {
            WidenRange(map, r);
        }
    }
    for (const MappedTrack& row : map.tracks) {
        for (const MappedRecord& record : row.records) {
            map.othersDrawn = map.othersDrawn || map.IsOutsideColumns(record.record.r);
        }
    }
}

void AddRecord(Cell& cell, const MappedRecord& mapped) {
    const d88::RecordInfo& record = mapped.record;
    const std::int64_t nominal = d88::SectorBytes(record.n);
    cell.records.push_back(&mapped);
    if (mapped.damaged) {
        cell.damaged = true;
        return;
    }
    cell.error = cell.error || d88::IsErrorStatus(record.status);
    const bool shortData = mapped.bytesInFile < nominal;
    cell.shortData = cell.shortData || shortData;
    cell.longData = cell.longData || (!shortData && record.dataLength > nominal);
    cell.duplicate = cell.duplicate || mapped.duplicate;
    cell.deleted = cell.deleted || record.deleted != d88::kDataMarkNormal;
    cell.foreign = cell.foreign || mapped.foreign;
}

std::string DescribeRecord(const MappedRecord& mapped) {
    const d88::RecordInfo& record = mapped.record;
    const std::string id = common::SectorId(record);
    if (mapped.damaged) {
        return common::TrPlural(
            "a record header that looks damaged ({id}, {n} byte): see the notes",
            "a record header that looks damaged ({id}, {n} bytes): see the notes",
            record.dataLength, {{"id", id}});
    }
    std::vector<std::string> facts = {
        common::TrPlural("{id}, {n} byte", "{id}, {n} bytes", record.dataLength, {{"id", id}})};
    if (!d88::DataLengthMatchesSizeCode(record)) {
        facts.back() += record.n <= 8
                            ? common::Tr(" (N {n} means {bytes})",
                                         {{"n", record.n}, {"bytes", d88::SectorBytes(record.n)}})
                            : common::Tr(" (N {n} is no sector size)", {{"n", record.n}});
    }
    if (mapped.bytesInFile < record.dataLength) {
        facts.push_back(
            common::Tr("only {bytes} of them in the file", {{"bytes", mapped.bytesInFile}}));
    }
    facts.push_back(common::StatusText(record.status));
    facts.push_back(common::Tr("{density} density", {{"density", DensityText(record.density)}}));
    if (record.deleted != d88::kDataMarkNormal) {
        facts.push_back(DeletedDataText(record.deleted));
    }
    if (mapped.foreign) {
        facts.push_back(common::Tr("foreign: its C or H is not its track's"));
    }
    if (mapped.duplicate) {
        facts.push_back(common::Tr("its ID stored more than once in the track"));
    }
    // The facts of one record, not a list in a sentence: one after another, each after a comma.
    std::string text = facts.front();
    for (std::size_t i = 1; i < facts.size(); ++i) {
        text = common::Tr("{description}, {fact}", {{"description", text}, {"fact", facts[i]}});
    }
    return text;
}

// The first records of `cell`, and how many more there are of `what`.
std::string DescribeRecords(const Cell& cell, const std::string& what) {
    std::vector<std::string> described;
    for (std::size_t i = 0; i < cell.records.size() && i < kMaxRecordsInTooltip; ++i) {
        described.push_back(DescribeRecord(*cell.records[i]));
    }
    if (cell.records.size() > kMaxRecordsInTooltip) {
        described.push_back(
            common::TrPlural("and {n} more record of {what}", "and {n} more records of {what}",
                             static_cast<std::int64_t>(cell.records.size() - kMaxRecordsInTooltip),
                             {{"what", what}}));
    }
    return common::ClauseList(described);
}

std::string SignatureText(int disk) {
    return disk != 0 ? common::Tr("its signature says disk {disk}", {{"disk", disk}})
                     : common::Tr("its signature is no disk's of the set");
}

std::string D88cutText(const DiskMap& map) {
    const diskset::TakenImage& taken = map.file->d88cut;
    if (taken.image == map.index) {
        return common::Tr("d88cut takes it as disk {disk}", {{"disk", taken.disk}});
    }
    if (taken.image < 0) {
        return common::Tr("d88cut recognises no image of the file");
    }
    const common::TextArg image("image", taken.image);
    const common::TextArg disk("disk", taken.disk);
    if (taken.image < map.index) {
        return common::Tr("d88cut stops at image {image} (disk {disk}) before it", {image, disk});
    }
    return common::Tr("d88cut passes it over and stops at image {image} (disk {disk})",
                      {image, disk});
}

std::string CutsText(const DiskMap& map) {
    if (!map.cutsDrawn) {
        return common::Tr("no cuts are drawn: they are cut from disk 1 only");
    }
    int whole = 0;
    for (const PlannedCut& cut : map.cuts) {
        whole += cut.outcome == PlannedCut::Outcome::kWhole ? 1 : 0;
    }
    return common::TrPlural(
        "outlined: the sectors d88cut cuts when it takes the image as disk 1 ({whole} of {n} "
        "file whole) and the identification sector",
        "outlined: the sectors d88cut cuts when it takes the image as disk 1 ({whole} of {n} "
        "files whole) and the identification sector",
        static_cast<std::int64_t>(map.cuts.size()), {{"whole", whole}});
}

// The files that do not come out whole: "not written: DRIVER; broken off: DATA and MUS03", or "".
std::string NotWholeText(const DiskMap& map) {
    std::vector<std::string> notWritten;
    std::vector<std::string> brokenOff;
    for (const PlannedCut& cut : map.cuts) {
        if (cut.outcome != PlannedCut::Outcome::kWhole) {
            (cut.outcome == PlannedCut::Outcome::kNotWritten ? notWritten : brokenOff)
                .push_back(cut.file.name);
        }
    }
    std::vector<std::string> clauses;
    if (!notWritten.empty()) {
        clauses.push_back(
            common::Tr("not written: {files}", {{"files", common::ListText(notWritten)}}));
    }
    if (!brokenOff.empty()) {
        clauses.push_back(
            common::Tr("broken off: {files}", {{"files", common::ListText(brokenOff)}}));
    }
    return common::ClauseList(clauses);
}

bool HoldsOthers(const MappedTrack& track, const DiskMap& map) {
    return !track.IsBand() && std::any_of(track.records.begin(), track.records.end(),
                                          [&map](const MappedRecord& mapped) {
                                              return map.IsOutsideColumns(mapped.record.r);
                                          });
}

// The cells of the rows that are drawn cell by cell.
std::int64_t CellsDrawn(const DiskMap& map) {
    std::int64_t cells = 0;
    for (const MappedTrack& track : map.tracks) {
        cells += track.IsBand() ? 0 : map.ColumnCount();
        cells += HoldsOthers(track, map) ? 1 : 0;
    }
    return cells;
}

// What the row of `track` holds of note, and its R values outside the columns.
std::vector<std::string> RowNotes(const DiskMap& map, const MappedTrack& track) {
    std::vector<std::string> notes;
    if (track.kind == TrackReport::Kind::kListedAt) {
        notes.push_back(ListedAtText(track.listedAt, map.index));
    } else if (track.kind == TrackReport::Kind::kNotRead) {
        notes.push_back(common::Tr("not read (the bound on records)"));
    } else if (track.capped) {
        notes.push_back(common::TrPlural("first {n} record drawn", "first {n} records drawn",
                                         static_cast<std::int64_t>(track.records.size())));
    } else if (!track.present) {
        notes.push_back(common::Tr("absent track"));
    }
    const Cell other = CellsOf(track, map).other;
    if (!other.records.empty()) {
        notes.push_back(common::Tr("other: {rs}", {{"rs", RsText(other, kMaxOtherRunsLabelled)}}));
    }
    return notes;
}

// The name of `cut` beside a row it crosses: "DRIVER: not written" on every row of a file that
// is not written, "DATA: broken off" on the row where a file breaks off.
std::string CutLabel(const PlannedCut& cut, int track) {
    switch (cut.outcome) {
        case PlannedCut::Outcome::kNotWritten:
            return common::Tr("{file}: not written", {{"file", cut.file.name}});
        case PlannedCut::Outcome::kBrokenOff:
            return track == cut.run.stop.track
                       ? common::Tr("{file}: broken off", {{"file", cut.file.name}})
                       : cut.file.name;
        case PlannedCut::Outcome::kWhole:
            break;
    }
    return cut.file.name;
}

}  // namespace

State Cell::Primary() const {
    if (records.empty()) {
        return State::kMissing;
    }
    if (damaged) {
        return State::kDamaged;
    }
    if (error) {
        return State::kError;
    }
    if (shortData || longData) {
        return State::kLength;
    }
    if (foreign) {
        return State::kForeign;
    }
    if (duplicate) {
        return State::kDuplicate;
    }
    return deleted ? State::kDeleted : State::kGood;
}

DiskMap MapImage(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int image) {
    const ImageReport& mapped = report.images[static_cast<std::size_t>(image)];
    DiskMap map;
    map.file = &report;
    map.image = &mapped;
    map.index = image;
    map.name = DisplayName(mapped.nameBytes);
    map.recordBudget = walker.Budget();
    ImageWalk walk;
    walk.Walk(walker, mapped);  // a read error is the caller's to report
    map.cutsDrawn = diskset::MayHoldDisk1Files(mapped.disk);
    if (map.cutsDrawn) {
        map.cuts = PlanCuts(reader, image);
    }
    MapTracks(map, walk, report.fileSize);
    return map;
}

RowCells CellsOf(const MappedTrack& track, const DiskMap& map) {
    RowCells cells;
    cells.columns.resize(static_cast<std::size_t>(map.ColumnCount()));
    for (const MappedRecord& mapped : track.records) {
        const int r = mapped.record.r;
        AddRecord(map.IsOutsideColumns(r)
                      ? cells.other
                      : cells.columns[static_cast<std::size_t>(r - map.lowestR)],
                  mapped);
    }
    return cells;
}

std::vector<CutSegment> CutSegments(const PlannedCut& cut) {
    std::vector<CutSegment> segments;
    for (const d88::SectorAddress& place : diskset::RunPlaces(cut.file)) {
        if (!segments.empty() && segments.back().track == place.track &&
            segments.back().lastR + 1 == place.r) {
            segments.back().lastR = place.r;
        } else {
            segments.push_back({place.track, place.r, place.r});
        }
    }
    return segments;
}

std::string StateLegend(State state) {
    switch (state) {
        case State::kMissing:
            return common::Tr("missing: no sector of that R, or the track is absent");
        case State::kDamaged:
            return common::Tr("a record header that looks damaged (see the notes)");
        case State::kError:
            return common::Tr("recorded with an error status");
        case State::kLength:
            return common::Tr("short (<) or long (>) for its size code");
        case State::kForeign:
            return common::Tr("foreign: its C or H is another track's");
        case State::kDuplicate:
            return common::Tr("the same ID twice in the track");
        case State::kDeleted:
            return common::Tr("deleted-data mark");
        case State::kGood:
            break;
    }
    return common::Tr("present and well-formed");
}

std::string TrackName(int track) {
    return common::Tr("track {track} (C {c} H {h})",
                      {{"track", track}, {"c", track / 2}, {"h", track % 2}});
}

std::string RsText(const Cell& cell, std::size_t most) {
    std::bitset<256> held;
    for (const MappedRecord* mapped : cell.records) {
        held.set(mapped->record.r);
    }
    std::vector<int> rs;
    for (int r = 0; r < 256; ++r) {
        if (held[static_cast<std::size_t>(r)]) {
            rs.push_back(r);
        }
    }
    return common::Tr("R {rs}", {{"rs", common::NumberRuns(rs, most)}});
}

std::string CellTooltip(const MappedTrack& track, int r, const Cell& cell) {
    const std::string place = common::Tr("R {r}", {{"r", r}});
    std::string what;
    if (!track.present) {
        what = common::Tr("the track is absent");
    } else if (cell.records.empty()) {
        what = common::Tr("no such sector");
    } else {
        what = DescribeRecords(cell, place);
    }
    return common::Tr("{track}, {place}: {what}",
                      {{"track", TrackName(track.track)}, {"place", place}, {"what", what}});
}

// "track 10 (C 5 H 0), R outside the columns (R 255): C 5 H 0 R 255 N 1, 256 bytes, ..."
std::string OtherTooltip(const MappedTrack& track, const Cell& other) {
    return common::Tr("{track}, R outside the columns ({rs}): {what}",
                      {{"track", TrackName(track.track)},
                       {"rs", RsText(other, 0)},
                       {"what", DescribeRecords(other, common::Tr("those R"))}});
}

std::string BandText(const DiskMap& map, const MappedTrack& track) {
    if (track.kind == TrackReport::Kind::kListedAt) {
        return ListedAtText(track.listedAt, map.index);
    }
    return common::Tr("not read: {bound}", {{"bound", BoundText(map.recordBudget)}});
}

std::string Heading(const DiskMap& map) {
    const std::string notWhole = NotWholeText(map);
    const common::TextArg file("file", map.file->path);
    const common::TextArg image("image", map.index);
    return notWhole.empty() ? common::Tr("{file}: image {image}", {file, image})
                            : common::Tr("{file}: image {image} ({notWhole})",
                                         {file, image, {"notWhole", notWhole}});
}

std::vector<std::string> InfoLines(const DiskMap& map) {
    const std::string columns =
        map.othersDrawn
            ? common::Tr(
                  "rows: tracks 0 to {last}; columns: R {lowest} to {highest}, and a row's "
                  "other R in the column after them; hover over a cell for its sector",
                  {{"last", map.tracks.size() - 1},
                   {"lowest", map.lowestR},
                   {"highest", map.highestR}})
            : common::Tr(
                  "rows: tracks 0 to {last}; columns: R {lowest} to {highest}; hover over "
                  "a cell for its sector",
                  {{"last", map.tracks.size() - 1},
                   {"lowest", map.lowestR},
                   {"highest", map.highestR}});
    std::vector<std::string> lines = {
        common::TrPlural("media {media}, name \"{name}\", {n} track present",
                         "media {media}, name \"{name}\", {n} tracks present",
                         map.image->tracksPresent,
                         {{"media", MediaText(map.image->mediaType)}, {"name", map.name}}),
        common::Tr("{signature}; {d88cut}",
                   {{"signature", SignatureText(map.image->disk)}, {"d88cut", D88cutText(map)}}),
        CutsText(map), columns};
    const std::string bound =
        common::Tr("at most {drawn} records of a track and {budget} in all are drawn",
                   {{"drawn", kMaxRecordsDrawn}, {"budget", map.recordBudget}});
    if (map.cappedTracks == 1) {
        lines.push_back(common::Tr("track {track} is drawn only in part: {bound}",
                                   {{"track", map.firstCappedTrack}, {"bound", bound}}));
    } else if (map.cappedTracks > 1) {
        lines.push_back(common::Tr(
            "{count} tracks (the first: track {track}) are drawn only in part: {bound}",
            {{"count", map.cappedTracks}, {"track", map.firstCappedTrack}, {"bound", bound}}));
    }
    if (CellsDrawn(map) > map.recordBudget) {
        lines.push_back(common::Tr("only the first {budget} cells carry a tooltip: the map's bound",
                                   {{"budget", map.recordBudget}}));
    }
    if (!map.notRead.empty()) {
        lines.push_back(NotReadText(map.notRead, map.recordBudget));
    }
    return lines;
}

std::string CutTooltip(const PlannedCut& cut) {
    const diskset::Disk1File& file = cut.file;
    return common::Tr(
        "{file}: {length} bytes from {first} on (after {skip} bytes), {sectors} sectors; d88cut "
        "gets: {outcome}",
        {{"file", file.name},
         {"length", file.length},
         {"first", common::SectorName(file.first)},
         {"skip", file.skip},
         {"sectors", cut.sectors},
         {"outcome", OutcomeText(cut)}});
}

std::string CutStopText(const PlannedCut& cut) {
    return common::Tr("{file} stops here: {outcome}",
                      {{"file", cut.file.name}, {"outcome", OutcomeText(cut)}});
}

std::vector<std::string> RowLabels(const DiskMap& map) {
    std::vector<std::vector<std::string>> labels(map.tracks.size());
    for (const MappedTrack& track : map.tracks) {
        labels[static_cast<std::size_t>(track.track)] = RowNotes(map, track);
    }
    const auto add = [&labels](int track, const std::string& text) {
        if (track < static_cast<int>(labels.size())) {
            labels[static_cast<std::size_t>(track)].push_back(text);
        }
    };
    add(diskset::kIdentificationSector.track, common::Tr("identification sector"));
    for (const PlannedCut& cut : map.cuts) {
        for (const CutSegment& segment : CutSegments(cut)) {
            add(segment.track, CutLabel(cut, segment.track));
        }
    }
    std::vector<std::string> texts;
    for (const std::vector<std::string>& label : labels) {
        std::string text;
        for (const std::string& part : label) {
            text = text.empty() ? part
                                : common::Tr("{label}, {more}", {{"label", text}, {"more", part}});
        }
        texts.push_back(text);
    }
    return texts;
}

}  // namespace d88info
