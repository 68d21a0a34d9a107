#include "d88/image_file.h"

#include <algorithm>
#include <filesystem>
#include <ios>
#include <limits>

namespace d88 {

bool ImageFile::Open(const char* path) {
    Close();
    // Some systems let a directory be opened like a file; it holds no image all the same.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false;
    }
    stream_.open(path, std::ios::in | std::ios::binary);
    return stream_.is_open();
}

void ImageFile::Close() {
    if (stream_.is_open()) {
        stream_.close();
    }
    stream_.clear();
}

std::size_t ImageFile::ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length) {
    if (!stream_.is_open() || position < 0 || length == 0) {
        return 0;
    }
    stream_.clear();  // a read that met the end of the file must not spoil the next seek
    stream_.seekg(static_cast<std::streamoff>(position), std::ios::beg);
    if (!stream_) {
        return 0;
    }
    const auto wanted = static_cast<std::streamsize>(
        std::min<std::size_t>(length, std::numeric_limits<std::streamsize>::max()));
    stream_.read(reinterpret_cast<char*>(dest), wanted);
    return static_cast<std::size_t>(stream_.gcount());
}

}  // namespace d88
