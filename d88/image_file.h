// Positional, read-only access to the bytes of a D88 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

namespace d88 {

// What image files have asked of the operating system, summed over every ImageFile of the
// process since it started. Benchmarks read it; the reader itself never does.
struct SystemReadCounts {
    std::uint64_t reads = 0;  // read requests, one per block fetched
    std::uint64_t seeks = 0;
    std::uint64_t bytes = 0;  // bytes those reads brought in
};

// Finding a sector walks a track record by record, a small read each, so the file is read in
// blocks that are kept for the rest of the time the file is open.
//
// The cache is direct-mapped: block k of the file lives in slot k % kSlotCount, and a slot's
// buffer is allocated when a block first lands in it. A file of up to kSlotCount * kBlockSize
// bytes (64 MiB) is therefore read from the system at most once, block by block, whatever its
// records say; memory never exceeds that much either. In a larger file, blocks 64 MiB apart
// share a slot and may displace each other.
class ImageFile {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{16} * 1024;
    static constexpr std::size_t kSlotCount = 4096;

    // Opens `path` for binary reading, closing any file opened before. False when it cannot be
    // opened; no file is open then.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return stream_.is_open(); }

    // Copies up to `length` bytes from byte `position` of the file into `dest` and returns how
    // many arrived: fewer at the end of the file, 0 for a negative position or a failed seek.
    std::size_t ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length);

    static SystemReadCounts SystemReads();

  private:
    struct Block {
        std::int64_t index = -1;          // which block of the file the slot holds; -1: none
        std::vector<std::uint8_t> bytes;  // kBlockSize of them, fewer at the end of the file
    };

    // The cached block `index` of the file, fetched first if need be; null when it cannot be
    // read.
    const Block* BlockAt(std::int64_t index);
    bool Fetch(Block& slot, std::int64_t index);

    std::ifstream stream_;
    std::int64_t streamPosition_ = -1;  // where the next read of stream_ starts; -1: unknown
    std::vector<Block> slots_;          // kSlotCount while a file is open
};

}  // namespace d88
