#include <iostream>

#include "tool/d88info/d88info.h"

int main(int argc, char** argv) {
    const int status = d88info::RunD88Info(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return std::cout.fail() ? d88info::kCannotRead : status;
}
