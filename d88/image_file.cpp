#include "d88/image_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <ios>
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
    // Some systems let a directory be opened like a file; it holds no image all the same.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false;
    }
    // The blocks are the only buffer: an unbuffered stream reads each one straight into its
    // slot, with no copy in between and no buffer dropped at every seek.
    stream_.rdbuf()->pubsetbuf(nullptr, 0);
    stream_.open(path, std::ios::in | std::ios::binary);
    if (!stream_.is_open()) {
        return false;
    }
    streamPosition_ = 0;
    slots_.resize(kSlotCount);
    return true;
}

void ImageFile::Close() {
    if (stream_.is_open()) {
        stream_.close();
    }
    stream_.clear();
    streamPosition_ = -1;
    std::vector<Block>().swap(slots_);  // frees the buffers too
}

std::size_t ImageFile::ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    if (!stream_.is_open() || position < 0 || length == 0) {
        return 0;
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
    const std::int64_t start = index * kBlockBytes;
    stream_.clear();  // a read that met the end of the file must not spoil the next seek
    if (streamPosition_ != start) {
        ++systemSeeks;
        stream_.seekg(static_cast<std::streamoff>(start), std::ios::beg);
        if (!stream_) {
            streamPosition_ = -1;
            return false;
        }
    }
    slot.bytes.resize(kBlockSize);
    stream_.read(reinterpret_cast<char*>(slot.bytes.data()),
                 static_cast<std::streamsize>(kBlockSize));
    const auto got = static_cast<std::size_t>(stream_.gcount());
    ++systemReads;
    systemBytes += got;
    slot.bytes.resize(got);
    slot.index = index;
    // After a short read the stream stands at the end of the file; seek afresh next time.
    streamPosition_ = got == kBlockSize ? start + kBlockBytes : -1;
    return true;
}

}  // namespace d88
