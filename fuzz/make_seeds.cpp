// Writes the seed corpus of a fuzz target, made with the test-only D88 builder: a well-formed
// disk 1, files of several images, the damaged images the tests are about, and files crafted
// to make a listing of their tracks run away.
//
//   make_fuzz_seeds files DIR    the D88 files as they are (for targets that take a file)
//   make_fuzz_seeds reader DIR   each file followed by the arguments of the reader's operations
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz/reader_call.h"
#include "tests/support/crafted_files.h"
#include "tests/support/d88_builder.h"

namespace {

using d88test::Bytes;
using d88test::Image;
using d88test::Record;

struct Seed {
    std::string name;
    Bytes file;
};

// Disk 1 with only the tracks the thirteen cuts and the identification read touch.
Image CompactDisk1() {
    Image image;
    image.name = "COMPACT DISK 1";
    const std::pair<int, int> spans[] = {{1, 1}, {49, 52}, {139, 151}};
    for (const auto& [first, last] : spans) {
        for (int track = first; track <= last; ++track) {
            image.tracks[track] = d88test::FormattedTrack(track);
        }
    }
    image.tracks[1][0].data[16] = d88test::kDisk1Signature;
    return image;
}

Record SizedRecord(int r, int n, std::size_t dataSize) {
    Record record;
    record.r = static_cast<std::uint8_t>(r);
    record.n = static_cast<std::uint8_t>(n);
    record.data.assign(dataSize, static_cast<std::uint8_t>(0x40 + r));
    return record;
}

std::vector<Seed> WellFormedSeeds() {
    using d88test::IdentificationOnlyDisk;
    const Image disk1 = CompactDisk1();
    std::vector<Image> sixtyFive(65, IdentificationOnlyDisk(0x42));
    return {
        {"disk1-formatted", d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature))},
        {"disk1-compact", d88test::BuildImage(disk1)},
        {"disk2", d88test::BuildImage(IdentificationOnlyDisk(d88test::kDisk2Signature))},
        {"disk3", d88test::BuildImage(IdentificationOnlyDisk(d88test::kDisk3Signature))},
        {"disks-3-2-1",
         d88test::BuildFile({IdentificationOnlyDisk(d88test::kDisk3Signature),
                             IdentificationOnlyDisk(d88test::kDisk2Signature), disk1})},
        {"unknown-then-disk1", d88test::BuildFile({IdentificationOnlyDisk(0x42), disk1})},
        {"sixty-five-images", d88test::BuildFile(sixtyFive)},
    };
}

std::vector<Seed> DamagedSeeds() {
    std::vector<Seed> seeds;
    const Image disk1 = CompactDisk1();
    const Bytes disk1Bytes = d88test::BuildImage(disk1);
    auto add = [&seeds](std::string name, Bytes file) {
        seeds.push_back({std::move(name), std::move(file)});
    };
    auto addDisk1 = [&](std::string name, Image image) {
        add(std::move(name), d88test::BuildImage(image));
    };

    add("empty", {});
    add("short-header", Bytes(disk1Bytes.begin(), disk1Bytes.begin() + 687));
    add("truncated-in-data", Bytes(disk1Bytes.begin(), disk1Bytes.end() - 100));
    add("truncated-in-record-header", Bytes(disk1Bytes.begin(), disk1Bytes.end() - 256 - 8));

    Image image = disk1;
    image.diskSize = 0;  // every image starts at offset 0
    addDisk1("disk-size-zero", image);
    image.diskSize = -0x2B0;
    addDisk1("disk-size-negative", image);

    image = disk1;
    image.trackOffsets[142] = 0x7FFFFFFF;
    image.trackOffsets[139] = -0x2B0;
    image.trackOffsets[49] = static_cast<std::int32_t>(disk1Bytes.size());
    addDisk1("track-offsets-outside", image);

    image = disk1;
    image.tracks.erase(142);
    addDisk1("driver-track-missing", image);

    image = disk1;
    image.tracks[140].erase(image.tracks[140].begin() + 9);
    addDisk1("run-breaks-off", image);

    image = disk1;
    for (Record& record : image.tracks[1]) {
        record.sectorCount = 0;
    }
    addDisk1("sector-count-zero", image);

    image = disk1;
    for (Record& record : image.tracks[142]) {
        record.sectorCount = 99;  // the walk runs on into the following tracks
    }
    addDisk1("disagreeing-counts", image);

    image = disk1;
    image.tracks[1][0].dataLength = 0xFFFF;  // claims more data than the track holds
    image.tracks[139][5].dataLength = 7;
    addDisk1("wrong-data-lengths", image);

    Image odd;
    odd.tracks[0] = {SizedRecord(1, 0, 128), SizedRecord(2, 3, 1024), SizedRecord(3, 30, 64),
                     SizedRecord(4, 255, 0)};
    add("odd-size-codes", d88test::BuildImage(odd));

    image = disk1;
    image.writeProtect = 0x10;
    image.tracks[140][2].status = 0xB0;  // data CRC error
    image.tracks[140][4].deleted = 0x10;
    image.tracks[140][4].status = 0x10;
    image.tracks[141][0].density = 0x40;
    image.tracks[141][1].status = 0x35;  // no result code
    addDisk1("recorded-errors", image);

    image = disk1;
    for (int track = 152; track < 164; ++track) {
        image.trackOffsets[track] = static_cast<std::int32_t>(disk1Bytes.size());
    }
    add("tracks-at-image-end", d88test::BuildFile({image, disk1}));
    return seeds;
}

// Files that make a listing of their tracks walk the same records again and again, or that
// are no D88 file at all.
std::vector<Seed> CraftedSeeds() {
    return {
        {"one-run-same-start", d88test::OneRunFile(d88test::RunStarts::kSame)},
        {"one-run-staggered", d88test::OneRunFile(d88test::RunStarts::kStaggered)},
        {"one-run-chain-back", d88test::ChainBackFile()},
        {"text", d88test::TextFile()},
    };
}

// Argument sets for the reader: each names sectors that some seed holds.
std::vector<d88fuzz::ReaderCall> ReaderCalls() {
    d88fuzz::ReaderCall identification;
    identification.track = 1;
    identification.h = 1;
    identification.r = 1;
    identification.n = 1;
    identification.firstSector = 1;
    identification.lastSector = 26;
    identification.maxLen = 256;
    identification.total = 512;
    identification.outLen = 104;

    d88fuzz::ReaderCall acrossTracks = identification;  // MUS00's run
    acrossTracks.track = 49;
    acrossTracks.c = 24;
    acrossTracks.r = 11;
    acrossTracks.maxLen = 7;
    acrossTracks.total = 7487;
    acrossTracks.outLen = 10;

    d88fuzz::ReaderCall defaultRange = identification;  // DRIVER's run, wrapping after 16
    defaultRange.track = 142;
    defaultRange.c = 71;
    defaultRange.h = 0;
    defaultRange.lastSector = 16;
    defaultRange.total = 60416;
    defaultRange.maxLen = 300;

    d88fuzz::ReaderCall odd;
    odd.track = 0;
    odd.r = 3;
    odd.n = 30;
    odd.maxLen = 64;
    odd.total = 64;
    odd.outLen = 3;
    return {identification, acrossTracks, defaultRange, odd};
}

bool WriteSeeds(const std::string& kind, const std::filesystem::path& dir) {
    std::vector<Seed> seeds = WellFormedSeeds();
    for (Seed& seed : DamagedSeeds()) {
        seeds.push_back(std::move(seed));
    }
    for (Seed& seed : CraftedSeeds()) {
        seeds.push_back(std::move(seed));
    }
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    std::filesystem::create_directories(dir, error);
    const auto calls = ReaderCalls();
    for (const Seed& seed : seeds) {
        bool written = true;
        if (kind == "files") {
            written = d88test::WriteFile((dir / seed.name).string(), seed.file);
        } else {
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const auto input = d88fuzz::EncodeReaderInput(seed.file, calls[i]);
                const auto name = seed.name + "-call" + std::to_string(i);
                written = d88test::WriteFile((dir / name).string(), input) && written;
            }
        }
        if (!written) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", dir.string().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "files" && kind != "reader") {
        std::fprintf(stderr, "usage: %s files|reader DIR\n",
                     argc > 0 ? argv[0] : "make_fuzz_seeds");
        return 2;
    }
    return WriteSeeds(kind, argv[2]) ? 0 : 1;
}
