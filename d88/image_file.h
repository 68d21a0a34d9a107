// Positional, read-only access to the bytes of a D88 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include "d88/file_caches.h"
#include "d88/system_file.h"

namespace d88 {

// What image files have asked of the operating system, summed over every ImageFile of the
// process since it started. Benchmarks read it; the reader itself never does.
struct SystemReadCounts {
    std::uint64_t reads = 0;  // read requests: one per run of blocks, one per piece
    std::uint64_t seeks = 0;
    std::uint64_t bytes = 0;  // bytes those reads brought in
};

// An input that cannot be read by position (a pipe, a process substitution, a terminal) is read
// whole into memory when it is opened, up to this many bytes: far above the 70 MiB of 64 images
// of a 2HD disk, and still a modest allocation.
constexpr std::size_t kMaxStreamedInput = std::size_t{256} * 1024 * 1024;

// Finding a sector walks a track record by record, a small read each, so the file is read in
// blocks of kBlockSize bytes that are kept in memory. An input that cannot be read by position
// is read whole when it is opened and then served from memory.
//
// Blocks are kept in two direct-mapped caches (see BlockCache). A block read for the first time
// goes among the recent blocks (kRecentSlotCount of them, near 1 MiB; a prime number, so that
// images or tracks spaced a power of two apart do not crowd into a few slots), where later reads
// displace it: most blocks are needed only while a walk passes them, and a small cache that is
// used again and again costs far less than memory touched for the first time (and the system
// copies into it faster). A block that is needed again after it has left them is read once
// more and goes among the kept blocks, one slot for each block of the file and at most
// kSlotCount (64 MiB), where it stays; so do the blocks of the image headers, which are always
// read again. So a file of up to kRecentSlotCount blocks is read from the system at most once,
// and one of up to 64 MiB at most twice, whatever its records say; in a larger file, kept blocks
// that share a slot may displace each other.
//
// A missing block comes in one request together with the missing blocks after it: up to
// kReadAheadBlocks where the read goes on from where the last one ended (the records of a track
// lie back to back), up to kFirstReadBlocks elsewhere. A request that fails is tried again for
// the one block that was asked for, so a read fails exactly where reading that block fails.
//
// The headers of records that lie kFarRecordGap bytes (a block) or more apart, each in a block
// of its own, are kept by their position instead (ReadPiece, see PieceTable), 16 bytes each:
// a walk over far records neither reads ahead nor fills the kept blocks, and walks that pass
// the same records again read nothing.
class ImageFile {
  public:
    static constexpr std::size_t kBlockSize = BlockCache::kBlockSize;
    static constexpr std::size_t kSlotCount = 4096;
    static constexpr std::size_t kRecentSlotCount = 61;
    static constexpr std::size_t kReadAheadBlocks = 8;
    static constexpr std::size_t kFirstReadBlocks = 2;
    static constexpr std::size_t kPieceSize = PieceTable::kPieceSize;
    static constexpr std::size_t kFarRecordGap = kBlockSize;

    // Opens `path` (see NativePath) for reading, closing any file opened before. False when it
    // cannot be opened; no file is open then, and OpenError() says why. An input that cannot be
    // read by position is read whole here: a read error, or more than kMaxStreamedInput bytes
    // (std::errc::file_too_large), leaves it open with Error() set.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // Why the last Open failed.
    std::error_code OpenError() const { return openError_; }

    // The file's size in bytes: of a regular file as it was when opened, of an input that
    // cannot be read by position as much of it as was read. -1 when no file is open, or its
    // size cannot be known (a disk device).
    std::int64_t Size() const {
        if (!file_.IsSeekable() && file_.IsOpen()) {
            return static_cast<std::int64_t>(streamed_.size());
        }
        return file_.IsOpen() ? file_.Size() : -1;
    }

    // The first error the system reported in reading the file since it was opened; none while
    // every read succeeded. The end of the file is no error.
    std::error_code Error() const { return error_; }

    // Copies up to `length` bytes from byte `position` of the file into `dest` and returns how
    // many arrived: fewer at the end of the file or when a read fails (which sets Error()), 0
    // for a negative position.
    std::size_t ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length) {
        // Nothing asked may come with no destination at all, which memcpy must not be given.
        if (length != 0 && InLastStretch(position, length)) {
            std::memcpy(dest, lastBytes_ + (position - lastStart_), length);
            return length;
        }
        return ReadAtAnew(position, dest, length);
    }

    // The bytes of the file from `position` on, where the cache holds them (the block that
    // holds `position` is read first if need be): a pointer to them, and in `count` how many
    // follow in a row there, at least one. Null (and a count of 0) at or past the end of the
    // file, for a negative position, and when the read fails (which sets Error()). The pointer
    // holds until the next call of any operation.
    const std::uint8_t* BytesAt(std::int64_t position, std::size_t& count) {
        // Most reads fall in the stretch that the read before fell in.
        if (position >= lastStart_ && position < lastEnd_) {
            count = static_cast<std::size_t>(lastEnd_ - position);
            return lastBytes_ + (position - lastStart_);
        }
        return BytesAtAnew(position, count);
    }

    // The `length` bytes at `position`, all of them: where they lie whole in one block of the
    // cache (or in a streamed input), the bytes there, which hold until the next call of any
    // operation; otherwise copied into `copy`, which has room for them. Null when the file ends
    // before they do, or a read fails.
    const std::uint8_t* WholeAt(std::int64_t position, std::size_t length, std::uint8_t* copy) {
        std::size_t count = 0;
        const std::uint8_t* bytes = BytesAt(position, count);
        if (count >= length) {
            return bytes;
        }
        if (bytes == nullptr) {
            return nullptr;
        }
        return ReadAt(position, copy, length) == length ? copy : nullptr;
    }

    // As WholeAt, for bytes that will be asked for again later (the image headers): where they
    // must be read, they go straight among the kept blocks.
    const std::uint8_t* KeptWholeAt(std::int64_t position, std::size_t length, std::uint8_t* copy);

    // As ReadAt for at most kPieceSize bytes, kept by their position as a piece: later reads of
    // them need no block of the file to be held. Where they are not kept, the block that holds
    // them is read alone, without reading ahead, into the recent blocks only.
    std::size_t ReadPiece(std::int64_t position, std::uint8_t* dest, std::size_t length) {
        if (length <= kPieceSize && InLastStretch(position, length)) {
            std::memcpy(dest, lastBytes_ + (position - lastStart_), length);
            return length;
        }
        return ReadPieceAnew(position, dest, length);
    }

    static SystemReadCounts SystemReads();

  private:
    // Whether the last stretch holds all of the `length` bytes at `position`.
    bool InLastStretch(std::int64_t position, std::size_t length) const {
        return position >= lastStart_ && position < lastEnd_ &&
               static_cast<std::size_t>(lastEnd_ - position) >= length;
    }

    // ReadAt for bytes that do not lie whole in the last stretch.
    std::size_t ReadAtAnew(std::int64_t position, std::uint8_t* dest, std::size_t length);

    // BytesAt for a position outside the last stretch; makes the stretch it finds the last.
    const std::uint8_t* BytesAtAnew(std::int64_t position, std::size_t& count, bool keep = false);
    void ForgetLastStretch() { lastStart_ = lastEnd_ = 0; }
    // ReadPiece for bytes that do not lie whole in the last stretch.
    std::size_t ReadPieceAnew(std::int64_t position, std::uint8_t* dest, std::size_t length);

    // Sizes the caches for a file of `fileSize` bytes (-1: not known).
    void MakeCaches(std::int64_t fileSize);

    // The bytes of block `block` of the file and their count, read first if need be (among the
    // kept blocks when `keep`); null when they cannot be read.
    const std::uint8_t* BlockAt(std::int64_t block, std::size_t& length, bool keep);
    // Reads the blocks from `block` on, as many as go together, into the cache that they
    // belong in. False, with the system's reason in `error`, when the read fails.
    bool ReadBlocks(std::int64_t block, bool keep, std::error_code& error);
    bool Fetch(BlockCache& cache, std::int64_t block, std::size_t count, std::error_code& error);
    // Whether block `block` would be read together with `first` into `cache`, `offset` blocks
    // after it; `again` tells whether the run reads blocks that were read before.
    bool JoinsRun(const BlockCache& cache, std::int64_t first, std::size_t offset,
                  bool again) const;
    bool WasRead(std::int64_t block) const;
    void MarkRead(std::int64_t block);
    // Reads the kPieceSize bytes at `position` from the blocks that hold them, each block that is
    // not held read alone into the recent blocks: so the reading fails just where a read of
    // those blocks would. Returns how many bytes arrived.
    std::size_t ReadThroughBlocks(std::int64_t position, std::uint8_t* dest);

    // Reads an input that cannot be read by position into streamed_, up to kMaxStreamedInput.
    void ReadWhole();

    SystemFile file_;
    std::error_code openError_;
    std::error_code error_;
    BlockCache recent_;
    BlockCache kept_;
    std::vector<bool> readBefore_;  // which blocks have been read from the system
    std::int64_t nextBlock_ = 0;    // the block after the last one read
    PieceTable pieces_;
    std::vector<std::uint8_t> streamed_;  // the whole of an input that cannot be read by position
    // The stretch of the file that BytesAt found last (a cached block, or the whole of a streamed
    // input): its bytes from lastStart_ up to lastEnd_ lie at lastBytes_. Empty when
    // lastStart_ == lastEnd_.
    std::int64_t lastStart_ = 0;
    std::int64_t lastEnd_ = 0;
    const std::uint8_t* lastBytes_ = nullptr;
};

}  // namespace d88
