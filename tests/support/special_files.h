// What the tests of outputs make stand at an output's name (POSIX): FIFOs, sockets, device
// nodes; the temporary files that a write leaves; and a child signalled while it writes.
#pragma once

#ifndef _WIN32

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace d88test {

enum class Special { kFifo, kSocket, kCharacterDevice };

// Makes a `kind` at `path`: a FIFO, a bound socket, or a device node with the numbers of
// /dev/null (which only root may make). False, with `whyNot`, where it cannot be made here.
inline bool MakeSpecial(const std::filesystem::path& path, Special kind, std::string& whyNot) {
    int result = -1;
    switch (kind) {
        case Special::kFifo:
            result = mkfifo(path.c_str(), 0666);
            break;
        case Special::kSocket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.native().size() >= sizeof address.sun_path) {
                whyNot = "the socket's path is too long";
                return false;
            }
            std::strcpy(address.sun_path, path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            close(fd);  // the socket's entry stays
            break;
        }
        case Special::kCharacterDevice:
            if (geteuid() != 0) {
                whyNot = "only root may make a device node";
                return false;
            }
            result = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
            break;
    }
    if (result != 0) {
        whyNot = std::strerror(errno);
        return false;
    }
    return true;
}

// Whether a `kind` still stands at `path`.
inline bool IsSpecial(const std::filesystem::path& path, Special kind) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return false;
    }
    switch (kind) {
        case Special::kFifo:
            return S_ISFIFO(status.st_mode);
        case Special::kSocket:
            return S_ISSOCK(status.st_mode);
        case Special::kCharacterDevice:
            return S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
    }
    return false;
}

// The temporary files of a write ("d88cut-PID-N.tmp") in `dir`.
inline std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("d88cut-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// For ChildOptions::whileRunning: sends `signalNumber` to the child as soon as a temporary file
// stands in `dir`, that is, while the child writes a file; nothing when the child ends first.
// `sent` says whether it was sent. A child that has made no temporary file after half a minute
// is killed, so that a test of a slowed-down write ends.
inline std::function<void(long, const std::atomic<bool>&)> SignalWhileWriting(
    const std::filesystem::path& dir, int signalNumber, std::atomic<bool>& sent) {
    return [dir, signalNumber, &sent](long pid, const std::atomic<bool>& ended) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended) {
            if (!TemporaryFilesIn(dir).empty()) {
                sent = kill(static_cast<pid_t>(pid), signalNumber) == 0;
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                (void)kill(static_cast<pid_t>(pid), SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
}

// NAME=VALUE entries that preload `library` (a path) with the settings `settings`.
inline std::vector<std::string> Preloading(const std::string& library,
                                           std::vector<std::string> settings) {
    settings.push_back("LD_PRELOAD=" + library);
    // The preloaded library comes before the sanitizer's runtime.
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
        asan = std::string(options) + ":" + asan;
    }
    settings.push_back("ASAN_OPTIONS=" + asan);
    return settings;
}

}  // namespace d88test

#endif  // _WIN32
