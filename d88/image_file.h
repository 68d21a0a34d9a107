// Positional, read-only access to the bytes of a D88 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace d88 {

class ImageFile {
  public:
    // Opens `path` for binary reading, closing any file opened before. False when it cannot be
    // opened; no file is open then.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return stream_.is_open(); }

    // Copies up to `length` bytes from byte `position` of the file into `dest` and returns how
    // many arrived: fewer at the end of the file, 0 for a negative position or a failed seek.
    std::size_t ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length);

  private:
    std::ifstream stream_;
};

}  // namespace d88
