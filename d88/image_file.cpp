#include "d88/image_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace d88 {
namespace {

// Counted per system request, never per record, so atomics cost nothing worth measuring.
std::atomic<std::uint64_t> systemReads{0};
std::atomic<std::uint64_t> systemSeeks{0};
std::atomic<std::uint64_t> systemBytes{0};

constexpr auto kBlockBytes = static_cast<std::int64_t>(ImageFile::kBlockSize);
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int64_t>::max();

// Blocks whose first reading is remembered: those of the first 64 GiB of a file (a bit each,
// 512 KiB at the most). A block beyond counts as read before, and so goes among the kept blocks.
constexpr std::int64_t kTrackedBlocks = std::int64_t{1} << 22;

}  // namespace

bool ImageFile::Open(const char* path) {
    Close();
    openError_.clear();
    if (!file_.Open(path, openError_)) {
        return false;
    }
    if (file_.IsSeekable()) {
        MakeCaches(file_.Size());
    } else {
        ReadWhole();
    }
    return true;
}

void ImageFile::Close() {
    file_.Close();
    error_.clear();
    ForgetLastStretch();
    recent_.Reset(0);
    kept_.Reset(0);
    std::vector<bool>().swap(readBefore_);
    nextBlock_ = 0;
    pieces_.Clear();
    std::vector<std::uint8_t>().swap(streamed_);
}

void ImageFile::MakeCaches(std::int64_t fileSize) {
    std::int64_t blocks = kTrackedBlocks;
    if (fileSize >= 0) {
        blocks =
            std::clamp<std::int64_t>((fileSize + kBlockBytes - 1) / kBlockBytes, 1, kTrackedBlocks);
    }
    const auto slots = [blocks](std::size_t most) {
        return static_cast<std::size_t>(std::min(blocks, static_cast<std::int64_t>(most)));
    };
    recent_.Reset(slots(kRecentSlotCount));
    kept_.Reset(slots(kSlotCount));
    readBefore_.assign(fileSize >= 0 ? static_cast<std::size_t>(blocks) : 0, false);
}

void ImageFile::ReadWhole() {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    for (;;) {
        const std::size_t have = streamed_.size();
        // One byte past the cap tells a file of exactly the cap from a longer one.
        const std::size_t room = std::min(kChunk, kMaxStreamedInput + 1 - have);
        streamed_.resize(have + room);
        ++systemReads;
        const std::size_t got = file_.ReadNext(streamed_.data() + have, room, error_);
        systemBytes += got;
        streamed_.resize(have + got);
        if (got == 0 || error_) {
            break;
        }
        if (streamed_.size() > kMaxStreamedInput) {
            error_ = std::make_error_code(std::errc::file_too_large);
            streamed_.resize(kMaxStreamedInput);
            break;
        }
    }
    streamed_.shrink_to_fit();
}

const std::uint8_t* ImageFile::KeptWholeAt(std::int64_t position, std::size_t length,
                                           std::uint8_t* copy) {
    if (InLastStretch(position, length)) {
        return lastBytes_ + (position - lastStart_);
    }
    std::size_t copied = 0;
    while (copied < length) {
        std::size_t count = 0;
        const std::uint8_t* bytes =
            BytesAtAnew(position + static_cast<std::int64_t>(copied), count, true);
        if (bytes == nullptr) {
            return nullptr;
        }
        if (copied == 0 && count >= length) {
            return bytes;
        }
        const std::size_t part = std::min(count, length - copied);
        std::memcpy(copy + copied, bytes, part);
        copied += part;
    }
    return copy;
}

const std::uint8_t* ImageFile::BytesAtAnew(std::int64_t position, std::size_t& count, bool keep) {
    count = 0;
    if (!file_.IsOpen() || position < 0) {
        return nullptr;
    }
    if (!file_.IsSeekable()) {
        lastStart_ = 0;
        lastEnd_ = static_cast<std::int64_t>(streamed_.size());
        lastBytes_ = streamed_.data();
    } else {
        const std::int64_t block = position / kBlockBytes;
        std::size_t length = 0;
        const std::uint8_t* bytes = BlockAt(block, length, keep);
        if (bytes == nullptr) {
            return nullptr;
        }
        lastStart_ = block * kBlockBytes;
        lastEnd_ = lastStart_ + static_cast<std::int64_t>(length);
        lastBytes_ = bytes;
    }
    if (position >= lastEnd_) {
        return nullptr;
    }
    count = static_cast<std::size_t>(lastEnd_ - position);
    return lastBytes_ + (position - lastStart_);
}

std::size_t ImageFile::ReadAtAnew(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    if (position < 0) {
        return 0;
    }
    length = std::min(length, static_cast<std::size_t>(kLastPosition - position));
    std::size_t copied = 0;
    while (copied < length) {
        const std::int64_t at = position + static_cast<std::int64_t>(copied);
        std::size_t count = 0;
        const std::uint8_t* bytes = BytesAt(at, count);
        if (bytes == nullptr) {
            break;
        }
        const std::size_t part = std::min(count, length - copied);
        std::memcpy(dest + copied, bytes, part);
        copied += part;
        if (part == count && (at + static_cast<std::int64_t>(count)) % kBlockBytes != 0) {
            break;  // the file ends there
        }
    }
    return copied;
}

std::size_t ImageFile::ReadPieceAnew(std::int64_t position, std::uint8_t* dest,
                                     std::size_t length) {
    if (!file_.IsOpen() || position < 0) {
        return 0;
    }
    length = std::min({length, kPieceSize, static_cast<std::size_t>(kLastPosition - position)});
    if (length == 0 || !file_.IsSeekable()) {
        return ReadAt(position, dest, length);
    }
    PieceTable::Piece piece;
    if (const PieceTable::Piece* kept = pieces_.Find(position)) {
        piece = *kept;
    } else {
        piece.position = position;
        piece.length = ReadThroughBlocks(position, piece.bytes.data());
        // A piece cut short (by the end of the file, or a read that failed) is read again
        // when it is asked for again.
        if (piece.length == kPieceSize) {
            pieces_.Keep(piece);
        }
    }
    const std::size_t count = std::min(length, piece.length);
    std::memcpy(dest, piece.bytes.data(), count);
    return count;
}

std::size_t ImageFile::ReadThroughBlocks(std::int64_t position, std::uint8_t* dest) {
    std::size_t got = 0;
    while (got < kPieceSize) {
        const std::int64_t at = position + static_cast<std::int64_t>(got);
        const std::int64_t block = at / kBlockBytes;
        std::size_t length = 0;
        const std::uint8_t* bytes = kept_.Find(block, length);
        if (bytes == nullptr) {
            bytes = recent_.Find(block, length);
        }
        if (bytes == nullptr) {
            std::error_code error;
            if (!Fetch(recent_, block, 1, error)) {
                if (!error_) {
                    error_ = error;
                }
                break;
            }
            bytes = recent_.Find(block, length);
        }
        const auto offset = static_cast<std::size_t>(at % kBlockBytes);
        if (offset >= length) {
            break;
        }
        const std::size_t part = std::min(length - offset, kPieceSize - got);
        std::memcpy(dest + got, bytes + offset, part);
        got += part;
        if (length < kBlockSize) {
            break;  // the file ends in this block
        }
    }
    return got;
}

SystemReadCounts ImageFile::SystemReads() {
    return {systemReads.load(), systemSeeks.load(), systemBytes.load()};
}

const std::uint8_t* ImageFile::BlockAt(std::int64_t block, std::size_t& length, bool keep) {
    const std::uint8_t* bytes = kept_.Find(block, length);
    if (bytes == nullptr) {
        bytes = recent_.Find(block, length);
    }
    if (bytes != nullptr) {
        return bytes;
    }
    std::error_code error;
    if (!ReadBlocks(block, keep, error)) {
        if (!error_) {
            error_ = error;
        }
        return nullptr;
    }
    bytes = kept_.Find(block, length);
    return bytes != nullptr ? bytes : recent_.Find(block, length);
}

bool ImageFile::ReadBlocks(std::int64_t block, bool keep, std::error_code& error) {
    const bool again = WasRead(block);
    BlockCache& cache = keep || again ? kept_ : recent_;
    const std::size_t most = block == nextBlock_ ? kReadAheadBlocks : kFirstReadBlocks;
    std::size_t count = 1;
    while (count < most && JoinsRun(cache, block, count, again)) {
        ++count;
    }
    if (Fetch(cache, block, count, error)) {
        return true;
    }
    // A read fails as a whole when any of its bytes cannot be read. Only the block that was
    // asked for counts, so it is tried alone before the failure is taken as the file's.
    if (count == 1) {
        return false;
    }
    error.clear();
    return Fetch(cache, block, 1, error);
}

bool ImageFile::JoinsRun(const BlockCache& cache, std::int64_t first, std::size_t offset,
                         bool again) const {
    const std::int64_t block = first + static_cast<std::int64_t>(offset);
    if (!cache.FollowsInMemory(first, offset) || kept_.Holds(block) || recent_.Holds(block)) {
        return false;
    }
    // A run reads either blocks read before or blocks read for the first time, so that no block
    // is read a third time; reading ahead into the kept blocks never displaces one.
    return WasRead(block) == again && (&cache == &recent_ || kept_.IsSlotEmpty(block));
}

bool ImageFile::Fetch(BlockCache& cache, std::int64_t block, std::size_t count,
                      std::error_code& error) {
    const std::int64_t start = block * kBlockBytes;
    const std::size_t size =
        std::min(count * kBlockSize, static_cast<std::size_t>(kLastPosition - start));
    // The slots that the read fills may hold the last stretch.
    ForgetLastStretch();
    std::uint8_t* dest = cache.Prepare(block, count);
    ++systemReads;
    const std::size_t got = file_.ReadAt(start, dest, size, error);
    systemBytes += got;
    if (error) {
        return false;
    }
    const std::size_t held = cache.Store(block, count, got);
    for (std::size_t i = 0; i < held; ++i) {
        MarkRead(block + static_cast<std::int64_t>(i));
    }
    nextBlock_ = block + static_cast<std::int64_t>(held);
    return true;
}

bool ImageFile::WasRead(std::int64_t block) const {
    if (block >= kTrackedBlocks) {
        return true;
    }
    return static_cast<std::size_t>(block) < readBefore_.size() &&
           readBefore_[static_cast<std::size_t>(block)];
}

void ImageFile::MarkRead(std::int64_t block) {
    if (block >= kTrackedBlocks) {
        return;
    }
    const auto index = static_cast<std::size_t>(block);
    if (index >= readBefore_.size()) {
        readBefore_.resize(index + 1, false);
    }
    readBefore_[index] = true;
}

}  // namespace d88
