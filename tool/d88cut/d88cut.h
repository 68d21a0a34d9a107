// The tool's whole job, from the command line to the exit status.
#pragma once

#include <ostream>

namespace d88cut {

// d88cut FILE [DISK]: recognises the first image of FILE that is disk 1, 2 or 3 of the set (or
// takes the first image as disk DISK), reports it, and for disk 1 cuts its files into the
// current directory. `out` and `err` stand for standard output and standard error. Returns the
// exit status: 0 for a completed run, recognised or not; 1 for a usage error, a file that cannot
// be opened, or a disk-1 file that could not be cut whole.
int RunD88Cut(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace d88cut
