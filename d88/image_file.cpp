#include "d88/image_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace d88 {
namespace {

// Counted per system request, never per record, so atomics cost nothing worth measuring.
std::atomic<std::uint64_t> systemReads{0};
std::atomic<std::uint64_t> systemBytes{0};

constexpr auto kBlockBytes = static_cast<std::int64_t>(ImageFile::kBlockSize);
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int64_t>::max();

}  // namespace

bool ImageFile::Open(const char* path) {
    Close();
    openError_.clear();
    if (!file_.Open(path, openError_)) {
        return false;
    }
    if (!file_.IsSeekable()) {
        ReadWhole();
    }
    return true;
}

void ImageFile::Close() {
    file_.Close();
    error_.clear();
    std::vector<std::uint8_t>().swap(whole_);
    allocation_.reset();
    blockBytes_ = nullptr;
    slots_.fill(Slot{});
    lastEnd_ = 0;
    viewStart_ = viewEnd_ = 0;
    viewBytes_ = nullptr;
}

std::int64_t ImageFile::Size() const {
    if (!file_.IsOpen()) {
        return -1;
    }
    return file_.IsSeekable() ? file_.Size() : static_cast<std::int64_t>(whole_.size());
}

void ImageFile::ReadWhole() {
    // Read in chunks and put together once at the end, so that no more than the bytes read and
    // one chunk are ever held: a buffer that grew by doubling would copy itself again and
    // again, and hold up to twice what it needs.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
    std::size_t total = 0;
    std::size_t inLast = kChunk;  // bytes in the last chunk
    // One byte past the cap tells an input of exactly the cap from a longer one.
    while (total <= kMaxStreamedInput) {
        if (inLast == kChunk) {
            chunks.emplace_back(new std::uint8_t[kChunk]);  // filled by the reads
            inLast = 0;
        }
        ++systemReads;
        const std::size_t got = file_.ReadNext(chunks.back().get() + inLast, kChunk - inLast, error_);
        systemBytes += got;
        if (got == 0) {
            break;  // the end of the input, or a read error
        }
        inLast += got;
        total += got;
    }
    if (total > kMaxStreamedInput) {
        error_ = std::make_error_code(std::errc::file_too_large);
        total = kMaxStreamedInput;
    }
    whole_.resize(total);
    for (std::size_t i = 0, done = 0; done < total; ++i) {
        const std::size_t part = std::min(kChunk, total - done);
        std::memcpy(whole_.data() + done, chunks[i].get(), part);
        chunks[i].reset();
        done += part;
    }
}

std::size_t ImageFile::Copy(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    if (!file_.IsOpen() || position < 0) {
        return 0;
    }
    length = std::min(length, static_cast<std::size_t>(kLastPosition - position));
    if (!file_.IsSeekable()) {
        const auto size = static_cast<std::int64_t>(whole_.size());
        const std::size_t count =
            position >= size ? 0 : std::min(length, static_cast<std::size_t>(size - position));
        if (count > 0) {
            std::memcpy(dest, whole_.data() + position, count);
        }
        return count;
    }
    const bool near = IsNear(position);
    lastEnd_ = position + static_cast<std::int64_t>(length);
    if (IsPastEnd(position)) {
        return 0;
    }
    if (length >= kBlockSize) {
        return ReadDirect(position, dest, length);
    }
    std::size_t copied = 0;
    while (copied < length) {
        const std::int64_t at = position + static_cast<std::int64_t>(copied);
        const std::int64_t block = at / kBlockBytes;
        std::size_t inBlock = 0;
        const std::uint8_t* bytes = Cached(block, inBlock);
        if (bytes == nullptr && !near) {
            copied += ReadDirect(at, dest + copied, length - copied);
            break;
        }
        if (bytes == nullptr && ReadBlocks(block)) {
            bytes = Cached(block, inBlock);
        }
        const auto offset = static_cast<std::size_t>(at - block * kBlockBytes);
        if (bytes == nullptr || offset >= inBlock) {
            break;  // a read error, or the end of the file
        }
        const std::size_t part = std::min(inBlock - offset, length - copied);
        std::memcpy(dest + copied, bytes + offset, part);
        copied += part;
        if (inBlock < kBlockSize && part == inBlock - offset) {
            break;  // the file ends in this block
        }
    }
    return copied;
}

const std::uint8_t* ImageFile::ViewAnew(std::int64_t position, std::size_t length,
                                        std::size_t& inPlace) {
    inPlace = 0;
    if (!file_.IsOpen() || position < 0 || length > kMostViewed ||
        position > kLastPosition - static_cast<std::int64_t>(length)) {
        return nullptr;
    }
    const std::uint8_t* bytes = nullptr;
    std::int64_t start = position;
    std::size_t count = 0;
    if (!file_.IsSeekable()) {
        bytes = whole_.data();
        start = 0;
        count = whole_.size();
    } else if (!IsPastEnd(position)) {
        const std::int64_t block = position / kBlockBytes;
        bytes = Cached(block, count);
        if (bytes == nullptr && IsNear(position) && ReadBlocks(block)) {
            bytes = Cached(block, count);
        }
        start = block * kBlockBytes;
    }
    const std::int64_t end = start + static_cast<std::int64_t>(count);
    if (bytes == nullptr || end - position < static_cast<std::int64_t>(length)) {
        // Not whole in one stretch of memory: the bytes are copied out, from the cache or the
        // system.
        if (Copy(position, scratch_.data(), length) < length) {
            return nullptr;
        }
        bytes = scratch_.data();
        start = position;
        count = length;
    }
    viewStart_ = start;
    viewEnd_ = start + static_cast<std::int64_t>(count);
    viewBytes_ = bytes;
    lastEnd_ = position + static_cast<std::int64_t>(length);
    inPlace = static_cast<std::size_t>(viewEnd_ - position);
    return bytes + (position - start);
}

const std::uint8_t* ImageFile::Cached(std::int64_t block, std::size_t& length) const {
    const Slot& slot = slots_[static_cast<std::size_t>(block) % kSlotCount];
    if (slot.block != block) {
        return nullptr;
    }
    length = slot.length;
    return blockBytes_ + (static_cast<std::size_t>(block) % kSlotCount) * kBlockSize;
}

bool ImageFile::ReadBlocks(std::int64_t block) {
    // The blocks after it come along while their slots follow its slot in memory, none of them
    // is held already, and the file reaches them.
    const auto first = static_cast<std::size_t>(block) % kSlotCount;
    const std::int64_t size = file_.Size();
    std::size_t count = 1;
    while (count < kReadAheadBlocks && first + count < kSlotCount &&
           slots_[first + count].block != block + static_cast<std::int64_t>(count) &&
           (size < 0 || (block + static_cast<std::int64_t>(count)) * kBlockBytes < size)) {
        ++count;
    }
    if (Fetch(block, count)) {
        return true;
    }
    // A read fails as a whole when any of its bytes cannot be read. Only the block that was
    // asked for counts, so it is tried alone before the failure is taken as the file's.
    return count > 1 && Fetch(block, 1);
}

bool ImageFile::Fetch(std::int64_t block, std::size_t count) {
    if (blockBytes_ == nullptr) {
        constexpr std::size_t kPage = 4096;
        allocation_.reset(new std::uint8_t[kSlotCount * kBlockSize + kPage]);  // filled by reads
        const auto address = reinterpret_cast<std::uintptr_t>(allocation_.get());
        blockBytes_ = allocation_.get() + (kPage - address % kPage) % kPage;
    }
    const auto first = static_cast<std::size_t>(block) % kSlotCount;
    // The slots are about to be overwritten, and the last view may lie in them.
    viewStart_ = viewEnd_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        slots_[first + i] = Slot{};
    }
    std::error_code error;
    const std::int64_t start = block * kBlockBytes;
    ++systemReads;
    const std::size_t got =
        file_.ReadAt(start, blockBytes_ + first * kBlockSize, count * kBlockSize, error);
    systemBytes += got;
    if (error) {
        if (!error_ && count == 1) {
            error_ = error;
        }
        return false;
    }
    for (std::size_t i = 0; i < count && i * kBlockSize < got; ++i) {
        slots_[first + i] = {block + static_cast<std::int64_t>(i),
                             std::min(kBlockSize, got - i * kBlockSize)};
    }
    return got > 0;
}

std::size_t ImageFile::ReadDirect(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    std::error_code error;
    ++systemReads;
    const std::size_t got = file_.ReadAt(position, dest, length, error);
    systemBytes += got;
    if (error && !error_) {
        error_ = error;
    }
    return got;
}

SystemReadCounts ImageFile::SystemReads() {
    return {systemReads.load(), systemBytes.load()};
}

}  // namespace d88
