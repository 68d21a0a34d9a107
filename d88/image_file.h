// Positional, read-only access to the bytes of a D88 file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "d88/d88_format.h"
#include "d88/system_file.h"

namespace d88 {

// What image files have asked of the operating system, summed over every ImageFile of the
// process since it started. Tests and benchmarks read it; the reader itself never does.
struct SystemReadCounts {
    std::uint64_t reads = 0;  // read requests
    std::uint64_t bytes = 0;  // bytes those reads brought in
};

// An input that cannot be read by position (a pipe, a process substitution, a terminal) is read
// whole into memory when it is opened, up to this many bytes: far above the 70 MiB of 64 images
// of a 2HD disk, and still a modest allocation.
constexpr std::size_t kMaxStreamedInput = std::size_t{256} * 1024 * 1024;

// The bytes of one open file, copied out or viewed in place.
//
// A file that can be read by position is read from the system on demand, and what is read is
// kept in kBufferCount buffers of up to kBufferSize bytes each (1 MiB in all), the one used least
// recently giving way to the next. What a miss brings in depends on where it lies. A request
// that lies kNearGap or more from the end of the bytes that the request before it asked for is
// far: to another image or track, or to the header of a record that follows a long data
// field. A miss brings in
// - kBlockSize bytes or more: straight into the destination, which is not kept;
// - anything else, for a far request that follows a far one (where records lie far apart):
//   only the bytes asked for, which are not kept either;
// - and otherwise (the next records of a walk, the data of a record just found, the first
//   track reached by a far request): a buffer from the start of the kBlockSize block that
//   holds it, in one request.
// So the records of a formatted disk come in about one request per run of bytes read, and records
// that lie far apart cost one small request each, not a buffer each. A buffer that cannot be read
// is tried again as the one block that holds the bytes asked for, so a read fails exactly where
// reading that block fails. Nothing is asked of the system past the end of a file of known
// size.
//
// An input that cannot be read by position is read whole when it is opened, a chunk at a time,
// and then served from memory.
class ImageFile {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{16} * 1024;
    static constexpr std::size_t kBufferSize = 8 * kBlockSize;
    static constexpr std::size_t kBufferCount = 8;
    // A small request costs about what copying 16 KiB from the system's cache does (here 1.5 to
    // 2 us against 13 us for a whole buffer), so records up to 8 KiB apart are read by buffers
    // (a chain of them 8 KiB apart through 1 GiB in 1.3 x one read of the file, not 1.4 x; two
    // such chains interleaved in 2.3 x, not 3.2 x), and farther ones a request each.
    static constexpr std::size_t kNearGap = 8192;
    // The most that View hands out: an image header.
    static constexpr std::size_t kMostViewed = kImageHeaderSize;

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

    // The file's size in bytes: of a regular file or a disk device as it was when opened, of an
    // input that cannot be read by position as much of it as was read. -1 when no file is
    // open, or its size cannot be known.
    std::int64_t Size() const;

    // Copies up to `length` bytes from byte `position` of the file into `dest` and returns how
    // many arrived: fewer at the end of the file or when a read fails (which sets Error()), 0
    // for a negative position.
    std::size_t Copy(std::int64_t position, std::uint8_t* dest, std::size_t length) {
        // Most copies are of a sector's data, which follows the record header viewed just before.
        if (length != 0 && InView(position, length)) {
            MissReadsBuffer(position, length);
            std::memcpy(dest, viewBytes_ + (position - viewStart_), length);
            return length;
        }
        return CopyAnew(position, dest, length);
    }

    // The `length` bytes (at most kMostViewed) at `position`, in place; null when the file ends
    // before they do, or a read fails. `inPlace` tells how many bytes from `position` on lie
    // there in a row, `length` at least. The bytes stay valid until the next call.
    const std::uint8_t* View(std::int64_t position, std::size_t length, std::size_t& inPlace) {
        // Most views fall in the bytes that the view before fell in.
        if (const std::uint8_t* bytes = ViewInView(position, length, inPlace)) {
            MissReadsBuffer(position, length);
            return bytes;
        }
        return ViewAnew(position, length, inPlace);
    }

    // The `length` bytes at `position` when they lie whole in the bytes that the last View
    // handed out, while those are valid (inPlace as with View), without asking anything of the
    // system; null otherwise.
    const std::uint8_t* ViewInView(std::int64_t position, std::size_t length,
                                   std::size_t& inPlace) const {
        if (!InView(position, length)) {
            return nullptr;
        }
        inPlace = static_cast<std::size_t>(viewEnd_ - position);
        return viewBytes_ + (position - viewStart_);
    }

    // View, for bytes read ahead of need: whatever it meets, Error() and how the next requests
    // are read stay as they were (the walk that needs the bytes reads them again, and meets a
    // failure then).
    const std::uint8_t* ViewAhead(std::int64_t position, std::size_t length, std::size_t& inPlace) {
        const std::error_code error = error_;
        const std::int64_t lastEnd = lastEnd_;
        const bool lastWasFar = lastWasFar_;
        const std::uint8_t* bytes = View(position, length, inPlace);
        error_ = error;
        lastEnd_ = lastEnd;
        lastWasFar_ = lastWasFar;
        return bytes;
    }

    static SystemReadCounts SystemReads();

  private:
    struct Buffer {
        std::int64_t start = 0;
        std::size_t length = 0;  // 0: holds nothing
        std::uint64_t lastUse = 0;
    };

    std::size_t CopyAnew(std::int64_t position, std::uint8_t* dest, std::size_t length);
    // Copies from the buffers, and for what they do not hold, from a buffer read first when
    // `readsBuffer`, else straight from the system.
    std::size_t CopyOut(std::int64_t position, std::uint8_t* dest, std::size_t length,
                        bool readsBuffer);
    const std::uint8_t* ViewAnew(std::int64_t position, std::size_t length, std::size_t& inPlace);
    // The buffer that holds the byte at `position`, read first if `read`; null when there is none
    // (or it cannot be read).
    const Buffer* BufferAt(std::int64_t position, bool read);
    const Buffer* ReadBuffer(std::int64_t position);
    std::uint8_t* BytesOf(const Buffer& buffer) {
        return bufferBytes_ + (&buffer - buffers_.data()) * kBufferSize;
    }
    // Whether the `length` bytes at `position` lie whole in the bytes of the last view.
    bool InView(std::int64_t position, std::size_t length) const {
        return position >= viewStart_ && position < viewEnd_ &&
               static_cast<std::size_t>(viewEnd_ - position) >= length;
    }
    // Reads straight from the system into `dest`, uncached.
    std::size_t ReadDirect(std::int64_t position, std::uint8_t* dest, std::size_t length);
    // Takes note of a request of `length` bytes at `position`, and says whether a miss there
    // reads a buffer (see the class).
    bool MissReadsBuffer(std::int64_t position, std::size_t length) {
        const bool far =
            position < lastEnd_ || position - lastEnd_ >= static_cast<std::int64_t>(kNearGap);
        const bool readsBuffer = !far || !lastWasFar_;
        lastWasFar_ = far;
        lastEnd_ = position + static_cast<std::int64_t>(length);
        return readsBuffer;
    }
    // Whether `position` lies at or past the end of a file whose size is known.
    bool IsPastEnd(std::int64_t position) const {
        return file_.Size() >= 0 && position >= file_.Size();
    }
    void ReadWhole();

    SystemFile file_;
    std::error_code openError_;
    std::error_code error_;
    // An input that cannot be read by position: its wholeSize_ bytes.
    std::unique_ptr<std::uint8_t[]> whole_;
    std::size_t wholeSize_ = 0;
    std::array<Buffer, kBufferCount> buffers_{};
    std::uint64_t uses_ = 0;
    // The buffers' bytes, kBufferSize for each, from a page boundary on (the system copies there
    // markedly faster), in an allocation made at the first miss.
    std::unique_ptr<std::uint8_t[]> allocation_;
    std::uint8_t* bufferBytes_ = nullptr;
    std::int64_t lastEnd_ = 0;  // where the bytes that the last request asked for end
    bool lastWasFar_ = false;   // whether it lay far from the request before it
    // The bytes that the last view handed out: the bytes from viewStart_ to viewEnd_ lie at
    // viewBytes_. Empty when viewStart_ == viewEnd_.
    std::int64_t viewStart_ = 0;
    std::int64_t viewEnd_ = 0;
    const std::uint8_t* viewBytes_ = nullptr;
    std::array<std::uint8_t, kMostViewed> scratch_{};  // a view that no buffer holds whole
};

}  // namespace d88
