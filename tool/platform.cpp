/*
 * Implements exclusive file creation, replacement by rename and the process number twice, and the
 * preprocessor compiles one set. Failures come back as null or false with the system's message in
 * `reason`, which success leaves untouched.
 */
#include "tool/platform.h"

#include <cerrno>
#include <system_error>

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
#include <unistd.h>
#endif

namespace d88cut::platform {
namespace {

// Takes errno values only; GetLastError codes are numbered differently and go through
// system_category.
std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

#ifdef _WIN32

std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason) {
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int error = errno;
        exists = error == EEXIST;
        reason = ErrnoText(error);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        // The message is taken before _close, which may change errno.
        reason = ErrnoText(errno);
        _close(fd);
    }
    return file;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    reason = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

#else

std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason) {
    // O_EXCL makes the check and the creation one step, so no other process can slip a file in
    // between; the umask narrows 0666.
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
    // rename fails with EXDEV when the two names lie on different file systems.
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    reason = ErrnoText(errno);
    return false;
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

#endif

}  // namespace d88cut::platform
