// d88info's two ways of writing a report: a listing for people, a JSON document for scripts.
#pragma once

#include <ostream>

#include "tool/d88info/report.h"

namespace d88info {

// The file line, the table of images, the notes on what is wrong, the image d88cut would take,
// and for each image whose tracks were listed, a table of its tracks.
void PrintListing(const FileReport& report, std::ostream& out);

// The same facts as one JSON document (UTF-8).
void PrintJson(const FileReport& report, std::ostream& out);

}  // namespace d88info
