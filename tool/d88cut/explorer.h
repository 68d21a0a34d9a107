// d88cut as Explorer starts it, for D88 files dropped onto it or a double-click: in a console
// window of its own, which closes when the program ends.
#pragma once

#include <functional>
#include <ostream>

namespace d88cut {

// Where the run from Explorer writes, and how it waits.
struct ExplorerConsole {
    std::ostream& out;                 // standard output: d88cut's recorded lines
    std::ostream& err;                 // standard error: d88cut's recorded lines
    std::ostream& text;                // the run's own texts (UTF-8): what happened, in the end
    std::function<void()> waitForKey;  // until the user is done reading
};

// Each file that argv[1] onwards names is cut in turn, as d88cut FILE cuts it (the recorded lines
// as ever), but into a folder of its own beside the file, named after the file without its
// extension ("GAME 1.d88" into "GAME 1"), made when it is missing; nothing goes into the working
// folder. A disk 1 whose folder cannot be had is not cut: where a file (or anything but a folder)
// stands at that name, where the folder cannot be made, or where an earlier file of the same
// run took that folder. Then, for each file, what it held and what came of its cut, with the
// folder's full path, and the window waits for a key. With no file, it says how the program is
// used, and waits. Returns the exit status: the worst of the runs (1 when any failed).
int RunFromExplorer(int argc, const char* const* argv, ExplorerConsole& console);

}  // namespace d88cut
