// Drives D88Image over the fuzz input as a file: Open, then for every image SelectImage and one
// round of the sector operations, with arguments taken from the input's last bytes. Every
// destination buffer is exactly as long as the operation is told, so the address sanitizer
// catches a write past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reader_call.h"
#include "tests/support/d88_builder.h"

namespace {

using d88fuzz::Require;
using Bytes = std::vector<std::uint8_t>;

Bytes Room(int length) {
    return Bytes(static_cast<std::size_t>(std::max(length, 0)));
}

void RunSectorOperations(d88::D88Image& reader, const d88fuzz::ReaderCall& call) {
    reader.SetSectorRange(call.firstSector, call.lastSector);

    Bytes sector = Room(call.maxLen);
    const int got =
        reader.ReadSector(call.track, call.c, call.h, call.r, call.n, sector.data(), call.maxLen);
    Require(got >= 0 && got <= std::max(call.maxLen, 0), "ReadSector returns at most maxLen");

    Bytes run = Room(call.total);
    const int done =
        reader.ReadSectors(call.track, call.c, call.h, call.r, call.n, run.data(), call.total);
    Require(done >= 0 && done <= std::max(call.total, 0), "ReadSectors returns at most total");

    Bytes ids = Room(call.outLen);
    const int listed = reader.ListSectorIds(call.track, ids.data(), call.outLen);
    Require(listed >= 0 && listed <= std::max(call.outLen, 0) && listed % d88::kSectorIdSize == 0,
            "ListSectorIds returns whole entries that fit");

    // The walk agrees with the listing, and a walk asked for fewer records is its beginning.
    const d88::TrackWalk walk = reader.Walk(call.track);
    Require(walk.records.size() <= static_cast<std::size_t>(d88::kMaxRecordsPerTrack) &&
                walk.searchEnd <= walk.records.size(),
            "a walk holds at most the bound of records, and its search ends inside it");
    Require(static_cast<std::size_t>(listed / d88::kSectorIdSize) <= walk.records.size(),
            "ListSectorIds lists no more than the walk holds");
    for (std::size_t i = 1; i < walk.records.size(); ++i) {
        Require(walk.records[i].position ==
                    walk.records[i - 1].position + 16 + walk.records[i - 1].info.dataLength,
                "each record of a walk lies right after the data of the one before");
    }
    const int most = std::max(call.outLen, 0) % 300;
    const d88::TrackWalk shorter = reader.Walk(call.track, most);
    Require(shorter.records.size() == std::min(walk.records.size(), static_cast<std::size_t>(most)),
            "a walk asked for fewer records is the beginning of the whole walk");
}

void CheckSelection(const d88::D88Image& reader, bool selected) {
    Require(reader.DiskName()[d88::kDiskNameSize] == '\0', "the disk name is terminated");
    Require(reader.MediaType() >= (selected ? 0 : -1) && reader.MediaType() <= 255,
            "the media type is a byte, or -1 when nothing is selected");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t fileSize =
        size > d88fuzz::kReaderCallSize ? size - d88fuzz::kReaderCallSize : 0;
    std::uint8_t callBytes[d88fuzz::kReaderCallSize] = {};
    std::copy(data + fileSize, data + size, callBytes);
    const d88fuzz::ReaderCall call = d88fuzz::DecodeReaderCall(callBytes);

    const std::string path = (d88fuzz::ScratchFolder() / "image.d88").string();
    Require(d88test::WriteFile(path, Bytes(data, data + fileSize)), "the input can be written");

    d88::D88Image reader;
    RunSectorOperations(reader, call);  // closed: everything fails quietly
    Require(reader.Open(path.c_str()), "an existing file opens");
    const int count = reader.ImageCount();
    Require(count >= 0 && count <= d88::kMaxImages, "at most 64 images are indexed");
    // One index on either side of the range, to check that those select nothing.
    for (int index = -1; index <= count; ++index) {
        const bool selected = reader.SelectImage(index);
        Require(selected == (index >= 0 && index < count), "exactly the indexed images select");
        CheckSelection(reader, selected);
        RunSectorOperations(reader, call);
    }
    Require(reader.Open(nullptr), "closing succeeds");
    Bytes sector(256);
    Require(reader.ReadSector(1, 0, 1, 1, 1, sector.data(), 256) == 0, "a closed reader reads 0");
    return 0;
}
