#include <cerrno>
#include <iostream>
#include <system_error>

#include "tool/d88info/d88info.h"

int main(int argc, char** argv) {
    const int status = d88info::RunD88Info(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    if (std::cout.fail()) {
        // The stream writes through the C library's standard output, whose failed write left
        // its reason in errno.
        const int reason = errno;
        std::cerr << "d88info: standard output: write error"
                  << (reason != 0 ? ": " + std::generic_category().message(reason) : "") << '\n';
        return d88info::kCannotRead;
    }
    return status;
}
