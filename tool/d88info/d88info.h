// d88info's whole job, from the command line to the exit status.
#pragma once

#include <ostream>

namespace d88info {

// Exit statuses.
constexpr int kDescribed = 0;
constexpr int kCannotRead = 1;  // the file cannot be opened or read, or the output written
constexpr int kUsageError = 2;

// d88info [--tracks] [--json] FILE [IMAGE]: describes the images of the D88 file FILE, with the
// sector IDs of their tracks under --tracks (of image IMAGE only, when given), as a listing or
// as JSON, written to `out` as it is produced; `err` stands for standard error. Returns the exit
// status; a damaged file that could be read is described, with notes on what is wrong, and
// gives kDescribed. When `out` fails, it stops and returns kCannotRead, leaving the message on
// that to the caller, who knows what `out` is.
int RunD88Info(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace d88info
