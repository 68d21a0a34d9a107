// The operating system's side of reading an image file: the one place in the reader whose form
// differs between POSIX systems and Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace d88 {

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
    bool IsOpen() const;

    // Whether the file can be read by position: a regular file (or a disk device).
    bool IsSeekable() const { return seekable_; }

    // Reads up to `length` bytes from byte `position` of a seekable file into `dest`. Returns how
    // many arrived: fewer only at the end of the file, or when the read failed, which sets
    // `error` (the end of the file is no error).
    std::size_t ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length,
                       std::error_code& error);

    // Reads the next bytes of the file, as many as come in one request, up to `length`. 0 at
    // the end of the file, or when the read failed, which sets `error`.
    std::size_t ReadNext(std::uint8_t* dest, std::size_t length, std::error_code& error);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;  // a HANDLE; null when closed
#else
    int fd_ = -1;
#endif
    bool seekable_ = false;
};

}  // namespace d88
