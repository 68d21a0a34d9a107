// A preload library for end-to-end tests (Linux): makes the flushes to stable storage fail, or
// take their time.
//
//   LD_PRELOAD=libd88_fail_syncs.so D88TEST_SYNC_FAIL=file|directory [D88TEST_SYNC_ERROR=E]
//       program ...
//   LD_PRELOAD=libd88_fail_syncs.so D88TEST_SYNC_DELAY_MS=MILLISECONDS program ...
//
// With D88TEST_SYNC_FAIL, every fsync() or fdatasync() of a regular file ("file") or of a
// directory ("directory") fails and syncs nothing: with EIO, as on a disk that has gone bad, or
// with the error that D88TEST_SYNC_ERROR names (EINVAL, ENOTSUP, EBADF or EISDIR, as file
// systems without such a sync give).
// With D88TEST_SYNC_DELAY_MS, every fsync() or fdatasync() of a regular file first waits that
// long (or until a signal comes), so that a test can signal a program while it writes a file.
// Other syncs go through unchanged.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Whether `fd` is of the kind that D88TEST_SYNC_FAIL names.
bool Fails(int fd) {
    const char* kind = std::getenv("D88TEST_SYNC_FAIL");
    struct stat status {};
    if (kind == nullptr || fstat(fd, &status) != 0) {
        return false;
    }
    return (std::strcmp(kind, "file") == 0 && S_ISREG(status.st_mode)) ||
           (std::strcmp(kind, "directory") == 0 && S_ISDIR(status.st_mode));
}

void WaitIfAsked(int fd) {
    const char* delay = std::getenv("D88TEST_SYNC_DELAY_MS");
    struct stat status {};
    if (delay == nullptr || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    const long milliseconds = std::strtol(delay, nullptr, 10);
    const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    (void)nanosleep(&wait, nullptr);  // a signal ends the wait
}

// The error that D88TEST_SYNC_ERROR names; EIO by default.
int FailingError() {
    const char* name = std::getenv("D88TEST_SYNC_ERROR");
    if (name == nullptr) {
        return EIO;
    }
    const struct {
        const char* name;
        int error;
    } errors[] = {{"EINVAL", EINVAL}, {"ENOTSUP", ENOTSUP}, {"EBADF", EBADF}, {"EISDIR", EISDIR}};
    for (const auto& known : errors) {
        if (std::strcmp(name, known.name) == 0) {
            return known.error;
        }
    }
    return EIO;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int Sync(int fd, const char* name) {
    WaitIfAsked(fd);
    if (Fails(fd)) {
        errno = FailingError();
        return -1;
    }
    return Next<int (*)(int)>(name)(fd);
}

}  // namespace

extern "C" {

int fsync(int fd) {
    return Sync(fd, "fsync");
}

int fdatasync(int fd) {
    return Sync(fd, "fdatasync");
}

}  // extern "C"
