// Writes a sample disk-1 image in D88 format, made of synthetic data: the regular 77-cylinder
// layout, the disk-1 signature, and a pattern that makes every cut file tell where it came from.
#include <cstdio>

#include "tests/support/d88_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.d88\n", argc > 0 ? argv[0] : "make_sample_disk");
        return 2;
    }
    const auto bytes =
        d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature, "D88CUT SAMPLE"));
    if (!d88test::WriteFile(argv[1], bytes)) {
        std::fprintf(stderr, "make_sample_disk: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
