#include <iostream>

#include "tool/d88cut/d88cut.h"

int main(int argc, char** argv) {
    const int status = d88cut::RunD88Cut(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return std::cout.fail() ? 1 : status;
}
