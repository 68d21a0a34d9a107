// The operating system's side of reading an image file: the one place in the reader whose form
// differs between POSIX systems and Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace d88 {

#ifdef _WIN32
// The category of the system's error numbers (GetLastError), for every error code that the
// programs make of one: its texts are the system's own messages, in UTF-8, without the line end
// ("\r\n") that each comes with, so that a message ends its line where the programs end it.
// Otherwise it is the standard system category (the same conditions).
const std::error_category& SystemErrorCategory();
#endif

// A file opened for reading only, by name. A regular file is read by position; anything else
// (a pipe, a terminal, a character device) can only be read front to back.
class SystemFile {
  public:
    SystemFile() = default;
    ~SystemFile() { Close(); }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    // Opens `path` (see NativePath) for reading, closing any file opened before. False, with
    // the reason in `error`, when it cannot be opened; a directory cannot.
    bool Open(const char* path, std::error_code& error);
    void Close();
    bool IsOpen() const {
#ifdef _WIN32
        return handle_ != nullptr;
#else
        return fd_ >= 0;
#endif
    }

    // Whether the file can be read by position: a regular file (or a disk device).
    bool IsSeekable() const {
        return seekable_;
    }

    // The size of a regular file or a disk device when it was opened; -1 for anything else, or
    // when the system cannot tell.
    std::int64_t Size() const {
        return size_;
    }

    // Reads up to `length` bytes from byte `position` of a seekable file into `dest`. Returns how
    // many arrived: fewer only at the end of the file, or when the read failed, which sets
    // `error` (the end of the file is no error).
    std::size_t ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length,
                       std::error_code& error);

    // Reads the next bytes of the file, as many as come in one request, up to `length`. 0 at
    // the end of the file, or when the read failed, which sets `error`.
    std::size_t ReadNext(std::uint8_t* dest, std::size_t length, std::error_code& error);

  private:
    // Whether a read from `position` that came back short after `done` bytes has reached the
    // size the file had when it was opened: then it met the end of the file, and a further
    // request would only confirm it. Elsewhere a short read says nothing (a file system may
    // deliver less than was asked), and the reading goes on.
    bool EndsAtKnownSize(std::int64_t position, std::size_t done) const {
        return size_ >= 0 && position + static_cast<std::int64_t>(done) >= size_;
    }

#ifdef _WIN32
    void* handle_ = nullptr;  // a HANDLE; null when closed
#else
    int fd_ = -1;
#endif
    bool seekable_ = false;
    std::int64_t size_ = -1;
};

}  // namespace d88
