// The floor of the benchmark as a program of its own, built and linked like d88cut, so that
// starting it costs what starting the tool costs:
//
//   d88_floor FILE
#include <cstdio>
#include <iostream>

#include "bench/floor.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "d88_floor");
        return 2;
    }
    const bool ok = d88bench::RunFloor(argv[1], std::cout);
    std::cout.flush();
    return ok && !std::cout.fail() ? 0 : 1;
}
