#include <algorithm>
#include <iostream>

#include "tool/common/console.h"
#include "tool/common/platform.h"
#include "tool/common/standard_output.h"
#include "tool/common/translate.h"
#include "tool/d88info/d88info.h"
#include "tool/d88info/exit_status.h"

namespace {

// Started from Explorer, in a console window of its own: for each dropped file its listing and
// what d88cut would cut from it, or with no file what the program is for; then the window
// stays until a key is pressed. The exit status is the worst of the runs.
int FromExplorer(int argc, const char* const* argv) {
    int status = 0;
    if (argc < 2) {
        status = d88info::kUsageError;
        std::cerr << common::Tr(
                         "d88info tells what a D88 file holds. To see it, drop a D88 file onto "
                         "d88info.exe: this window then lists its disk images and what d88cut "
                         "would cut from them. To cut the files, drop the file onto d88cut.exe.")
                  << "\n\n";
    }
    for (int i = 1; i < argc; ++i) {
        const char* const listing[] = {argv[0], argv[i], nullptr};
        const char* const plan[] = {argv[0], "--cuts", argv[i], nullptr};
        status = std::max(status, d88info::RunD88Info(2, listing, std::cout, std::cerr));
        std::cout << '\n';
        status = std::max(status, d88info::RunD88Info(3, plan, std::cout, std::cerr));
        std::cout << '\n';
    }
    std::cout.flush();
    std::cerr << common::Tr("Press any key to close.") << std::endl;
    common::platform::WaitForKeyPress();
    return status;
}

int Main(int argc, const char* const* argv) {
    // On a Windows console the UTF-8 text is written as UTF-16, so that it reads right.
    const common::console::ConsoleStreams console;
    const int status = common::platform::AloneInItsConsole()
                           ? FromExplorer(argc, argv)
                           : d88info::RunD88Info(argc, argv, std::cout, std::cerr);
    return common::FinishStandardOutput("d88info", status, d88info::kCannotRead);
}

}  // namespace

#ifdef _WIN32
// The command line comes as UTF-16 (the program is linked with -municode), so that any file
// name can be given; inside, it is UTF-8.
int wmain(int argc, wchar_t** argv) {
    const common::console::Utf8Arguments arguments(argc, argv);
    return Main(arguments.Count(), arguments.Vector());
}
#else
int main(int argc, char** argv) {
    return Main(argc, argv);
}
#endif
