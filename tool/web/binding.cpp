// The page's one way into the C++ code: it runs d88cut or d88info in process, with a command line
// as the shell would give it, on files in Emscripten's in-memory file system (MEMFS), and keeps
// what the program wrote to standard output and standard error for the page to take.
//
// Everything the page shows or offers for download comes through here from the programs' own
// entry points, so it is what the native programs give for the same file:
//   the listing   d88info --json FILE          (and d88info FILE, the text)
//   the plan      d88info --cuts --json FILE   (and d88info --cuts FILE)
//   the map       d88info --map=OUT.svg FILE [IMAGE], then OUT.svg is read back
//   one image     d88info --extract=IMAGE OUT.d88 FILE, then OUT.d88 is read back
//   the cuts      d88cut FILE in an empty folder, then the files it wrote are read back
// The page writes the input into MEMFS, chooses the working folder and reads the outputs (see
// page.js); this file knows nothing of the modes. Should the programs' entry points change, this
// is the one file to follow them. The three functions are exported by the link
// (-sEXPORTED_FUNCTIONS in CMakeLists.txt), which keeps them.
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tool/d88cut/d88cut.h"
#include "tool/d88info/d88info.h"

namespace {

// What the last run wrote: [0] its standard output, [1] its standard error.
std::string lastOutput[2];

int Run(const std::vector<const char*>& argv) {
    std::ostringstream out;
    std::ostringstream err;
    const auto argc = static_cast<int>(argv.size()) - 1;  // argv ends in a null pointer
    const std::string_view program = argv[0];
    int status = 2;
    if (program == "d88cut") {
        status = d88cut::RunD88Cut(argc, argv.data(), out, err);
    } else if (program == "d88info") {
        status = d88info::RunD88Info(argc, argv.data(), out, err);
    } else {
        err << "no program " << program << '\n';
    }
    lastOutput[0] = out.str();
    lastOutput[1] = err.str();
    return status;
}

}  // namespace

extern "C" {

// Runs the command line held in `arguments`: `size` bytes of UTF-8 arguments, each ended by a
// NUL byte, the first one the program's name, "d88cut" or "d88info". Returns the program's exit
// status; its output is then kept for D88WebOutput. The file names are MEMFS paths, relative to
// the working folder that the page chose.
int D88WebRun(const char* arguments, int size) {
    std::vector<const char*> argv;
    for (int at = 0; at < size;) {
        const char* argument = arguments + at;
        argv.push_back(argument);
        at += static_cast<int>(std::string_view(argument).size()) + 1;
    }
    if (argv.empty()) {
        return 2;
    }
    argv.push_back(nullptr);
    return Run(argv);
}

// The bytes that the last run wrote to standard output (`stream` 1) or standard error (2), and
// how many there are. They stay until the next run.
const char* D88WebOutput(int stream) {
    return lastOutput[stream == 2 ? 1 : 0].data();
}

int D88WebOutputSize(int stream) {
    return static_cast<int>(lastOutput[stream == 2 ? 1 : 0].size());
}

}  // extern "C"
