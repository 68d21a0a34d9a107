#include "d88/system_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "d88/native_path.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace d88 {
namespace {

// The most that one request to the system asks for; larger reads take several.
constexpr std::size_t kMaxRequest = std::size_t{1} << 30;

}  // namespace

#ifdef _WIN32

namespace {

class SystemErrors final : public std::error_category {
  public:
    const char* name() const noexcept override { return "system"; }

    // The system's own message, from FormatMessageW in the user's UI language, as UTF-8 (the
    // standard category's is in the ANSI code page, and keeps the line end of a message in
    // another language than English: "。\r\n" in Japanese).
    std::string message(int value) const override {
        wchar_t* text = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(value), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
        LocalFree(text);
        // An English message ends in ".", which the standard category drops as well: the programs
        // put the message inside a sentence of their own.
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' ||
                                 wide.back() == L' ' || wide.back() == L'.')) {
            wide.pop_back();
        }
        if (wide.empty()) {
            return "error " + std::to_string(value);
        }
        const int wideLength = static_cast<int>(wide.size());
        const int utf8Length =
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(utf8Length > 0 ? utf8Length : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr,
                            nullptr);
        return utf8;
    }

    std::error_condition default_error_condition(int value) const noexcept override {
        return std::system_category().default_error_condition(value);
    }
};

std::error_code LastError() {
    return {static_cast<int>(GetLastError()), SystemErrorCategory()};
}

}  // namespace

const std::error_category& SystemErrorCategory() {
    static const SystemErrors category;
    return category;
}

bool SystemFile::Open(const char* path, std::error_code& error) {
    Close();
    const std::filesystem::path name = NativePath(path);
    // CreateFileW with these flags refuses a directory as access denied, so the attributes are
    // asked first to report the real reason.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // Others may go on reading, writing, renaming or deleting the file meanwhile, as on POSIX.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        return false;
    }
    handle_ = handle;
    seekable_ = GetFileType(handle) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    // When this fails, or the handle is no disk file, size_ keeps the -1 that Close set.
    if (seekable_ && GetFileSizeEx(handle, &size) != 0) {
        size_ = size.QuadPart;
    }
    return true;
}

void SystemFile::Close() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
    seekable_ = false;
    size_ = -1;
}

std::size_t SystemFile::ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length,
                               std::error_code& error) {
    std::size_t done = 0;
    while (done < length) {
        const auto at = static_cast<std::uint64_t>(position) + done;
        // The position travels with each request, split into halves: 0x180000000 gives OffsetHigh
        // 1 and Offset 0x80000000.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const auto ask = static_cast<DWORD>(std::min(length - done, kMaxRequest));
        DWORD got = 0;
        if (ReadFile(static_cast<HANDLE>(handle_), dest + done, ask, &got, &where) == 0) {
            // A read starting at or past the end fails with this code instead of returning 0
            // bytes; it ends the loop without an error, and what arrived before still counts.
            if (GetLastError() != ERROR_HANDLE_EOF) {
                error = LastError();
            }
            break;
        }
        if (got == 0) {
            break;
        }
        done += got;
        if (got < ask && EndsAtKnownSize(position, done)) {
            break;
        }
    }
    return done;
}

std::size_t SystemFile::ReadNext(std::uint8_t* dest, std::size_t length, std::error_code& error) {
    // The cap also keeps the count within a DWORD.
    const auto ask = static_cast<DWORD>(std::min(length, kMaxRequest));
    DWORD got = 0;
    if (ReadFile(static_cast<HANDLE>(handle_), dest, ask, &got, nullptr) == 0) {
        // The writer of a pipe closing it is the pipe's end of file.
        if (GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF) {
            error = LastError();
        }
        return 0;
    }
    return got;
}

#else

bool SystemFile::Open(const char* path, std::error_code& error) {
    Close();
    int fd = -1;
    do {
        fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return false;
    }
    struct stat status {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file opened.
    // A directory opens read-only without complaint and is caught below.
    if (fstat(fd, &status) != 0) {
        // errno is copied before close, which may overwrite it.
        error = {errno, std::generic_category()};
        close(fd);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
        close(fd);
        return false;
    }
    fd_ = fd;
    seekable_ = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
    if (S_ISREG(status.st_mode)) {
        size_ = status.st_size;
    } else if (S_ISBLK(status.st_mode)) {
        // A disk device tells its size only by where its end lies; reads are by position, so
        // the position this leaves does not matter.
        const off_t end = lseek(fd, 0, SEEK_END);
        size_ = end >= 0 ? end : -1;
    }
    return true;
}

void SystemFile::Close() {
    // The reset to -1 makes a repeated Close, as from Open or the destructor, do nothing.
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    seekable_ = false;
    size_ = -1;
}

std::size_t SystemFile::ReadAt(std::int64_t position, std::uint8_t* dest, std::size_t length,
                               std::error_code& error) {
    std::size_t done = 0;
    while (done < length) {
        const auto at = position + static_cast<std::int64_t>(done);
        // Where off_t has 32 bits, the cast below would cut a larger position; it counts as past
        // the end instead.
        if (at > std::numeric_limits<off_t>::max()) {
            break;
        }
        const ssize_t got =
            pread(fd_, dest + done, std::min(length - done, kMaxRequest), static_cast<off_t>(at));
        // A signal came before any data: `done` is unchanged, so the same request is made again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = {errno, std::generic_category()};
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        // With a size of 1000, reading 200 bytes from 900 brings 100; 900 + 100 reaches the size,
        // which saves a pread that would return 0.
        if (done < length && EndsAtKnownSize(position, done)) {
            break;
        }
    }
    return done;
}

// Not const, though it changes no field: it moves the file's position.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t SystemFile::ReadNext(std::uint8_t* dest, std::size_t length, std::error_code& error) {
    for (;;) {
        const ssize_t got = read(fd_, dest, std::min(length, kMaxRequest));
        // A short count is returned as it is, since waiting to fill `dest` could block on a pipe;
        // only an interrupted read is repeated.
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            error = {errno, std::generic_category()};
            return 0;
        }
    }
}

#endif

}  // namespace d88
