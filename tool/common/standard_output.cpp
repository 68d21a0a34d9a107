#include "tool/common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "tool/common/platform.h"

namespace common {

int FinishStandardOutput(std::string_view program, int status, int failureStatus) {
    // The stream writes through the C library's standard output, whose failed write leaves its
    // reason in errno: a run that stopped at a failed write has just left it there.
    int error = errno;
    if (!std::cout.fail()) {
        errno = 0;
        std::cout.flush();
        if (!std::cout.fail()) {
            return status;
        }
        error = errno;
    }
    if (const int unwritable = platform::StandardOutputUnwritable(); unwritable != 0) {
        error = unwritable;  // whatever errno was left at since
    } else if (error == 0 && std::fflush(stdout) != 0) {
        error = errno;  // a retried write says why
    }
    std::cerr << program << ": standard output: write error";
    if (error != 0) {
        std::cerr << ": " << std::generic_category().message(error);
    }
    std::cerr << '\n';
    return failureStatus;
}

}  // namespace common
