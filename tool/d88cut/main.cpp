#include <iostream>

#include "tool/d88cut/d88cut.h"

#ifdef _WIN32
#include "tool/common/console.h"
#endif

namespace {

int Main(int argc, const char* const* argv) {
    const int status = d88cut::RunD88Cut(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return std::cout.fail() ? 1 : status;
}

}  // namespace

#ifdef _WIN32
// The command line comes as UTF-16 (the program is linked with -municode), so that any file
// name can be given; inside, it is UTF-8.
int wmain(int argc, wchar_t** argv) {
    const d88cut::console::Utf8Arguments arguments(argc, argv);
    return Main(arguments.Count(), arguments.Vector());
}
#else
int main(int argc, char** argv) {
    return Main(argc, argv);
}
#endif
