// d88info --map, what the picture of one image of a D88 file shows: a row per track and a cell
// per sector number of the disk's regular tracks (and one for a row's other sector numbers), the
// state of each cell by what the dump recorded of its sectors, d88cut's cuts over them, and the
// words beside them. Gathered and worded here; map_svg.h draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tool/d88info/cut_plan.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

namespace d88info {

// A hostile file can make a track claim 65,535 records. The map draws at most this many of those
// the walk lists of a track (far more than any disk format puts on one) and says so when it
// leaves some out. R is one byte, so there are at most 256 columns and the one of the other R: at
// most 164 x 257 cells, whatever the file holds.
constexpr std::size_t kMaxRecordsDrawn = 1024;
// A cell's tooltip describes at most this many of the records that share its R.
constexpr std::size_t kMaxRecordsInTooltip = 3;
// The label beside a row names at most this many runs of the R values outside the columns.
constexpr std::size_t kMaxOtherRunsLabelled = 4;

// What a cell shows. When the records of one R are in several states, the cell takes the first
// of them in this order (the most telling).
enum class State { kMissing, kDamaged, kError, kLength, kForeign, kDuplicate, kDeleted, kGood };
constexpr int kStateCount = 8;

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

    bool IsBand() const { return kind != TrackReport::Kind::kListed; }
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

    // The state the cell is drawn in: the first of State's order that its records are in.
    State Primary() const;
};

// The cells of a row: one per column, and the one of the records of the other R.
struct RowCells {
    std::vector<Cell> columns;
    Cell other;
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
    std::vector<int> notRead;  // the tracks that the bound left unread

    int ColumnCount() const { return highestR - lowestR + 1; }
    bool IsOutsideColumns(int r) const { return r < lowestR || r > highestR; }
};

// The map of image `image` of the file of `report`, which `reader` has open; its rows are the
// reports of the image's walk with `walker` (a read error is the caller's to report).
DiskMap MapImage(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int image);

RowCells CellsOf(const MappedTrack& track, const DiskMap& map);

// A run of the cells of one cut on one row.
struct CutSegment {
    int track;
    int firstR;
    int lastR;
};
std::vector<CutSegment> CutSegments(const PlannedCut& cut);

// ---- The words of the picture

// What a state means, for the legend.
std::string StateLegend(State state);

// "track 10 (C 5 H 0)".
std::string TrackName(int track);

// The R values of `cell`'s records, as runs: "R 0, 27 to 30 and 255". At most `most` runs are
// named (0 for all of them); the text says how many more there are.
std::string RsText(const Cell& cell, std::size_t most);

// The tooltip of the cell of `r` on the row of `track`, and that of the row's cell of other R.
std::string CellTooltip(const MappedTrack& track, int r, const Cell& cell);
std::string OtherTooltip(const MappedTrack& track, const Cell& other);

// Why a band's records are not drawn on it: where they were listed, or the bound.
std::string BandText(const DiskMap& map, const MappedTrack& track);

// The heading ("FILE: image 0 (not written: DRIVER; broken off: DATA)") and the lines under it.
std::string Heading(const DiskMap& map);
std::vector<std::string> InfoLines(const DiskMap& map);

// What a cut's outline and its stop mark say.
std::string CutTooltip(const PlannedCut& cut);
std::string CutStopText(const PlannedCut& cut);

// The label beside each row, by track: what the row holds of note, its R values outside the
// columns, and the names of the cuts that cross it.
std::vector<std::string> RowLabels(const DiskMap& map);

}  // namespace d88info
