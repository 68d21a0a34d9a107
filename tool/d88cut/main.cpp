#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "tool/d88cut/d88cut.h"
#include "tool/d88cut/messages.h"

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

}  // namespace

int main(int argc, char** argv) {
    return FinishStandardOutput(d88cut::RunD88Cut(argc, argv, std::cout, std::cerr));
}
