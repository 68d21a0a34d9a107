// d88info's two ways of writing a report: a listing for people, a JSON document for scripts.
// Both are written as they are produced: the tracks are walked as their lines are written.
#pragma once

#include <ostream>

#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

namespace d88info {

// Whose tracks are listed: the index of one image, or every image, or none. Without a listing
// of its tracks, an image's tracks are still walked, for the records with an error status.
constexpr int kAllImages = -1;
constexpr int kNoImage = -2;

// The file line, the table of images, the notes on what is wrong, the image d88cut would take,
// and for each image whose tracks are listed, a table of its tracks. False when it stopped
// early: a read failed (the reader's Error() says why) or `out` failed.
bool PrintListing(const FileReport& report, TrackWalker& walker, int tracksOf, std::ostream& out);

// The same facts as one JSON document (UTF-8); false as for PrintListing.
bool PrintJson(const FileReport& report, TrackWalker& walker, int tracksOf, std::ostream& out);

}  // namespace d88info
