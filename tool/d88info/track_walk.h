// Walking the tracks of a D88 file for d88info, within a bound on work and output that holds
// whatever the file's records say.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "d88/d88_image.h"
#include "tool/d88info/report.h"

namespace d88info {

// Where the records of a track were listed before: the image and track whose walk listed them,
// the place in that walk of the first one (0 for its first record), and how many of them
// from there on are this track's, or -1 when this track's walk runs on past the last record
// listed there.
struct RecordPlace {
    int image = 0;
    int track = 0;
    int record = 0;
    int count = 0;
};

struct TrackReport {
    enum class Kind {
        kListed,    // walked here: `records` holds them
        kListedAt,  // starts at a record that an earlier walk listed: see `listedAt`
        kNotRead,   // not walked: the run's bound on records was spent
    };
    int track = 0;
    std::int32_t offset = 0;  // table entry, from the start of the image
    Kind kind = Kind::kListed;
    std::vector<d88::RecordInfo> records;
    RecordPlace listedAt;
    bool cutShort =
        false;  // the walk stopped at the run's bound on records, maybe short of its end
    std::int64_t recordsEnd = 0;     // where the data of the last record listed ends in the file
    bool dataPastFileEnd = false;    // the file ends before that
    std::vector<std::string> notes;  // what is wrong with the track (records' headers aside)
    // The records whose headers cannot be those of a real sector (see NoteDamage), by their
    // places in `records`, ascending; and the notes on them.
    std::vector<int> damaged;
    std::vector<std::string> damageNotes;
    // The place of the damaged record whose data length led the walk past the end of its track;
    // -1 when none did. The records after it are none that the disk holds: the walk reads them
    // where that length led it, and nothing is noted of them.
    int strayAfter = -1;
};

// Whether the header of record `i` of the track looks damaged.
bool LooksDamaged(const TrackReport& report, std::size_t i);

// The records of the track recorded with an error status, up to where the walk strays: those
// whose headers do not look damaged, which would say nothing of a status.
std::vector<d88::RecordInfo> ErrorStatusRecords(const TrackReport& report);

// Whether the track is regular, to be listed in a line: one C, H and N, R rising by one from
// record to record, each record's sector count the number of records, each data length what N
// says, one density, no deleted-data mark or error status, nothing damaged, and all of it in the
// file and read.
bool IsRegular(const TrackReport& report);

// Walks the tracks of the images of one run, records as ListSectorIds walks them, and keeps
// each walk's records for reference: a track whose first record an earlier walk of the run
// listed (the same start, or a start inside its records) is not walked again but refers to it.
// From a given record on, every walk goes through the same records, so the two differ only in
// where they stop, which the counts of the records listed tell.
class TrackWalker {
  public:
    TrackWalker(d88::D88Image& reader, std::int64_t fileSize);

    // Selects `image` and walks its present tracks in table order, calling visit() with each
    // track's report. Stops early, returning false, when visit() returns false or a read fails
    // (the reader's Error() then says why).
    bool WalkImage(const ImageReport& image, const std::function<bool(const TrackReport&)>& visit);

    // The most record headers a run reads in its walks, for a file of `fileSize` bytes.
    static std::int64_t RecordBudget(std::int64_t fileSize);
    std::int64_t Budget() const { return budget_; }

    // What the bound is, for the notes on a track that was not read or whose walk it cut short.
    std::string BoundText() const;

    // The note on `tracks` (ascending), which the bound left unread: "tracks 5 to 9: not read:
    // ...".
    std::string NotReadText(const std::vector<int>& tracks) const;

  private:
    // One walk that listed records, and what a walk starting at one of them would list.
    struct Walk {
        int image = 0;
        int track = 0;
        int length = 0;
        bool endsAtFileEnd = false;  // it stopped because no further record header can be read
        // A walk from record k stops after record i >= k when i - k + 1 is the count that
        // record i gives: when count(i) - i equals 1 - k. Each record's count(i) - i, with i,
        // sorted so that the first such i is one search away.
        std::vector<std::pair<std::int32_t, std::int32_t>> stops;
    };

    TrackReport WalkTrack(const ImageReport& image, int track);
    RecordPlace Refer(std::size_t walk, int record) const;
    void Keep(const ImageReport& image, const TrackReport& report, std::int64_t start);
    void NoteRecords(TrackReport& report, std::int64_t imageEnd) const;
    void NoteDamage(TrackReport& report, std::int64_t start, std::int64_t imageEnd) const;
    // The tracks of the image being walked that start after `from` and before `to` in the file,
    // ascending.
    std::vector<int> TracksStartingIn(std::int64_t from, std::int64_t to) const;

    d88::D88Image& reader_;
    std::int64_t fileSize_;
    std::int64_t budget_;
    std::int64_t budgetLeft_;
    std::vector<d88::RecordInfo> room_;  // one walk's records, as the reader lists them
    std::vector<Walk> walks_;
    // Where each present track of the image being walked starts in the file, and its index,
    // in file order.
    std::vector<std::pair<std::int64_t, int>> trackStarts_;
    // Where each record listed so far starts in the file: which walk listed it first, at which
    // place.
    std::unordered_map<std::int64_t, std::pair<std::size_t, int>> listed_;
};

// One image walked whole, its reports kept, for the modes that look at its tracks again.
class ImageWalk {
  public:
    // Walks image `image` with `walker`; false when a read fails (the reader's Error() says why).
    bool Walk(TrackWalker& walker, const ImageReport& image);

    // The reports of the image's present tracks, in table order.
    const std::vector<TrackReport>& Tracks() const { return tracks_; }

    // The report of `track`; null for a track that is absent.
    const TrackReport* Track(int track) const;

    // The records that a sector search on `track` goes through, as the walk listed them (for a
    // track that starts at records listed before, those records), up to where a search ends.
    std::vector<d88::RecordInfo> SearchedRecords(int track) const;

  private:
    int image_ = 0;
    std::vector<TrackReport> tracks_;
};

// "sector C 70 H 0 R 3 N 1 was recorded with status 0xB0 (data CRC error)", for a record whose
// status is an error status.
std::string ErrorStatusNote(const d88::RecordInfo& record);

// Where the records of a track that starts at records listed before are to be found, for a track
// of image `image`: "the same records as track 0", "the 27th to 52nd records of track 0", or "the
// records of image 1's track 3 from the 6th on, and on past the last one listed there".
std::string ListedAtText(const RecordPlace& place, int image);

}  // namespace d88info
