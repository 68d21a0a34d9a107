#include "tool/common/platform.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "d88/native_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// <windows.h> makes ReplaceFile a macro for its own ReplaceFileA; ours keeps its name.
#undef ReplaceFile
#else
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#endif

namespace common::platform {
namespace {

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

#ifdef _WIN32

std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason) {
    const int fd = _wopen(d88::NativePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int error = errno;
        exists = error == EEXIST;
        reason = ErrnoText(error);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        reason = ErrnoText(errno);
        _close(fd);
    }
    return file;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
    if (MoveFileExW(d88::NativePath(from).c_str(), d88::NativePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    reason = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
}

bool FlushToStableStorage(std::FILE* file, std::string& reason) {
    if (std::fflush(file) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || FlushFileBuffers(handle) == 0) {
        reason = std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

void SyncDirectoryOf(const std::string& /*path*/) {
    // Windows has no sync of a directory: a rename is recorded in the file system's journal.
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

bool ShiftJisToUtf8(std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    constexpr UINT kShiftJisCodePage = 932;
    const int inLength = static_cast<int>(in.size());
    const int wideLength = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, in.data(),
                                               inLength, nullptr, 0);
    if (wideLength <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, in.data(), inLength,
                            wide.data(), wideLength) != wideLength) {
        return false;
    }
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (utf8Length <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(utf8Length));
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), utf8Length, nullptr,
                               nullptr) == utf8Length;
}

#else

std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        exists = error == EEXIST;
        reason = ErrnoText(error);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        reason = ErrnoText(errno);
        close(fd);
    }
    return file;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    reason = ErrnoText(errno);
    return false;
}

bool FlushToStableStorage(std::FILE* file, std::string& reason) {
    if (std::fflush(file) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    int result = 0;
    do {
        result = fsync(fileno(file));
    } while (result != 0 && errno == EINTR);
    // EINVAL: a file system that has nothing to sync for this file.
    if (result != 0 && errno != EINVAL) {
        reason = ErrnoText(errno);
        return false;
    }
    return true;
}

void SyncDirectoryOf(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    (void)fsync(fd);  // best effort, see the header
    close(fd);
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

bool ShiftJisToUtf8(std::string_view in, std::string& out) {
    out.clear();
    // CP932 is the form that Japanese disks were written in (0x5C is a backslash); not every C
    // library knows it by that name.
    // iconv_open's failure value is (iconv_t)-1, a pointer made from an integer.
    iconv_t failed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == failed) {
        converter = iconv_open("UTF-8", "SHIFT_JIS");
    }
    if (converter == failed) {
        return false;
    }
    std::string input(in);  // iconv's input pointer is not const everywhere
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    bool decoded = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            decoded = false;  // EILSEQ: no such character; EINVAL: cut short
            break;
        }
    }
    iconv_close(converter);
    return decoded;
}

#endif

}  // namespace common::platform
