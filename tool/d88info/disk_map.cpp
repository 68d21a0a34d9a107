#include "tool/d88info/disk_map.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/common/same_file.h"
#include "tool/d88cut/identification.h"
#include "tool/d88info/cut_plan.h"
#include "tool/d88info/d88info.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

namespace d88info {
namespace {

// A hostile file can make a track claim 65,535 records. The map draws at most this many of a
// track (far more than any disk format puts on one) and says so when it leaves some out. R is
// one byte, so there are at most 256 columns: at most 164 x 256 cells, whatever the file holds.
constexpr int kMaxRecordsDrawn = 1024;
// A cell's tooltip describes at most this many of the records that share its R.
constexpr std::size_t kMaxRecordsInTooltip = 3;

// Geometry, in pixels.
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 12;
constexpr int kMargin = 16;
constexpr int kRowLabelWidth = 118;
constexpr int kRightLabelWidth = 420;
constexpr int kLineHeight = 16;
constexpr int kLegendItemWidth = 330;
constexpr int kLegendColumns = 3;
constexpr int kLegendRowHeight = 18;

// What a cell shows. When the records of one R are in several states, the cell takes the first
// of them in this order (the most telling); its class names every one.
enum class State { kMissing, kError, kLength, kDuplicate, kDeleted, kGood };

struct StateStyle {
    const char* fill;  // Okabe-Ito colours, which stay apart for colour-blind eyes
    const char* mark;  // drawn in the cell too, so that no state rests on colour alone
    const char* legend;
};

constexpr StateStyle kStyles[] = {
    {"#FFFFFF", "", "missing: no sector of that R, or the track is absent"},
    {"#D55E00", "!", "recorded with an error status"},
    {"#E69F00", "<", "short (<) or long (>) for its size code"},
    {"#F0E442", "2", "the same ID twice in the track"},
    {"#CC79A7", "d", "deleted-data mark"},
    {"#56B4E9", "", "present and well-formed"},
};

const StateStyle& StyleOf(State state) {
    return kStyles[static_cast<int>(state)];
}

constexpr const char* kMissingStroke = "#999999";
constexpr const char* kIdOutline = "#009E73";
constexpr const char* kCutOutline = "#000000";

struct MappedRecord {
    d88::RecordInfo record;
    int bytesInFile = 0;  // of its data bytes; fewer than its length when the file ends inside
    bool duplicate = false;
};

struct MappedTrack {
    int track = 0;
    bool present = false;
    bool capped = false;  // more records than the map draws
    std::vector<MappedRecord> records;
    // A track that starts at a record that a row above draws: the same records from there on,
    // drawn once, up there (the track and the record's place in it); -1 when it has its own.
    int sameAsTrack = -1;
    int sameAsRecord = 0;
    bool notRead = false;  // left out: the records of the map's bound were all drawn
};

// What the records of one R on one track amount to.
struct Cell {
    std::vector<const MappedRecord*> records;
    bool error = false;
    bool shortData = false;
    bool longData = false;
    bool duplicate = false;
    bool deleted = false;

    State Primary() const {
        if (records.empty()) {
            return State::kMissing;
        }
        if (error) {
            return State::kError;
        }
        if (shortData || longData) {
            return State::kLength;
        }
        if (duplicate) {
            return State::kDuplicate;
        }
        return deleted ? State::kDeleted : State::kGood;
    }
};

// Everything the picture shows, gathered before it is drawn.
struct DiskMap {
    std::string path;
    int image = 0;
    int mediaType = 0;
    std::string name;
    int tracksPresent = 0;
    int disk = 0;  // by the signature
    ImageChoice choice;
    bool cutsDrawn = false;
    std::vector<PlannedCut> cuts;
    std::vector<MappedTrack> tracks;  // the rows: tracks 0 to tracks.size() - 1
    int lowestR = 0;
    int highestR = 0;
    int cappedTracks = 0;
    int firstCappedTrack = -1;
    // Records the map draws at most, in all of its rows; cells that carry a tooltip likewise.
    std::int64_t recordBudget = 0;
    int tracksNotRead = 0;
};

// Where each drawn record starts in the file: the row and the place in it.
using DrawnRecords = std::unordered_map<std::int64_t, std::pair<int, int>>;

// ---- Gathering

std::uint32_t IdKey(const d88::RecordInfo& record) {
    return (std::uint32_t{record.c} << 24) | (std::uint32_t{record.h} << 16) |
           (std::uint32_t{record.r} << 8) | record.n;
}

// `room` holds kMaxRecordsDrawn + 1 records; `budget` is how many records the map may still
// draw, and goes down by those this row draws.
MappedTrack MapTrack(d88::D88Image& reader, int track, std::int64_t imageOffset,
                     std::int64_t fileSize, std::vector<d88::RecordInfo>& room,
                     DrawnRecords& drawnAt, std::int64_t& budget) {
    MappedTrack mapped;
    mapped.track = track;
    mapped.present = reader.HasTrack(track);
    if (!mapped.present) {
        return mapped;
    }
    // The records lie one after another from the track's start, each a header and its data. A
    // walk from a record drawn before goes through the same records again: it is drawn once.
    std::int64_t position = imageOffset + reader.TrackOffset(track);
    const auto before = drawnAt.find(position);
    if (before != drawnAt.end()) {
        mapped.sameAsTrack = before->second.first;
        mapped.sameAsRecord = before->second.second;
        return mapped;
    }
    if (budget <= 0) {
        mapped.notRead = true;
        return mapped;
    }
    const int most = static_cast<int>(std::min<std::int64_t>(kMaxRecordsDrawn, budget));
    const int count = reader.ListRecords(track, room.data(), most + 1);
    mapped.capped = count > most;
    const int drawn = std::min(count, most);
    budget -= drawn;
    std::map<std::uint32_t, int> idCounts;
    for (int i = 0; i < drawn; ++i) {
        MappedRecord record;
        record.record = room[static_cast<std::size_t>(i)];
        drawnAt.emplace(position, std::make_pair(track, i));
        position += static_cast<std::int64_t>(d88::kRecordHeaderSize);
        const std::int64_t inFile =
            std::clamp<std::int64_t>(fileSize - position, 0, record.record.dataLength);
        record.bytesInFile = static_cast<int>(inFile);
        position += record.record.dataLength;
        ++idCounts[IdKey(record.record)];
        mapped.records.push_back(record);
    }
    for (MappedRecord& record : mapped.records) {
        record.duplicate = idCounts[IdKey(record.record)] > 1;
    }
    return mapped;
}

void WidenRange(DiskMap& map, int r) {
    map.lowestR = std::min(map.lowestR, r);
    map.highestR = std::max(map.highestR, r);
}

// The rows run from track 0 to the last present track, or further to the last track that the
// identification sector or a cut needs; the columns from the lowest R to the highest among the
// records and those sectors.
void MapTracks(d88::D88Image& reader, DiskMap& map, std::int64_t fileSize) {
    int lastTrack = d88cut::kIdTrack;
    map.lowestR = map.highestR = d88cut::kIdSector;
    if (map.cutsDrawn) {
        for (const PlannedCut& cut : map.cuts) {
            for (const d88::SectorAddress& place : RunPlaces(cut.file)) {
                lastTrack = std::max(lastTrack, place.track);
                WidenRange(map, place.r);
            }
        }
    }
    reader.SelectImage(map.image);
    for (int track = 0; track < d88::kTrackCount; ++track) {
        if (reader.HasTrack(track)) {
            lastTrack = std::max(lastTrack, track);
            ++map.tracksPresent;
        }
    }
    lastTrack = std::min(lastTrack, d88::kTrackCount - 1);
    std::vector<d88::RecordInfo> room(kMaxRecordsDrawn + 1);
    const std::int64_t imageOffset = reader.ImageOffset(map.image);
    // The listing's bound on the records of a run bounds the map's too, and with it the size
    // of the picture: no record is drawn twice, at most that many are drawn, and at most that
    // many cells carry a tooltip (the rest are drawn without; at most 164 x 256 cells in all).
    map.recordBudget = TrackWalker::RecordBudget(fileSize);
    std::int64_t budget = map.recordBudget;
    DrawnRecords drawnAt;
    for (int track = 0; track <= lastTrack; ++track) {
        map.tracks.push_back(MapTrack(reader, track, imageOffset, fileSize, room, drawnAt, budget));
        const MappedTrack& mapped = map.tracks.back();
        map.tracksNotRead += mapped.notRead ? 1 : 0;
        for (const MappedRecord& record : mapped.records) {
            WidenRange(map, record.record.r);
        }
        if (mapped.capped && map.cappedTracks++ == 0) {
            map.firstCappedTrack = track;
        }
    }
}

DiskMap GatherMap(d88::D88Image& reader, const std::string& path, std::int64_t fileSize,
                  int image) {
    DiskMap map;
    map.path = path;
    map.image = image;
    map.choice = ChooseImage(reader, -1);
    map.disk = DiskBySignature(reader, image);
    // Where d88cut cuts means nothing on disks 2 and 3.
    map.cutsDrawn = map.disk != 2 && map.disk != 3;
    if (map.cutsDrawn) {
        map.cuts = PlanCuts(reader, image);
    }
    reader.SelectImage(image);
    map.mediaType = reader.MediaType();
    map.name = DisplayName(reader.DiskName().data());
    MapTracks(reader, map, fileSize);
    return map;
}

std::vector<Cell> CellsOf(const MappedTrack& track, const DiskMap& map) {
    std::vector<Cell> cells(static_cast<std::size_t>(map.highestR - map.lowestR + 1));
    for (const MappedRecord& mapped : track.records) {
        Cell& cell = cells[static_cast<std::size_t>(mapped.record.r - map.lowestR)];
        const d88::RecordInfo& record = mapped.record;
        const std::int64_t nominal = d88::SectorBytes(record.n);
        cell.records.push_back(&mapped);
        cell.error = cell.error || d88::IsErrorStatus(record.status);
        const bool shortData = mapped.bytesInFile < nominal;
        cell.shortData = cell.shortData || shortData;
        cell.longData = cell.longData || (!shortData && record.dataLength > nominal);
        cell.duplicate = cell.duplicate || mapped.duplicate;
        cell.deleted = cell.deleted || record.deleted != d88::kDataMarkNormal;
    }
    return cells;
}

// ---- Text

// Text for the document: valid UTF-8, with the five characters that XML reserves escaped.
std::string Xml(std::string_view bytes) {
    std::string text;
    for (const char ch : d88cut::DisplayPath(bytes)) {
        switch (ch) {
            case '&':
                text += "&amp;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&apos;";
                break;
            default:
                text += ch;
        }
    }
    return text;
}

std::string TrackName(int track) {
    return "track " + std::to_string(track) + " (C " + std::to_string(track / 2) + " H " +
           std::to_string(track % 2) + ")";
}

std::string DescribeRecord(const MappedRecord& mapped) {
    const d88::RecordInfo& record = mapped.record;
    std::string text = d88cut::SectorId(record.c, record.h, record.r, record.n) + ", " +
                       std::to_string(record.dataLength) + " bytes";
    if (!DataLengthMatchesSizeCode(record)) {
        text += record.n <= 8 ? " (N " + std::to_string(record.n) + " means " +
                                    std::to_string(d88::SectorBytes(record.n)) + ")"
                              : " (N " + std::to_string(record.n) + " is no sector size)";
    }
    if (mapped.bytesInFile < record.dataLength) {
        text += ", only " + std::to_string(mapped.bytesInFile) + " of them in the file";
    }
    text += ", " + StatusText(record.status);
    const char* density = d88::DensityName(record.density);
    text += density != nullptr ? std::string(", ") + density + " density"
                               : ", density " + d88cut::HexByte(record.density);
    if (record.deleted != d88::kDataMarkNormal) {
        text += ", deleted-data mark " + d88cut::HexByte(record.deleted);
    }
    if (mapped.duplicate) {
        text += ", its ID stored more than once in the track";
    }
    return text;
}

std::string CellTooltip(const MappedTrack& track, int r, const Cell& cell) {
    std::string text = TrackName(track.track) + ", R " + std::to_string(r) + ": ";
    if (!track.present) {
        return text + "the track is absent";
    }
    if (cell.records.empty()) {
        return text + "no such sector";
    }
    for (std::size_t i = 0; i < cell.records.size() && i < kMaxRecordsInTooltip; ++i) {
        text += (i == 0 ? "" : "; ") + DescribeRecord(*cell.records[i]);
    }
    if (cell.records.size() > kMaxRecordsInTooltip) {
        const std::size_t more = cell.records.size() - kMaxRecordsInTooltip;
        text += "; and " + std::to_string(more) + (more == 1 ? " more record" : " more records") +
                " of R " + std::to_string(r);
    }
    return text;
}

// The cell's class: "cell", then every state its records are in.
std::string CellClass(const MappedTrack& track, const Cell& cell) {
    std::string text = "cell";
    if (cell.records.empty()) {
        return text + (track.present ? " missing" : " missing absent");
    }
    text += cell.error ? " error" : "";
    text += cell.shortData ? " short" : "";
    text += cell.longData ? " long" : "";
    text += cell.duplicate ? " duplicate" : "";
    text += cell.deleted ? " deleted" : "";
    return text + (cell.Primary() == State::kGood ? " good" : "");
}

std::string SignatureText(int disk) {
    return disk != 0 ? "its signature says disk " + std::to_string(disk)
                     : "its signature is no disk's of the set";
}

std::string D88cutText(const DiskMap& map) {
    const ImageChoice& choice = map.choice;
    if (choice.d88cutImage == map.image) {
        return "d88cut takes it as disk " + std::to_string(choice.d88cutDisk);
    }
    if (choice.d88cutImage < 0) {
        return "d88cut recognises no image of the file";
    }
    const std::string stop = "image " + std::to_string(choice.d88cutImage) + " (disk " +
                             std::to_string(choice.d88cutDisk) + ")";
    if (choice.d88cutImage < map.image) {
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

// ---- Drawing

class Svg {
  public:
    void Line(const std::string& text) { document_ += text + '\n'; }

    void Text(int x, int y, const std::string& cls, const std::string& text,
              const char* anchor = "start", const char* style = "") {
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
    int rightLabelLeft = 0;

    double CellX(const DiskMap& map, int r) const {
        return gridLeft + (r - map.lowestR) * kCellWidth;
    }
    double CellY(int track) const { return gridTop + track * kCellHeight; }
};

// The cells of the rows that are drawn cell by cell.
std::int64_t CellsDrawn(const DiskMap& map) {
    std::int64_t rows = 0;
    for (const MappedTrack& track : map.tracks) {
        rows += track.sameAsTrack < 0 && !track.notRead ? 1 : 0;
    }
    return rows * (map.highestR - map.lowestR + 1);
}

std::vector<std::string> InfoLines(const DiskMap& map) {
    std::vector<std::string> lines = {
        "media " + d88cut::HexByte(map.mediaType) + " " + MediaName(map.mediaType) + ", name \"" +
            map.name + "\", " + std::to_string(map.tracksPresent) + " tracks present",
        SignatureText(map.disk) + "; " + D88cutText(map), CutsText(map),
        "rows: tracks 0 to " + std::to_string(map.tracks.size() - 1) + "; columns: R " +
            std::to_string(map.lowestR) + " to " + std::to_string(map.highestR) +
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
    if (map.tracksNotRead > 0) {
        lines.push_back(std::to_string(map.tracksNotRead) +
                        (map.tracksNotRead == 1 ? " track is" : " tracks are") +
                        " not drawn at all: " + bound);
    }
    return lines;
}

constexpr int kLegendItems = 9;  // the six states, two outlines and the stop mark

Layout LayOut(const DiskMap& map, std::size_t infoLines) {
    Layout layout;
    const int columns = map.highestR - map.lowestR + 1;
    const int rows = static_cast<int>(map.tracks.size());
    const int legendRows = (kLegendItems + kLegendColumns - 1) / kLegendColumns;
    layout.gridLeft = kMargin + kRowLabelWidth;
    layout.gridTop = kMargin + 24 + static_cast<int>(infoLines) * kLineHeight + 8 +
                     legendRows * kLegendRowHeight + 20;
    layout.rightLabelLeft = layout.gridLeft + columns * kCellWidth + 10;
    layout.width = std::max(layout.rightLabelLeft + kRightLabelWidth,
                            2 * kMargin + kLegendColumns * kLegendItemWidth);
    layout.height = layout.gridTop + rows * kCellHeight + kMargin;
    return layout;
}

void DrawHeading(Svg& svg, const DiskMap& map, const std::vector<std::string>& info) {
    svg.Text(kMargin, kMargin + 16, "heading", map.path + ": image " + std::to_string(map.image),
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
            svg.Text(x + kCellWidth / 2, y + kCellHeight - 3, "mark", kStyles[i].mark, "middle");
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
}

// `describedLeft` is how many more cells may carry a tooltip.
void DrawCell(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track, int r,
              const Cell& cell, std::int64_t& describedLeft) {
    const State state = cell.Primary();
    const StateStyle& style = StyleOf(state);
    const double x = layout.CellX(map, r);
    const double y = layout.CellY(track.track);
    svg.Line(
        "<rect class=\"" + CellClass(track, cell) + "\" id=\"t" + std::to_string(track.track) +
        "-r" + std::to_string(r) + "\" " + Rect(x + 0.5, y + 0.5, kCellWidth - 1, kCellHeight - 1) +
        " fill=\"" + style.fill + "\"" +
        (describedLeft-- > 0 ? "><title>" + Xml(CellTooltip(track, r, cell)) + "</title></rect>"
                             : "/>"));
    std::string mark = style.mark;
    if (state == State::kLength && !cell.shortData) {
        mark = ">";
    }
    if (!mark.empty()) {
        svg.Text(static_cast<int>(x) + kCellWidth / 2, static_cast<int>(y) + kCellHeight - 2,
                 "mark", mark, "middle", " stroke=\"none\"");
    }
}

// "the same records as track 140", or "the records of track 140 from its 27th on".
std::string SameRecordsText(const MappedTrack& track) {
    const std::string other = "track " + std::to_string(track.sameAsTrack);
    if (track.sameAsRecord == 0) {
        return "the same records as " + other;
    }
    const int place = track.sameAsRecord + 1;
    const int lastDigit = place % 10;
    const bool teen = place % 100 >= 11 && place % 100 <= 13;
    const char* suffix = teen             ? "th"
                         : lastDigit == 1 ? "st"
                         : lastDigit == 2 ? "nd"
                         : lastDigit == 3 ? "rd"
                                          : "th";
    return "the records of " + other + " from its " + std::to_string(place) + suffix + " on";
}

// A row whose records are not drawn on it: one band across the grid that says why.
void DrawBand(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track,
              const std::string& cssClass, const std::string& why) {
    const double width = (map.highestR - map.lowestR + 1) * kCellWidth - 1;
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
    if (track.sameAsTrack >= 0) {
        DrawBand(svg, map, layout, track, "same-records", SameRecordsText(track));
        return;
    }
    if (track.notRead) {
        DrawBand(svg, map, layout, track, "not-read",
                 "not drawn: the map had drawn the " + std::to_string(map.recordBudget) +
                     " records it draws at most");
        return;
    }
    const std::vector<Cell> cells = CellsOf(track, map);
    for (int r = map.lowestR; r <= map.highestR; ++r) {
        DrawCell(svg, map, layout, track, r, cells[static_cast<std::size_t>(r - map.lowestR)],
                 describedLeft);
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
    const d88cut::Disk1File& file = cut.file;
    return file.name + ": " + std::to_string(file.length) + " bytes from " +
           d88cut::SectorName(file.first) + " on (after " + std::to_string(file.skip) +
           " bytes), " + std::to_string(cut.sectors) + " sectors; d88cut gets: " + OutcomeText(cut);
}

void DrawCut(Svg& svg, const DiskMap& map, const Layout& layout, const PlannedCut& cut,
             std::size_t index) {
    // Neighbouring cuts share a sector, so every other outline is dashed and drawn inset.
    const bool odd = index % 2 == 1;
    const double inset = odd ? 2.0 : 0.5;
    const std::string style = std::string("fill=\"none\" stroke=\"") + kCutOutline +
                              "\" stroke-width=\"" + (odd ? "1.5" : "2") + "\"" +
                              (odd ? " stroke-dasharray=\"4,2\"" : "");
    const std::string rest = " " + style + "><title>" + Xml(CutTooltip(cut)) + "</title></rect>";
    int piece = 0;
    for (const Segment& segment : Segments(RunPlaces(cut.file))) {
        if (segment.track >= static_cast<int>(map.tracks.size())) {
            break;
        }
        const double x = layout.CellX(map, segment.firstR);
        const double width = (segment.lastR - segment.firstR + 1) * kCellWidth;
        std::string element = "<rect class=\"cut\" id=\"cut-" + Xml(cut.file.name) + "-" +
                              std::to_string(piece++) + "\" ";
        element += Rect(x + inset, layout.CellY(segment.track) + inset, width - 2 * inset,
                        kCellHeight - 2 * inset);
        element += rest;
        svg.Line(element);
    }
    const d88::RunReport& run = cut.run;
    const bool stopDrawn = run.stop.track < static_cast<int>(map.tracks.size()) &&
                           run.stop.r >= map.lowestR && run.stop.r <= map.highestR;
    if (run.done < cut.runLength && stopDrawn) {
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
             Rect(layout.CellX(map, d88cut::kIdSector) + 1.5, layout.CellY(d88cut::kIdTrack) + 1.5,
                  kCellWidth - 3, kCellHeight - 3) +
             " fill=\"none\" stroke=\"" + kIdOutline +
             "\" stroke-width=\"3\"><title>the identification sector: track 1, sector C 0 H 1 R 1 "
             "N 1, whose byte 16 tells the disks apart</title></rect>");
}

// Beside each row: what the row holds of note, and the names of the cuts that cross it.
void DrawRightLabels(Svg& svg, const DiskMap& map, const Layout& layout) {
    std::vector<std::string> labels(map.tracks.size());
    for (const MappedTrack& track : map.tracks) {
        std::string& label = labels[static_cast<std::size_t>(track.track)];
        label = track.present ? "" : "absent track";
        if (track.capped) {
            label = "first " + std::to_string(track.records.size()) + " records drawn";
        }
        if (track.sameAsTrack >= 0) {
            label = SameRecordsText(track);
        }
        if (track.notRead) {
            label = "not drawn (the map's bound)";
        }
    }
    const auto add = [&labels](int track, const std::string& text) {
        if (track < static_cast<int>(labels.size())) {
            std::string& label = labels[static_cast<std::size_t>(track)];
            label += (label.empty() ? "" : ", ") + text;
        }
    };
    add(d88cut::kIdTrack, "identification sector");
    if (map.cutsDrawn) {
        for (const PlannedCut& cut : map.cuts) {
            for (const Segment& segment : Segments(RunPlaces(cut.file))) {
                add(segment.track, cut.file.name);
            }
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

std::string DrawDiskMap(d88::D88Image& reader, const std::string& path, std::int64_t fileSize,
                        int image) {
    const DiskMap map = GatherMap(reader, path, fileSize, image);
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
             Xml(path + ": image " + std::to_string(image) + ", media " +
                 d88cut::HexByte(map.mediaType) + " " + MediaName(map.mediaType) + ", name \"" +
                 map.name + "\"") +
             "</title>");
    svg.Line(R"(<rect x="0" y="0" width="100%" height="100%" fill="#FFFFFF"/>)");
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

int RunMap(d88::D88Image& reader, const std::string& path, std::int64_t fileSize, int askedImage,
           const std::string& svgPath, std::ostream& out, std::ostream& err) {
    if (reader.ImageCount() == 0) {
        err << "d88info: " << path << ": holds no image to draw\n";
        return kCannotRead;
    }
    if (d88cut::IsSameFile(svgPath, path)) {
        err << "d88info: " << svgPath << ": not written: that is the input file\n";
        return kCannotRead;
    }
    int image = askedImage;
    if (image < 0) {
        image = std::max(ChooseImage(reader, -1).d88cutImage, 0);
    }
    const std::string document = DrawDiskMap(reader, path, fileSize, image);
    const d88cut::OutputResult written =
        d88cut::WriteOutput(svgPath, reinterpret_cast<const std::uint8_t*>(document.data()),
                            document.size(), d88cut::OutputKinds::kFilesAndStreams);
    if (!written.Written()) {
        err << "d88info: " << svgPath << ": not written: " << written.reason << '\n';
        return kCannotRead;
    }
    // A map that went to standard output is not followed by text there.
    (written.toStandardOutput ? err : out)
        << svgPath << ": the map of image " << image << " of " << path << '\n';
    return kDescribed;
}

}  // namespace d88info
