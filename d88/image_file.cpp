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

}  // namespace

bool ImageFile::Open(const char* path) {
    Close();
    openError_.clear();
    if (!file_.Open(path, openError_)) {
        return false;
    }
    if (file_.IsSeekable()) {
        slots_.resize(kSlotCount);
    } else {
        ReadWhole();
    }
    return true;
}

void ImageFile::Close() {
    file_.Close();
    error_.clear();
    std::vector<Block>().swap(slots_);  // frees the buffers too
    std::vector<std::uint8_t>().swap(streamed_);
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

std::size_t ImageFile::ReadStreamed(std::int64_t position, std::uint8_t* dest,
                                    std::size_t length) const {
    const auto size = static_cast<std::int64_t>(streamed_.size());
    if (position >= size) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(length), size - position));
    std::memcpy(dest, streamed_.data() + position, count);
    return count;
}

std::size_t ImageFile::ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    if (!file_.IsOpen() || position < 0 || length == 0) {
        return 0;
    }
    if (!file_.IsSeekable()) {
        return ReadStreamed(position, dest, length);
    }
    const auto room =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - position);
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
    std::size_t copied = 0;
    while (copied < length) {
        const std::int64_t at = position + static_cast<std::int64_t>(copied);
        const Block* block = BlockAt(at / kBlockBytes);
        const auto offset = static_cast<std::size_t>(at % kBlockBytes);
        if (block == nullptr || offset >= block->bytes.size()) {
            break;
        }
        const std::size_t count = std::min(length - copied, block->bytes.size() - offset);
        std::memcpy(dest + copied, block->bytes.data() + offset, count);
        copied += count;
        if (block->bytes.size() < kBlockSize) {
            break;  // the file ends in this block
        }
    }
    return copied;
}

SystemReadCounts ImageFile::SystemReads() {
    return {systemReads.load(), systemSeeks.load(), systemBytes.load()};
}

const ImageFile::Block* ImageFile::BlockAt(std::int64_t index) {
    Block& slot = slots_[static_cast<std::size_t>(index % static_cast<std::int64_t>(kSlotCount))];
    if (slot.index == index || Fetch(slot, index)) {
        return &slot;
    }
    return nullptr;
}

bool ImageFile::Fetch(Block& slot, std::int64_t index) {
    slot.index = -1;
    slot.bytes.resize(kBlockSize);
    ++systemReads;
    std::error_code error;
    const std::size_t got = file_.ReadAt(index * kBlockBytes, slot.bytes.data(), kBlockSize, error);
    systemBytes += got;
    if (error) {
        if (!error_) {
            error_ = error;
        }
        return false;
    }
    slot.bytes.resize(got);
    slot.index = index;
    return true;
}

}  // namespace d88
