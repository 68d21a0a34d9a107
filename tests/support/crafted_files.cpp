/*
 * Builds malformed D88 files through the shared builder, by overriding the sector counts,
 * track-table entries and disk size it would otherwise work out, and a plain text file made
 * without it.
 */
#include "tests/support/crafted_files.h"

#include <string>

namespace d88test {
namespace {

constexpr int kTrackCount = 164;
constexpr int kRunLength = 0xFFFF;
constexpr std::int32_t kHeaderSize = 0x2B0;
constexpr std::int32_t kRecordHeaderSize = 16;

Image OneRunImage(RunStarts starts) {
    Image image;
    image.name = starts == RunStarts::kSame ? "ONE RUN" : "ONE RUN STAGGER";
    std::vector<Record>& run = image.tracks[0];
    run.resize(kRunLength);
    for (int i = 0; i < kRunLength; ++i) {
        run[static_cast<std::size_t>(i)].r = static_cast<std::uint8_t>(i);
        run[static_cast<std::size_t>(i)].sectorCount = 0;
    }
    for (int track = 0; track < kTrackCount; ++track) {
        const int record = starts == RunStarts::kSame ? 0 : track;
        // Staggered entry 163 is 688 + 16 * 163 = 3296, the header of record 163. These offsets
        // replace the builder's own entries.
        image.trackOffsets[track] = kHeaderSize + kRecordHeaderSize * record;
    }
    return image;
}

}  // namespace

Bytes OneRunFile(RunStarts starts) {
    return BuildImage(OneRunImage(starts));
}

Bytes ChainBackFile() {
    const Image first = OneRunImage(RunStarts::kSame);
    Image second;
    second.name = "BACK TO 0";
    // The first image is 688 + 65,535 * 16 = 1,049,248 bytes long, so the second starts there, and
    // adding its size of -1,049,248 gives 0.
    second.diskSize = -static_cast<std::int32_t>(BuildImage(first).size());
    return BuildFile({first, second});
}

Bytes TextFile() {
    std::string text;
    while (text.size() < 8000) {
        text +=
            "# d88cut\n\n`d88cut` cuts the files of a three-disk set out of a floppy-disk image "
            "in the D88 format.\nIt recognises which disk of the set an image holds by one "
            "signature byte.\n\n";
    }
    return Bytes(text.begin(), text.end());
}

}  // namespace d88test
