// The tool's whole job, from the command line to the exit status.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "tool/d88cut/extraction.h"

namespace d88cut {

// d88cut FILE [DISK]: recognises the first image of FILE that is disk 1, 2 or 3 of the set (or
// takes the first image as disk DISK), reports it, and for disk 1 cuts its files into the
// current directory. `out` and `err` stand for standard output and standard error. Returns the
// exit status: 0 for a completed run, recognised or not; 1 for a usage error, a file that cannot
// be opened, or a disk-1 file that could not be cut whole.
int RunD88Cut(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// What a run came to, for a summary of it.
struct RunResult {
    int status = 0;  // the exit status
    // Where the run ended before it cut anything.
    enum class Stop {
        kNone,            // it went through: a disk 2 or 3 reported, or a disk 1 cut
        kUsage,           // a usage error, or --help or --version
        kCannotOpen,      // the file cannot be opened
        kUnreadable,      // a read error of the file (before the cut, or during it)
        kNoDisk,          // no image was taken as a disk of the set
        kNoOutputFolder,  // the output folder could not be made ready: nothing was cut
    };
    Stop stop = Stop::kNone;
    int disk = 0;                   // the disk taken, 1 to 3; 0 when none was
    std::vector<FileResult> files;  // for disk 1, each file cut, in order (see ExtractDisk1)
};

// The same run, and what it came to. `beforeCut`, when given, is called once disk 1 has been
// taken and before anything is written: it makes the current directory the one that the files
// go to, and when it returns false (having said why) nothing is cut and the run fails.
RunResult RunD88CutFor(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                       const std::function<bool()>& beforeCut);

}  // namespace d88cut
