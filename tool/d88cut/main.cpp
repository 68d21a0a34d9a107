#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "tool/d88cut/d88cut.h"
#include "tool/d88cut/messages.h"

#ifdef _WIN32
#include "tool/common/console.h"
#endif

namespace {

// Flushes standard output. A write to it that failed (a full disk behind a redirect, a closed
// pipe) fails the run, said on standard error.
int FinishStandardOutput(int status) {
    errno = 0;
    std::cout.flush();
    if (!std::cout.fail()) {
        return status;
    }
    int error = errno;
    if (error == 0 && std::fflush(stdout) != 0) {
        error = errno;  // the stream failed earlier; the retried write says why
    }
    std::cerr << d88cut::kErrorPrefix << "standard output: write error";
    if (error != 0) {
        std::cerr << ": " << std::generic_category().message(error);
    }
    std::cerr << '\n';
    return 1;
}

int Main(int argc, const char* const* argv) {
    return FinishStandardOutput(d88cut::RunD88Cut(argc, argv, std::cout, std::cerr));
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
