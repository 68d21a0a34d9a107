// Walking the tracks of a D88 file for d88info, within a bound on work and output that holds
// whatever the file's records say. The reader walks each track (d88::D88Image::Walk); this keeps
// d88info's own bound on how many records a run lists, and refers a track whose walk starts at
// records listed before to them instead of listing them again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "d88/d88_image.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_report.h"

namespace d88info {

// Walks the tracks of the images of one run, and keeps where each record it listed lies: a track
// whose first record an earlier walk of the run listed (as its first record or a later one) is
// not listed again, but refers to that walk.
class TrackWalker {
  public:
    TrackWalker(d88::D88Image& reader, std::int64_t fileSize);

    // Selects `image` and walks its present tracks in table order, calling visit() with each
    // track's report. Stops early, returning false, when visit() returns false or a read fails
    // (the reader's Error() then says why).
    bool WalkImage(const ImageReport& image, const std::function<bool(const TrackReport&)>& visit);

    // The most record headers a run lists, for a file of `fileSize` bytes.
    static std::int64_t RecordBudget(std::int64_t fileSize);
    std::int64_t Budget() const { return budget_; }

  private:
    // A walk that listed records: its image and track, and how many records it listed.
    struct ListedWalk {
        int image = 0;
        int track = 0;
        int length = 0;
    };
    // A record that a walk listed: the walk (its index in walks_) and the record's index in it.
    struct ListedRecord {
        std::uint32_t walk = 0;
        std::int32_t index = 0;
    };

    TrackReport WalkTrack(const ImageReport& image, int track);
    RecordPlace Refer(const ListedRecord& earlier, int track);
    void Keep(const TrackReport& report, const d88::TrackWalk& walk, int image);

    d88::D88Image& reader_;
    std::int64_t fileSize_;
    std::int64_t budget_;
    std::int64_t budgetLeft_;
    std::vector<ListedWalk> walks_;
    // Every record listed so far, by where its header lies in the file. An ordered map: the
    // file chooses these positions, and no choice of them makes a look-up slow.
    std::map<std::int64_t, ListedRecord> listedAt_;
    // Where each present track of the image being walked starts in the file, with its number,
    // in file order.
    std::vector<std::pair<std::int64_t, int>> trackStarts_;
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

  private:
    std::vector<TrackReport> tracks_;
};

}  // namespace d88info
