// Positional, read-only access to the bytes of a D88 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

#include "d88/system_file.h"

namespace d88 {

// What image files have asked of the operating system, summed over every ImageFile of the
// process since it started. Benchmarks read it; the reader itself never does.
struct SystemReadCounts {
    std::uint64_t reads = 0;  // read requests, one per block fetched
    std::uint64_t seeks = 0;
    std::uint64_t bytes = 0;  // bytes those reads brought in
};

// An input that cannot be read by position (a pipe, a process substitution, a terminal) is read
// whole into memory when it is opened, up to this many bytes: far above the 70 MiB of 64 images
// of a 2HD disk, and still a modest allocation.
constexpr std::size_t kMaxStreamedInput = std::size_t{256} * 1024 * 1024;

// Finding a sector walks a track record by record, a small read each, so the file is read in
// blocks that are kept for the rest of the time the file is open. An input that cannot be read
// by position is read whole when it is opened and then served from memory.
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

    // Opens `path` (see NativePath) for reading, closing any file opened before. False when it
    // cannot be opened; no file is open then, and OpenError() says why. An input that cannot be
    // read by position is read whole here: a read error, or more than kMaxStreamedInput bytes
    // (std::errc::file_too_large), leaves it open with Error() set.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // Why the last Open failed.
    std::error_code OpenError() const { return openError_; }

    // The first error the system reported in reading the file since it was opened; none while
    // every read succeeded. The end of the file is no error.
    std::error_code Error() const { return error_; }

    // Copies up to `length` bytes from byte `position` of the file into `dest` and returns how
    // many arrived: fewer at the end of the file or when a read fails (which sets Error()), 0
    // for a negative position.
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

    // Reads an input that cannot be read by position into streamed_, up to kMaxStreamedInput.
    void ReadWhole();
    std::size_t ReadStreamed(std::int64_t position, std::uint8_t* dest, std::size_t length) const;

    SystemFile file_;
    std::error_code openError_;
    std::error_code error_;
    std::vector<Block> slots_;            // kSlotCount while a seekable file is open
    std::vector<std::uint8_t> streamed_;  // the whole of an input that cannot be read by position
};

}  // namespace d88
