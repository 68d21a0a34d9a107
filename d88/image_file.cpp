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
    whole_.reset();
    wholeSize_ = 0;
    buffers_.fill(Buffer{});
    allocation_.reset();
    bufferBytes_ = nullptr;
    lastEnd_ = 0;
    lastWasFar_ = false;
    viewStart_ = viewEnd_ = 0;
    viewBytes_ = nullptr;
}

std::int64_t ImageFile::Size() const {
    if (!file_.IsOpen()) {
        return -1;
    }
    return file_.IsSeekable() ? file_.Size() : static_cast<std::int64_t>(wholeSize_);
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
        const std::size_t got =
            file_.ReadNext(chunks.back().get() + inLast, kChunk - inLast, error_);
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
    // Not cleared: the copies fill it, so that its pages come into use only as each chunk, let
    // go of at once, leaves them.
    whole_.reset(new std::uint8_t[total]);
    wholeSize_ = total;
    for (std::size_t i = 0, done = 0; done < total; ++i) {
        const std::size_t part = std::min(kChunk, total - done);
        std::memcpy(whole_.get() + done, chunks[i].get(), part);
        chunks[i].reset();
        done += part;
    }
}

std::size_t ImageFile::CopyAnew(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    if (!file_.IsOpen() || position < 0) {
        return 0;
    }
    length = std::min(length, static_cast<std::size_t>(kLastPosition - position));
    if (!file_.IsSeekable()) {
        const auto size = static_cast<std::int64_t>(wholeSize_);
        const std::size_t count =
            position >= size ? 0 : std::min(length, static_cast<std::size_t>(size - position));
        if (count > 0) {
            std::memcpy(dest, whole_.get() + position, count);
        }
        return count;
    }
    return CopyOut(position, dest, length, MissReadsBuffer(position, length));
}

std::size_t ImageFile::CopyOut(std::int64_t position, std::uint8_t* dest, std::size_t length,
                               bool readsBuffer) {
    if (IsPastEnd(position)) {
        return 0;
    }
    if (length >= kBlockSize) {
        return ReadDirect(position, dest, length);
    }
    std::size_t copied = 0;
    while (copied < length) {
        const std::int64_t at = position + static_cast<std::int64_t>(copied);
        if (IsPastEnd(at)) {
            break;
        }
        const Buffer* buffer = BufferAt(at, readsBuffer);
        if (buffer == nullptr) {
            if (!readsBuffer) {
                copied += ReadDirect(at, dest + copied, length - copied);
            }
            break;
        }
        const auto offset = static_cast<std::size_t>(at - buffer->start);
        const std::size_t part = std::min(buffer->length - offset, length - copied);
        std::memcpy(dest + copied, BytesOf(*buffer) + offset, part);
        copied += part;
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
    const bool readsBuffer = MissReadsBuffer(position, length);
    const std::uint8_t* bytes = nullptr;
    std::int64_t start = position;
    std::size_t count = 0;
    if (!file_.IsSeekable()) {
        bytes = whole_.get();
        start = 0;
        count = wholeSize_;
    } else if (!IsPastEnd(position)) {
        if (const Buffer* buffer = BufferAt(position, readsBuffer)) {
            bytes = BytesOf(*buffer);
            start = buffer->start;
            count = buffer->length;
        }
    }
    if (bytes == nullptr ||
        start + static_cast<std::int64_t>(count) - position < static_cast<std::int64_t>(length)) {
        // Not whole in one run of memory: copied out, from the buffers or the system.
        if (!file_.IsSeekable() ||
            CopyOut(position, scratch_.data(), length, readsBuffer) != length) {
            return nullptr;
        }
        bytes = scratch_.data();
        start = position;
        count = length;
    }
    viewStart_ = start;
    viewEnd_ = start + static_cast<std::int64_t>(count);
    viewBytes_ = bytes;
    inPlace = static_cast<std::size_t>(viewEnd_ - position);
    return bytes + (position - start);
}

const ImageFile::Buffer* ImageFile::BufferAt(std::int64_t position, bool read) {
    for (Buffer& buffer : buffers_) {
        // Unsigned, so that a position before the buffer's start lies far past its end.
        if (static_cast<std::uint64_t>(position - buffer.start) < buffer.length) {
            buffer.lastUse = ++uses_;
            return &buffer;
        }
    }
    return read ? ReadBuffer(position) : nullptr;
}

const ImageFile::Buffer* ImageFile::ReadBuffer(std::int64_t position) {
    if (bufferBytes_ == nullptr) {
        constexpr std::size_t kPage = 4096;
        allocation_.reset(new std::uint8_t[kBufferCount * kBufferSize + kPage]);  // filled by reads
        const auto address = reinterpret_cast<std::uintptr_t>(allocation_.get());
        bufferBytes_ = allocation_.get() + (kPage - address % kPage) % kPage;
    }
    Buffer& buffer =
        *std::min_element(buffers_.begin(), buffers_.end(),
                          [](const Buffer& a, const Buffer& b) { return a.lastUse < b.lastUse; });
    buffer = Buffer{};
    viewStart_ = viewEnd_ = 0;  // the last view may lie in the bytes about to be overwritten
    const std::int64_t start = position - position % static_cast<std::int64_t>(kBlockSize);
    std::size_t got = 0;
    for (const std::size_t ask : {kBufferSize, kBlockSize}) {
        std::error_code error;
        ++systemReads;
        got = file_.ReadAt(start, BytesOf(buffer), ask, error);
        systemBytes += got;
        if (!error) {
            break;
        }
        // A read fails as a whole when any of its bytes cannot be read. Only the block that
        // holds the bytes asked for counts, so it is tried alone before the failure is taken
        // as the file's.
        got = 0;
        if (ask == kBlockSize && !error_) {
            error_ = error;
        }
    }
    if (got == 0 || position - start >= static_cast<std::int64_t>(got)) {
        return nullptr;  // a read error, or the file ends before `position`
    }
    buffer = {start, got, ++uses_};
    return &buffer;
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
