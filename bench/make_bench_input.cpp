// Writes one input file of the benchmark, made by the D88 builder:
//
//   make_bench_input KIND FILE
//
// KIND is one of
//   disk1         a well-formed disk 1 (1,089,776 bytes)
//   64_images     63 well-formed disks of no known kind, then disk 1
//   long_walks    the crafted file of about 80 MiB whose searches walk the longest
//   shared_chain  the crafted file of about 1 GiB whose 64 searches share one chain of records
//                 16 KiB apart (written a record at a time)
//   merging_SPACING    64 walks that begin at places of their own and run into one chain of
//                      records SPACING bytes apart (1k, 4k or 8k; 8k makes about 1 GiB)
//   interleaved_SPACING  the same with two chains interleaved, walks taking them in turn
//   colliding_ids      about 1 MiB of walks through IDs built to collide for a hashed ID index
//   random_ids         the same layout with random IDs
//   worst_4m           the costliest input of 4 MB (see WorstCaseFile)
//   pipe_256      a disk 1 and zeros after it, up to 1 KiB short of 256 MiB: what is read whole
//                 from a pipe at the most
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "tests/support/d88_builder.h"
#include "tests/support/worst_case.h"

namespace {

d88test::Bytes SixtyFourImages() {
    std::vector<d88test::Image> images(63, d88test::FormattedDisk(0x00));
    images.push_back(d88test::FormattedDisk(d88test::kDisk1Signature));
    return d88test::BuildFile(images);
}

bool Write(const std::string& kind, const std::string& path) {
    if (kind == "disk1") {
        return d88test::WriteFile(
            path, d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature)));
    }
    if (kind == "64_images") {
        return d88test::WriteFile(path, SixtyFourImages());
    }
    if (kind == "long_walks") {
        return d88test::WriteFile(path, d88test::LongWalksFile());
    }
    if (kind == "shared_chain") {
        return d88test::WriteSharedChainFile(path);
    }
    for (const auto& [name, spacing] :
         {std::pair<const char*, int>{"1k", 1024}, {"2k", 2048}, {"4k", 4096}, {"8k", 8192}}) {
        if (kind == std::string("merging_") + name || kind == std::string("interleaved_") + name) {
            d88test::MergingChains shape;
            shape.spacing = spacing;
            shape.chains = kind[0] == 'i' ? 2 : 1;
            return d88test::WriteMergingChainsFile(path, shape);
        }
    }
    if (kind == "worst_4m") {
        return d88test::WriteFile(path, d88test::WorstCaseFile(4'000'000));
    }
    if (kind == "colliding_ids" || kind == "random_ids") {
        return d88test::WriteFile(path, d88test::CollidingIdsFile(kind == "colliding_ids"));
    }
    if (kind == "pipe_256") {
        constexpr std::uintmax_t kSize = std::uintmax_t{256} * 1024 * 1024 - 1024;
        std::error_code error;
        return d88test::WriteFile(
                   path, d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature))) &&
               (std::filesystem::resize_file(path, kSize, error), !error);
    }
    std::fprintf(stderr, "make_bench_input: unknown kind %s\n", kind.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s disk1|64_images|long_walks|shared_chain|pipe_256 FILE\n",
                     argc > 0 ? argv[0] : "make_bench_input");
        return 2;
    }
    if (!Write(argv[1], argv[2])) {
        std::fprintf(stderr, "make_bench_input: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
