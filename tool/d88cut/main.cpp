#include <iostream>

#include "tool/common/console.h"
#include "tool/common/platform.h"
#include "tool/common/standard_output.h"
#include "tool/d88cut/d88cut.h"
#include "tool/d88cut/explorer.h"

namespace {

// Started from Explorer, in a console window of its own: the files go beside the dropped file,
// and the window stays until a key is pressed.
int FromExplorer(int argc, const char* const* argv) {
    // Standard error is the console, written as Unicode (see ConsoleStreams): the summary goes
    // there too.
    d88cut::ExplorerConsole streams{std::cout, std::cerr, std::cerr,
                                    common::platform::WaitForKeyPress};
    return d88cut::RunFromExplorer(argc, argv, streams);
}

int Main(int argc, const char* const* argv) {
    // The texts in the user's language and character set; the recorded lines as their bytes.
    const common::console::ConsoleStreams console;
    const int status = common::platform::AloneInItsConsole()
                           ? FromExplorer(argc, argv)
                           : d88cut::RunD88Cut(argc, argv, std::cout, std::cerr);
    return common::FinishStandardOutput("d88cut", status, 1);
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
