#include "tool/d88info/disk_map.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/common/text.h"
#include "tool/d88info/cut_plan.h"
#include "tool/d88info/exit_status.h"
#include "tool/d88info/write_output.h"
#include "tool/diskset/identification.h"

namespace d88info {
namespace {

// A hostile file can make a track claim 65,535 records. The map draws at most this many of those
// the walk lists of a track (far more than any disk format puts on one) and says so when it
// leaves some out. R is one byte, so there are at most 256 columns and the one of the other R: at
// most 164 x 257 cells, whatever the file holds.
constexpr std::size_t kMaxRecordsDrawn = 1024;
// A cell's tooltip describes at most this many of the records that share its R.
constexpr std::size_t kMaxRecordsInTooltip = 3;
// The label beside a row names at most this many runs of the R values outside the columns.
constexpr std::size_t kMaxOtherRunsLabelled = 4;

// Geometry, in pixels.
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 12;
constexpr int kMargin = 16;
constexpr int kRowLabelWidth = 118;
constexpr int kRightLabelWidth = 420;
constexpr int kOtherGap = 14;  // between the grid and the column of the other R
constexpr int kLineHeight = 16;
constexpr int kLegendItemWidth = 330;
constexpr int kLegendColumns = 3;
constexpr int kLegendRowHeight = 18;

// What a cell shows. When the records of one R are in several states, the cell takes the first
// of them in this order (the most telling); its class names every one.
enum class State { kMissing, kDamaged, kError, kLength, kForeign, kDuplicate, kDeleted, kGood };

struct StateStyle {
    const char* fill;  // Okabe-Ito colours, which stay apart for colour-blind eyes
    const char* mark;  // drawn in the cell too, so that no state rests on colour alone
    const char* markFill;
    const char* legend;
};

constexpr StateStyle kStyles[] = {
    {"#FFFFFF", "", "#000000", "missing: no sector of that R, or the track is absent"},
    {"#000000", "?", "#FFFFFF", "a record header that looks damaged (see the notes)"},
    {"#D55E00", "!", "#000000", "recorded with an error status"},
    {"#E69F00", "<", "#000000", "short (<) or long (>) for its size code"},
    {"#0072B2", "f", "#FFFFFF", "foreign: its C or H is another track's"},
    {"#F0E442", "2", "#000000", "the same ID twice in the track"},
    {"#CC79A7", "d", "#000000", "deleted-data mark"},
    {"#56B4E9", "", "#000000", "present and well-formed"},
};

const StateStyle& StyleOf(State state) {
    return kStyles[static_cast<int>(state)];
}

constexpr const char* kMissingStroke = "#999999";
constexpr const char* kIdOutline = "#009E73";
constexpr const char* kCutOutline = "#000000";
constexpr const char* kNotWrittenOutline = "#D55E00";
// The hatching over the sectors of a file that is not written.
constexpr const char* kHatchId = "not-written-hatch";

struct MappedRecord {
    d88::RecordInfo record;
    int bytesInFile = 0;  // of its data bytes; fewer than its length when the file ends inside
    bool duplicate = false;
    bool foreign = false;  // its C or H is not its track's: its ID is another track's
    bool damaged = false;  // its header cannot be a real sector's, so its fields say nothing
};

// A row: a track as the walk reported it. A track that starts at records listed above is drawn
// as one band that says where (`listedAt`), and so is one that the walk's bound left unread.
struct MappedTrack {
    int track = 0;
    bool present = false;
    TrackReport::Kind kind = TrackReport::Kind::kListed;
    RecordPlace listedAt;
    bool capped = false;  // the walk lists more records than the map draws, or it was cut short
    std::vector<MappedRecord> records;

    bool Band() const { return kind != TrackReport::Kind::kListed; }
};

// What the records of one R on one track amount to.
struct Cell {
    std::vector<const MappedRecord*> records;
    bool damaged = false;
    bool error = false;
    bool shortData = false;
    bool longData = false;
    bool duplicate = false;
    bool deleted = false;
    bool foreign = false;

    State Primary() const {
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
};

// Everything the picture shows, gathered before it is drawn.
struct DiskMap {
    const FileReport* file = nullptr;
    const ImageReport* image = nullptr;  // its tracks counted and its disk told as the listing has
    int index = 0;                       // the image's
    std::string name;                    // the disk's, as the listing shows it
    bool cutsDrawn = false;
    std::vector<PlannedCut> cuts;
    std::vector<MappedTrack> tracks;  // the rows: tracks 0 to tracks.size() - 1
    // The columns: the R values of the disk's regular tracks. A record of another R is drawn in
    // the column of the other R, after them, when there is one (`othersDrawn`).
    int lowestR = 0;
    int highestR = 0;
    bool othersDrawn = false;
    int cappedTracks = 0;
    int firstCappedTrack = -1;
    // Records the walk reads at most, in all of its tracks; cells that carry a tooltip likewise.
    std::int64_t recordBudget = 0;
    std::string boundText;
    std::vector<int> notRead;  // the tracks that the bound left unread
    std::string notReadText;
};

// ---- Gathering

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

int ColumnCount(const DiskMap& map) {
    return map.highestR - map.lowestR + 1;
}

bool Outside(const DiskMap& map, int r) {
    return r < map.lowestR || r > map.highestR;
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
        if (row.Band() || row.records.empty()) {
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
            map.othersDrawn = map.othersDrawn || Outside(map, record.record.r);
        }
    }
}

DiskMap GatherMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int index) {
    const ImageReport& image = report.images[static_cast<std::size_t>(index)];
    DiskMap map;
    map.file = &report;
    map.image = &image;
    map.index = index;
    map.name = DisplayName(image.nameBytes);
    map.recordBudget = walker.Budget();
    map.boundText = walker.BoundText();
    ImageWalk walk;
    walk.Walk(walker, image);  // a read error is the caller's to report
    // Where d88cut cuts means nothing on disks 2 and 3.
    map.cutsDrawn = map.image->disk != 2 && map.image->disk != 3;
    if (map.cutsDrawn) {
        map.cuts = PlanCuts(reader, index, walk);
    }
    MapTracks(map, walk, report.fileSize);
    map.notReadText = map.notRead.empty() ? "" : walker.NotReadText(map.notRead);
    return map;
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

// The cells of a row: one per column, and the one of the records of the other R.
struct RowCells {
    std::vector<Cell> columns;
    Cell other;
};

RowCells CellsOf(const MappedTrack& track, const DiskMap& map) {
    RowCells cells;
    cells.columns.resize(static_cast<std::size_t>(ColumnCount(map)));
    for (const MappedRecord& mapped : track.records) {
        const int r = mapped.record.r;
        AddRecord(Outside(map, r) ? cells.other
                                  : cells.columns[static_cast<std::size_t>(r - map.lowestR)],
                  mapped);
    }
    return cells;
}

// The R values of `cell`'s records, as runs: "R 0, 27 to 30, 255". At most `most` runs are named
// (0 for all of them); the text says how many more there are.
std::string RsText(const Cell& cell, std::size_t most) {
    std::bitset<256> held;
    for (const MappedRecord* mapped : cell.records) {
        held.set(mapped->record.r);
    }
    std::vector<std::pair<int, int>> runs;
    for (int r = 0; r < 256; ++r) {
        if (!held[static_cast<std::size_t>(r)]) {
            continue;
        }
        if (!runs.empty() && runs.back().second + 1 == r) {
            runs.back().second = r;
        } else {
            runs.emplace_back(r, r);
        }
    }
    std::string text = "R ";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (most != 0 && i == most) {
            return text + " and " + std::to_string(runs.size() - most) + " more";
        }
        const auto [first, last] = runs[i];
        text += (i == 0 ? "" : ", ") + std::to_string(first) +
                (last > first ? " to " + std::to_string(last) : "");
    }
    return text;
}

// ---- Text

// Text for the document: valid UTF-8, with the five characters that XML reserves escaped.
std::string Xml(std::string_view bytes) {
    static const std::map<char, std::string> kEntities = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
    std::string text;
    for (const char ch : common::DisplayPath(bytes)) {
        const auto entity = kEntities.find(ch);
        text += entity != kEntities.end() ? entity->second : std::string(1, ch);
    }
    return text;
}

std::string TrackName(int track) {
    return "track " + std::to_string(track) + " (C " + std::to_string(track / 2) + " H " +
           std::to_string(track % 2) + ")";
}

std::string DescribeRecord(const MappedRecord& mapped) {
    const d88::RecordInfo& record = mapped.record;
    if (mapped.damaged) {
        return "a record header that looks damaged (" + common::SectorId(record) + ", " +
               std::to_string(record.dataLength) + " bytes): see the notes";
    }
    std::string text =
        common::SectorId(record) + ", " + std::to_string(record.dataLength) + " bytes";
    if (!DataLengthMatchesSizeCode(record)) {
        text += record.n <= 8 ? " (N " + std::to_string(record.n) + " means " +
                                    std::to_string(d88::SectorBytes(record.n)) + ")"
                              : " (N " + std::to_string(record.n) + " is no sector size)";
    }
    if (mapped.bytesInFile < record.dataLength) {
        text += ", only " + std::to_string(mapped.bytesInFile) + " of them in the file";
    }
    text += ", " + common::StatusText(record.status);
    text += ", " + DensityText(record.density) + " density";
    if (record.deleted != d88::kDataMarkNormal) {
        text += ", " + DeletedDataText(record.deleted);
    }
    if (mapped.foreign) {
        text += ", foreign: its C or H is not its track's";
    }
    if (mapped.duplicate) {
        text += ", its ID stored more than once in the track";
    }
    return text;
}

// The first records of `cell`, and how many more there are `of` what.
std::string DescribeRecords(const Cell& cell, const std::string& of) {
    std::string text;
    for (std::size_t i = 0; i < cell.records.size() && i < kMaxRecordsInTooltip; ++i) {
        text += (i == 0 ? "" : "; ") + DescribeRecord(*cell.records[i]);
    }
    if (cell.records.size() > kMaxRecordsInTooltip) {
        const std::size_t more = cell.records.size() - kMaxRecordsInTooltip;
        text += "; and " + std::to_string(more) + (more == 1 ? " more record" : " more records") +
                " of " + of;
    }
    return text;
}

std::string CellTooltip(const MappedTrack& track, int r, const Cell& cell) {
    const std::string place = "R " + std::to_string(r);
    const std::string text = TrackName(track.track) + ", " + place + ": ";
    if (!track.present) {
        return text + "the track is absent";
    }
    if (cell.records.empty()) {
        return text + "no such sector";
    }
    return text + DescribeRecords(cell, place);
}

// "track 10 (C 5 H 0), R outside the columns (R 255): C 5 H 0 R 255 N 1, 256 bytes, ..."
std::string OtherTooltip(const MappedTrack& track, const Cell& other) {
    return TrackName(track.track) + ", R outside the columns (" + RsText(other, 0) +
           "): " + DescribeRecords(other, "those R");
}

// The cell's class: `kind` ("cell", or "other" for the column of the other R), then every state
// its records are in.
std::string CellClass(const MappedTrack& track, const Cell& cell,
                      const std::string& kind = "cell") {
    std::string text = kind;
    if (cell.records.empty()) {
        return text + (track.present ? " missing" : " missing absent");
    }
    text += cell.damaged ? " damaged" : "";
    text += cell.error ? " error" : "";
    text += cell.shortData ? " short" : "";
    text += cell.longData ? " long" : "";
    text += cell.foreign ? " foreign" : "";
    text += cell.duplicate ? " duplicate" : "";
    text += cell.deleted ? " deleted" : "";
    return text + (cell.Primary() == State::kGood ? " good" : "");
}

std::string SignatureText(int disk) {
    return disk != 0 ? "its signature says disk " + std::to_string(disk)
                     : "its signature is no disk's of the set";
}

std::string D88cutText(const DiskMap& map) {
    const diskset::TakenImage& taken = map.file->d88cut;
    if (taken.image == map.index) {
        return "d88cut takes it as disk " + std::to_string(taken.disk);
    }
    if (taken.image < 0) {
        return "d88cut recognises no image of the file";
    }
    const std::string stop =
        "image " + std::to_string(taken.image) + " (disk " + std::to_string(taken.disk) + ")";
    if (taken.image < map.index) {
        return "d88cut stops at " + stop + " before it";
    }
    return "d88cut passes it over and stops at " + stop;
}

std::string CutsText(const DiskMap& map) {
    if (!map.cutsDrawn) {
        return "no cuts are drawn: they are cut from disk 1 only";
    }
    int whole = 0;
    for (const PlannedCut& cut : map.cuts) {
        whole += cut.outcome == PlannedCut::Outcome::kWhole ? 1 : 0;
    }
    return "outlined: the sectors d88cut cuts when it takes the image as disk 1 (" +
           std::to_string(whole) + " of " + std::to_string(map.cuts.size()) +
           " files whole) and the identification sector";
}

// The files that do not come out whole: "not written: DRIVER; broken off: DATA, MUS03", or "".
std::string NotWholeText(const DiskMap& map) {
    std::string notWritten;
    std::string brokenOff;
    for (const PlannedCut& cut : map.cuts) {
        if (cut.outcome == PlannedCut::Outcome::kWhole) {
            continue;
        }
        std::string& names =
            cut.outcome == PlannedCut::Outcome::kNotWritten ? notWritten : brokenOff;
        names += (names.empty() ? "" : ", ") + cut.file.name;
    }
    std::string text = notWritten.empty() ? "" : "not written: " + notWritten;
    if (!brokenOff.empty()) {
        text += (text.empty() ? "" : "; ") + std::string("broken off: ") + brokenOff;
    }
    return text;
}

// ---- Drawing

class Svg {
  public:
    void Line(const std::string& text) { document_ += text + '\n'; }

    void Text(int x, int y, const std::string& cls, const std::string& text,
              const char* anchor = "start", const std::string& style = "") {
        Line("<text class=\"" + cls + "\" x=\"" + std::to_string(x) + "\" y=\"" +
             std::to_string(y) + "\" text-anchor=\"" + anchor + "\"" + style + ">" + Xml(text) +
             "</text>");
    }

    std::string& Document() { return document_; }

  private:
    std::string document_;
};

std::string Rect(double x, double y, double width, double height) {
    char text[160];
    (void)std::snprintf(text, sizeof text, R"(x="%.1f" y="%.1f" width="%.1f" height="%.1f")", x, y,
                        width, height);  // always fits
    return text;
}

struct Layout {
    int width = 0;
    int height = 0;
    int gridLeft = 0;
    int gridTop = 0;
    int gridRight = 0;
    int otherLeft = 0;  // of the column of the other R
    int rightLabelLeft = 0;

    double CellX(const DiskMap& map, int r) const {
        return gridLeft + (r - map.lowestR) * kCellWidth;
    }
    double CellY(int track) const { return gridTop + track * kCellHeight; }
};

bool HoldsOthers(const MappedTrack& track, const DiskMap& map) {
    return !track.Band() && std::any_of(track.records.begin(), track.records.end(),
                                        [&map](const MappedRecord& mapped) {
                                            return Outside(map, mapped.record.r);
                                        });
}

// The cells of the rows that are drawn cell by cell.
std::int64_t CellsDrawn(const DiskMap& map) {
    std::int64_t cells = 0;
    for (const MappedTrack& track : map.tracks) {
        cells += track.Band() ? 0 : ColumnCount(map);
        cells += HoldsOthers(track, map) ? 1 : 0;
    }
    return cells;
}

std::vector<std::string> InfoLines(const DiskMap& map) {
    std::vector<std::string> lines = {
        "media " + MediaText(map.image->mediaType) + ", name \"" + map.name + "\", " +
            std::to_string(map.image->tracksPresent) + " tracks present",
        SignatureText(map.image->disk) + "; " + D88cutText(map), CutsText(map),
        "rows: tracks 0 to " + std::to_string(map.tracks.size() - 1) + "; columns: R " +
            std::to_string(map.lowestR) + " to " + std::to_string(map.highestR) +
            (map.othersDrawn ? ", and a row's other R in the column after them" : "") +
            "; hover over a cell for its sector"};
    const std::string bound = "at most " + std::to_string(kMaxRecordsDrawn) +
                              " records of a track and " + std::to_string(map.recordBudget) +
                              " in all are drawn";
    if (map.cappedTracks == 1) {
        lines.push_back("track " + std::to_string(map.firstCappedTrack) +
                        " is drawn only in part: " + bound);
    } else if (map.cappedTracks > 1) {
        lines.push_back(std::to_string(map.cappedTracks) + " tracks (the first: track " +
                        std::to_string(map.firstCappedTrack) +
                        ") are drawn only in part: " + bound);
    }
    if (CellsDrawn(map) > map.recordBudget) {
        lines.push_back("only the first " + std::to_string(map.recordBudget) +
                        " cells carry a tooltip: the map's bound");
    }
    if (!map.notReadText.empty()) {
        lines.push_back(map.notReadText);
    }
    return lines;
}

// The states, three outlines and the stop mark.
constexpr int kLegendItems = static_cast<int>(std::size(kStyles)) + 4;

Layout LayOut(const DiskMap& map, std::size_t infoLines) {
    Layout layout;
    const int columns = ColumnCount(map);
    const int rows = static_cast<int>(map.tracks.size());
    const int legendRows = (kLegendItems + kLegendColumns - 1) / kLegendColumns;
    layout.gridLeft = kMargin + kRowLabelWidth;
    layout.gridTop = kMargin + 24 + static_cast<int>(infoLines) * kLineHeight + 8 +
                     legendRows * kLegendRowHeight + 20;
    layout.gridRight = layout.gridLeft + columns * kCellWidth;
    layout.otherLeft = layout.gridRight + kOtherGap;
    layout.rightLabelLeft =
        (map.othersDrawn ? layout.otherLeft + kCellWidth : layout.gridRight) + 10;
    layout.width = std::max(layout.rightLabelLeft + kRightLabelWidth,
                            2 * kMargin + kLegendColumns * kLegendItemWidth);
    layout.height = layout.gridTop + rows * kCellHeight + kMargin;
    return layout;
}

// The heading names the files that do not come out whole.
void DrawHeading(Svg& svg, const DiskMap& map, const std::vector<std::string>& info) {
    const std::string notWhole = NotWholeText(map);
    svg.Text(kMargin, kMargin + 16, "heading",
             map.file->path + ": image " + std::to_string(map.index) +
                 (notWhole.empty() ? "" : " (" + notWhole + ")"),
             "start", R"( font-size="15" font-weight="bold")");
    int y = kMargin + 24 + kLineHeight - 4;
    for (const std::string& line : info) {
        svg.Text(kMargin, y, "info", line, "start", R"( font-size="11")");
        y += kLineHeight;
    }
}

void DrawLegend(Svg& svg, int top) {
    struct Item {
        std::string swatch;
        std::string text;
    };
    std::vector<Item> items;
    for (const StateStyle& style : kStyles) {
        const bool white = std::string_view(style.fill) == "#FFFFFF";
        items.push_back({std::string("fill=\"") + style.fill + "\"" +
                             (white ? std::string(" stroke=\"") + kMissingStroke + "\"" : ""),
                         style.legend});
    }
    items.push_back({std::string("fill=\"none\" stroke=\"") + kIdOutline + "\" stroke-width=\"3\"",
                     "the identification sector"});
    items.push_back({std::string("fill=\"none\" stroke=\"") + kCutOutline +
                         "\" stroke-width=\"2\" stroke-dasharray=\"4,2\"",
                     "a cut (outlines alternate solid and dashed)"});
    items.push_back({std::string("fill=\"url(#") + kHatchId + ")\" stroke=\"" + kNotWrittenOutline +
                         "\" stroke-width=\"3\"",
                     "a file not written (hatched; labelled so)"});
    items.push_back({"", "where a cut stops (a sector missing or short)"});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int x = kMargin + static_cast<int>(i % kLegendColumns) * kLegendItemWidth;
        const int y = top + static_cast<int>(i / kLegendColumns) * kLegendRowHeight;
        if (items[i].swatch.empty()) {
            svg.Line("<path class=\"legend\" d=\"M" + std::to_string(x) + "," + std::to_string(y) +
                     " h7 l-7,7 z\" fill=\"#000000\"/>");
        } else {
            svg.Line("<rect class=\"legend\" " + Rect(x, y, kCellWidth - 1, kCellHeight - 1) + " " +
                     items[i].swatch + "/>");
        }
        if (i < std::size(kStyles) && kStyles[i].mark[0] != '\0') {
            svg.Text(x + kCellWidth / 2, y + kCellHeight - 3, "mark", kStyles[i].mark, "middle",
                     std::string(" fill=\"") + kStyles[i].markFill + "\"");
        }
        svg.Text(x + kCellWidth + 6, y + kCellHeight - 2, "legend", items[i].text);
    }
}

void DrawColumnHeads(Svg& svg, const DiskMap& map, const Layout& layout) {
    svg.Text(layout.gridLeft - 6, layout.gridTop - 4, "column", "R", "end");
    for (int r = map.lowestR; r <= map.highestR; ++r) {
        svg.Text(static_cast<int>(layout.CellX(map, r)) + kCellWidth / 2, layout.gridTop - 4,
                 "column", std::to_string(r), "middle");
    }
    if (map.othersDrawn) {
        svg.Text(layout.otherLeft + kCellWidth / 2, layout.gridTop - 4, "column", "other",
                 "middle");
    }
}

// A cell at `x`, `y`, coloured and marked by the state of its records; `tooltip` is its title, if
// it gets one.
void DrawCellAt(Svg& svg, double x, double y, const std::string& cls, const std::string& id,
                const Cell& cell, const std::string& tooltip) {
    const State state = cell.Primary();
    const StateStyle& style = StyleOf(state);
    svg.Line("<rect class=\"" + cls + "\" id=\"" + id + "\" " +
             Rect(x + 0.5, y + 0.5, kCellWidth - 1, kCellHeight - 1) + " fill=\"" + style.fill +
             "\"" + (tooltip.empty() ? "/>" : "><title>" + Xml(tooltip) + "</title></rect>"));
    std::string mark = style.mark;
    if (state == State::kLength && !cell.shortData) {
        mark = ">";
    }
    if (!mark.empty()) {
        svg.Text(static_cast<int>(x) + kCellWidth / 2, static_cast<int>(y) + kCellHeight - 2,
                 "mark", mark, "middle",
                 std::string(" stroke=\"none\" fill=\"") + style.markFill + "\"");
    }
}

// `describedLeft` is how many more cells may carry a tooltip.
void DrawCell(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track, int r,
              const Cell& cell, std::int64_t& describedLeft) {
    const std::string id = "t" + std::to_string(track.track) + "-r" + std::to_string(r);
    DrawCellAt(svg, layout.CellX(map, r), layout.CellY(track.track), CellClass(track, cell), id,
               cell, describedLeft-- > 0 ? CellTooltip(track, r, cell) : "");
}

// The records of the row's R values outside the columns, in one cell after them.
void DrawOtherCell(Svg& svg, const Layout& layout, const MappedTrack& track, const Cell& other,
                   std::int64_t& describedLeft) {
    const std::string id = "t" + std::to_string(track.track) + "-other";
    DrawCellAt(svg, layout.otherLeft, layout.CellY(track.track), CellClass(track, other, "other"),
               id, other, describedLeft-- > 0 ? OtherTooltip(track, other) : "");
}

// A row whose records are not drawn on it: one band across the grid that says why.
void DrawBand(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track,
              const std::string& cssClass, const std::string& why) {
    const double width = ColumnCount(map) * kCellWidth - 1;
    svg.Line("<rect class=\"" + cssClass + "\" id=\"t" + std::to_string(track.track) + "\" " +
             Rect(layout.CellX(map, map.lowestR) + 0.5, layout.CellY(track.track) + 0.5, width,
                  kCellHeight - 1) +
             " fill=\"#EEEEEE\" stroke=\"" + kMissingStroke + "\" stroke-width=\"0.5\"><title>" +
             Xml(TrackName(track.track) + ": " + why) + "</title></rect>");
}

void DrawRow(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track,
             std::int64_t& describedLeft) {
    const int baseline = static_cast<int>(layout.CellY(track.track)) + kCellHeight - 3;
    svg.Text(layout.gridLeft - 6, baseline, "row", TrackName(track.track), "end",
             " stroke=\"none\"");
    if (track.kind == TrackReport::Kind::kListedAt) {
        DrawBand(svg, map, layout, track, "same-records", ListedAtText(track.listedAt, map.index));
        return;
    }
    if (track.kind == TrackReport::Kind::kNotRead) {
        DrawBand(svg, map, layout, track, "not-read", "not read: " + map.boundText);
        return;
    }
    const RowCells cells = CellsOf(track, map);
    for (int r = map.lowestR; r <= map.highestR; ++r) {
        DrawCell(svg, map, layout, track, r,
                 cells.columns[static_cast<std::size_t>(r - map.lowestR)], describedLeft);
    }
    if (!cells.other.records.empty()) {
        DrawOtherCell(svg, layout, track, cells.other, describedLeft);
    }
}

// A run of cells of one cut on one row.
struct Segment {
    int track;
    int firstR;
    int lastR;
};

std::vector<Segment> Segments(const std::vector<d88::SectorAddress>& places) {
    std::vector<Segment> segments;
    for (const d88::SectorAddress& place : places) {
        if (!segments.empty() && segments.back().track == place.track &&
            segments.back().lastR + 1 == place.r) {
            segments.back().lastR = place.r;
        } else {
            segments.push_back({place.track, place.r, place.r});
        }
    }
    return segments;
}

std::string CutTooltip(const PlannedCut& cut) {
    const diskset::Disk1File& file = cut.file;
    return file.name + ": " + std::to_string(file.length) + " bytes from " +
           common::SectorName(file.first) + " on (after " + std::to_string(file.skip) +
           " bytes), " + std::to_string(cut.sectors) + " sectors; d88cut gets: " + OutcomeText(cut);
}

// How the outline of a cut is drawn: how far inside its cells, and its attributes.
struct Outline {
    std::string cls;
    double inset = 0;
    std::string attributes;
};

// The outline of the cut of number `index`. Neighbouring cuts share a sector, so every other
// outline is dashed and drawn inset. A file that is not written is hatched over, in a vermilion
// outline of its own.
Outline OutlineOf(const PlannedCut& cut, std::size_t index) {
    const bool odd = index % 2 == 1;
    switch (cut.outcome) {
        case PlannedCut::Outcome::kNotWritten:
            return {"cut not-written", 1.0,
                    std::string("fill=\"url(#") + kHatchId + ")\" stroke=\"" + kNotWrittenOutline +
                        "\" stroke-width=\"2\""};
        case PlannedCut::Outcome::kBrokenOff:
        case PlannedCut::Outcome::kWhole:
            break;
    }
    return {cut.outcome == PlannedCut::Outcome::kBrokenOff ? "cut broken-off" : "cut whole",
            odd ? 2.0 : 0.5,
            std::string("fill=\"none\" stroke=\"") + kCutOutline + "\" stroke-width=\"" +
                (odd ? "1.5" : "2") + "\"" + (odd ? " stroke-dasharray=\"4,2\"" : "")};
}

void DrawCut(Svg& svg, const DiskMap& map, const Layout& layout, const PlannedCut& cut,
             std::size_t index) {
    const Outline outline = OutlineOf(cut, index);
    const double inset = outline.inset;
    const std::string rest =
        " " + outline.attributes + "><title>" + Xml(CutTooltip(cut)) + "</title></rect>";
    int piece = 0;
    for (const Segment& segment : Segments(diskset::RunPlaces(cut.file))) {
        if (segment.track >= static_cast<int>(map.tracks.size())) {
            break;
        }
        const double x = layout.CellX(map, segment.firstR);
        const double width = (segment.lastR - segment.firstR + 1) * kCellWidth;
        std::string element = "<rect class=\"" + outline.cls + "\" id=\"cut-" + Xml(cut.file.name) +
                              "-" + std::to_string(piece++) + "\" ";
        element += Rect(x + inset, layout.CellY(segment.track) + inset, width - 2 * inset,
                        kCellHeight - 2 * inset);
        element += rest;
        svg.Line(element);
    }
    const d88::RunReport& run = cut.run;
    const bool stopDrawn = run.stop.track < static_cast<int>(map.tracks.size()) &&
                           run.stop.r >= map.lowestR && run.stop.r <= map.highestR;
    if (cut.outcome != PlannedCut::Outcome::kWhole && stopDrawn) {
        const int x = static_cast<int>(layout.CellX(map, run.stop.r)) + 1;
        const int y = static_cast<int>(layout.CellY(run.stop.track)) + 1;
        svg.Line("<path class=\"stop\" id=\"stop-" + Xml(cut.file.name) + "\" d=\"M" +
                 std::to_string(x) + "," + std::to_string(y) +
                 " h7 l-7,7 z\" fill=\"#000000\"><title>" +
                 Xml(cut.file.name + " stops here: " + OutcomeText(cut)) + "</title></path>");
    }
}

void DrawIdSector(Svg& svg, const DiskMap& map, const Layout& layout) {
    svg.Line("<rect class=\"id-sector\" id=\"id-sector\" " +
             Rect(layout.CellX(map, diskset::kIdentificationSector.r) + 1.5,
                  layout.CellY(diskset::kIdentificationSector.track) + 1.5, kCellWidth - 3,
                  kCellHeight - 3) +
             " fill=\"none\" stroke=\"" + kIdOutline +
             "\" stroke-width=\"3\"><title>the identification sector: track 1, sector C 0 H 1 R 1 "
             "N 1, whose byte 16 tells the disks apart</title></rect>");
}

// What the row of `track` holds of note, and its R values outside the columns.
std::string RowNote(const DiskMap& map, const MappedTrack& track) {
    std::string note = track.present ? "" : "absent track";
    if (track.capped) {
        note = "first " + std::to_string(track.records.size()) + " records drawn";
    }
    if (track.kind == TrackReport::Kind::kListedAt) {
        note = ListedAtText(track.listedAt, map.index);
    }
    if (track.kind == TrackReport::Kind::kNotRead) {
        note = "not read (the bound on records)";
    }
    const Cell other = CellsOf(track, map).other;
    if (!other.records.empty()) {
        note += (note.empty() ? "other: " : ", other: ") + RsText(other, kMaxOtherRunsLabelled);
    }
    return note;
}

// The name of `cut` beside a row it crosses: "DRIVER: not written" on every row of a file that
// is not written, "DATA: broken off" on the row where a file breaks off.
std::string CutLabel(const PlannedCut& cut, int track) {
    switch (cut.outcome) {
        case PlannedCut::Outcome::kNotWritten:
            return cut.file.name + ": not written";
        case PlannedCut::Outcome::kBrokenOff:
            return cut.file.name + (track == cut.run.stop.track ? ": broken off" : "");
        case PlannedCut::Outcome::kWhole:
            break;
    }
    return cut.file.name;
}

// Beside each row: what the row holds of note, its R values outside the columns, and the names
// of the cuts that cross it.
void DrawRightLabels(Svg& svg, const DiskMap& map, const Layout& layout) {
    std::vector<std::string> labels(map.tracks.size());
    for (const MappedTrack& track : map.tracks) {
        labels[static_cast<std::size_t>(track.track)] = RowNote(map, track);
    }
    const auto add = [&labels](int track, const std::string& text) {
        if (track < static_cast<int>(labels.size())) {
            std::string& label = labels[static_cast<std::size_t>(track)];
            label += (label.empty() ? "" : ", ") + text;
        }
    };
    add(diskset::kIdentificationSector.track, "identification sector");
    for (const PlannedCut& cut : map.cuts) {
        for (const Segment& segment : Segments(diskset::RunPlaces(cut.file))) {
            add(segment.track, CutLabel(cut, segment.track));
        }
    }
    for (std::size_t track = 0; track < labels.size(); ++track) {
        if (!labels[track].empty()) {
            svg.Text(layout.rightLabelLeft,
                     static_cast<int>(layout.CellY(static_cast<int>(track))) + kCellHeight - 3,
                     "label", labels[track]);
        }
    }
}

}  // namespace

std::string DrawDiskMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker,
                        int image) {
    const DiskMap map = GatherMap(reader, report, walker, image);
    const std::vector<std::string> info = InfoLines(map);
    const Layout layout = LayOut(map, info.size());
    Svg svg;
    svg.Line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    svg.Line(R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width=")" +
             std::to_string(layout.width) + "\" height=\"" + std::to_string(layout.height) +
             "\" viewBox=\"0 0 " + std::to_string(layout.width) + " " +
             std::to_string(layout.height) +
             R"(" font-family="DejaVu Sans Mono, monospace" font-size="9">)");
    svg.Line("<title>" +
             Xml(map.file->path + ": image " + std::to_string(image) + ", media " +
                 MediaText(map.image->mediaType) + ", name \"" + map.name + "\"") +
             "</title>");
    svg.Line(R"(<rect x="0" y="0" width="100%" height="100%" fill="#FFFFFF"/>)");
    svg.Line(std::string("<defs><pattern id=\"") + kHatchId +
             R"(" patternUnits="userSpaceOnUse" width="6" height="6">)" +
             R"(<path d="M0,6 L6,0" stroke="#000000" stroke-width="1" stroke-opacity="0.6"/>)" +
             "</pattern></defs>");
    DrawHeading(svg, map, info);
    DrawLegend(svg, kMargin + 24 + static_cast<int>(info.size()) * kLineHeight + 8);
    DrawColumnHeads(svg, map, layout);
    std::int64_t describedLeft = map.recordBudget;
    // Every cell gets a thin grey edge, which shows the white cells of missing sectors.
    svg.Line(std::string("<g stroke=\"") + kMissingStroke + "\" stroke-width=\"0.5\">");
    for (const MappedTrack& track : map.tracks) {
        DrawRow(svg, map, layout, track, describedLeft);
    }
    svg.Line("</g>");
    DrawIdSector(svg, map, layout);
    for (std::size_t i = 0; i < map.cuts.size(); ++i) {
        DrawCut(svg, map, layout, map.cuts[i], i);
    }
    DrawRightLabels(svg, map, layout);
    svg.Line("</svg>");
    return std::move(svg.Document());
}

int RunMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int askedImage,
           const std::string& svgPath, std::ostream& out, std::ostream& err) {
    const std::string path = common::DisplayPath(report.path);
    if (report.images.empty()) {
        err << "d88info: " << path << ": holds no image to draw\n";
        return kCannotRead;
    }
    const int image = askedImage >= 0 ? askedImage : std::max(report.d88cut.image, 0);
    const std::string document = DrawDiskMap(reader, report, walker, image);
    if (reader.Error()) {
        return kCannotRead;  // the caller says why; what was read may be wrong
    }
    std::size_t given = 0;
    const auto source = [&](std::uint8_t* chunk, std::size_t room, std::size_t& size,
                            std::string& /*reason*/) {
        size = std::min(room, document.size() - given);
        std::copy_n(document.data() + given, size, chunk);
        given += size;
        return true;
    };
    return WriteOutput(svgPath, report.path, source,
                       "the map of image " + std::to_string(image) + " of " + path, out,
                       err) != nullptr
               ? kDescribed
               : kCannotRead;
}

}  // namespace d88info
