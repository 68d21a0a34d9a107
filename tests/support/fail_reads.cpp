// A preload library for end-to-end tests (Linux): makes the reads of one file fail with EIO,
// as a failing USB stick or network share does, from a chosen byte offset on.
//
//   LD_PRELOAD=libd88_fail_reads.so D88TEST_FAIL_PATH=FILE D88TEST_FAIL_FROM=OFFSET
//       [D88TEST_FAIL_TO=END] program ...
//
// Every read(), pread() or pread64() of FILE (whatever name it was opened by: the file is known
// by its device and inode) that would deliver a byte at OFFSET or later (and before END, when
// given) fails with EIO and delivers nothing. Reads of other files, and reads wholly outside
// those bytes, go through unchanged. FILE may be a pipe: its bytes are counted as they are
// read, so that a read fails once OFFSET bytes have come through.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct Target {
    bool active = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t failFrom = 0;
    off_t failTo = -1;  // -1: no end
};

const Target& TheTarget() {
    static const Target target = [] {
        Target made;
        const char* path = std::getenv("D88TEST_FAIL_PATH");
        const char* from = std::getenv("D88TEST_FAIL_FROM");
        struct stat status {};
        if (path != nullptr && from != nullptr && stat(path, &status) == 0) {
            made.active = true;
            made.device = status.st_dev;
            made.inode = status.st_ino;
            made.failFrom = static_cast<off_t>(std::strtoll(from, nullptr, 10));
            if (const char* to = std::getenv("D88TEST_FAIL_TO")) {
                made.failTo = static_cast<off_t>(std::strtoll(to, nullptr, 10));
            }
        }
        return made;
    }();
    return target;
}

// Whether `fd` is the target file.
bool IsTarget(int fd) {
    const Target& target = TheTarget();
    struct stat status {};
    return target.active && fstat(fd, &status) == 0 && status.st_dev == target.device &&
           status.st_ino == target.inode;
}

// Whether a read of `count` bytes at `offset` of `fd` reaches the failing part of the target.
bool Fails(int fd, off_t offset, size_t count) {
    const Target& target = TheTarget();
    return count != 0 && IsTarget(fd) && offset + static_cast<off_t>(count) > target.failFrom &&
           (target.failTo < 0 || offset < target.failTo);
}

// Bytes that reads have delivered from a target that cannot seek (the programs read one input).
off_t pipeRead = 0;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    off_t position = lseek(fd, 0, SEEK_CUR);
    const bool seekable = position >= 0;
    if (!seekable) {
        position = pipeRead;
    }
    if (Fails(fd, position, count)) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = next(fd, buffer, count);
    if (!seekable && got > 0 && IsTarget(fd)) {
        pipeRead += got;
    }
    return got;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (Fails(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    if (Fails(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count, offset);
}

}  // extern "C"
