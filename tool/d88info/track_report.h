// One track of an image as d88info reports it: the records its walk listed, or where they were
// listed before, and what is wrong with them, judged and worded here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d88/d88_format.h"
#include "tool/d88info/texts.h"

namespace d88info {

// Where the records of a track were listed before: the image and track whose walk listed them,
// the index in that walk of the first one (0 for its first record), and how many of them from
// there on are this track's, or -1 when this track's walk runs on past the last record listed
// there.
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
    bool cutShort = false;       // the walk stopped at the run's bound on records, short of its end
    bool endsAtFileEnd = false;  // the walk stopped because no further header can be read
    std::int64_t recordsEnd = 0;   // where the data of the last record listed ends in the file
    bool dataPastFileEnd = false;  // the file ends before that
    std::vector<Note> notes;       // what is wrong with the track (records' headers aside)
    // The records whose headers cannot be those of a real sector (see JudgeRecords), by their
    // indexes in `records`, ascending; and the notes on them.
    std::vector<int> damaged;
    std::vector<std::string> damageNotes;
    // The index of the damaged record whose data length led the walk past the end of its track;
    // -1 when none did. The records after it are none that the disk holds: the walk reads them
    // where that length led it, and nothing is noted of them.
    int strayAfter = -1;
};

// Where a track's records lie, for judging them: where the track starts in the file, where its
// image and the file end, and where each present track of the image starts, with its number, in
// file order.
struct TrackSurroundings {
    std::int64_t start = 0;
    std::int64_t imageEnd = 0;
    std::int64_t fileSize = 0;
    const std::vector<std::pair<std::int64_t, int>>* trackStarts = nullptr;
};

// Sets what follows from the records of a walked track (`report.records`, `cutShort` and
// `endsAtFileEnd` set): where they end, which headers look damaged, and the notes. A header
// cannot be that of a real sector when its N is above the largest real one, when its data
// length is more than N says and takes the walk past the end of its track (over the start of
// another track, or past the end of the image or file), or when its sector count is 0 in the
// middle of a walk whose first record gives another.
void JudgeRecords(TrackReport& report, const TrackSurroundings& around);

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

// Where the records of a track that starts at records listed before are to be found, for a track
// of image `image`: "the same records as track 0", "the 27th to 52nd records of track 0", or "the
// records of image 1's track 3 from the 6th on, and on past the last one listed there".
std::string ListedAtText(const RecordPlace& place, int image);

}  // namespace d88info
