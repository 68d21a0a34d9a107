// RunChild on POSIX systems: fork, pipes and exec.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace d88test {
namespace {

// In the child, after fork: set up its surroundings and become `program`. Never returns.
// `inFd` is the read end of the input pipe, or -1 for none.
[[noreturn]] void BecomeChild(const std::string& program, const std::vector<std::string>& argv,
                              const ChildOptions& options, int inFd, int outFd, int errFd) {
    const char* inputFile = options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str();
    const int stdinFd = inFd >= 0 ? inFd : open(inputFile, O_RDONLY);
    if (stdinFd < 0 || dup2(stdinFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) {
        _exit(126);
    }
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) {
        _exit(126);
    }
    if (options.fileSizeLimit) {
        // Writes past the limit then fail with EFBIG instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                           static_cast<rlim_t>(*options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(126);
        }
    }
    // Texts in English unless the test asks for another language: the machine's settings play
    // no part.
    if (setenv("LANGUAGE", "en", 1) != 0) {
        _exit(126);
    }
    if (options.user) {
        const auto [uid, gid] = *options.user;
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(126);
        }
    }
    for (const std::string& entry : options.environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos ||
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1) != 0) {
            _exit(126);
        }
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    _exit(127);
}

// Writes what `input` gives to `fd` until the input ends or the reader goes away, then closes
// `fd`. Runs on a thread of its own, which alone takes the SIGPIPE of a write that no one reads.
void FeedInput(const InputSource& input, int fd) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::vector<std::uint8_t> chunk(64 * 1024);
    bool readerGone = false;
    while (!readerGone) {
        const std::size_t size = input(chunk.data(), chunk.size());
        if (size == 0) {
            break;
        }
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = write(fd, chunk.data() + done, size - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else if (errno != EINTR) {
                readerGone = true;  // EPIPE: the child closed its standard input or ended
                break;
            }
        }
    }
    if (readerGone) {
        const timespec noWait{0, 0};
        (void)sigtimedwait(&pipeSignal, nullptr, &noWait);  // the SIGPIPE of the failed write
    }
    close(fd);
}

// Reads both pipes to their ends, whichever the child fills first.
void DrainPipes(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::string AsRedirected(const std::string& text) {
    return text;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& argv,
                     const ChildOptions& options) {
    ChildResult result;
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* ends : {inPipe, outPipe, errPipe}) {
            for (int i = 0; i < 2; ++i) {
                if (ends[i] >= 0) {
                    close(ends[i]);
                }
            }
        }
    };
    if ((options.input && pipe(inPipe) != 0) || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        closeAll();
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The child keeps no end of this process's: with the input's write end open, its
        // standard input would never end.
        for (const int end : {inPipe[1], outPipe[0], errPipe[0]}) {
            if (end >= 0) {
                close(end);
            }
        }
        BecomeChild(program, argv, options, inPipe[0], outPipe[1], errPipe[1]);
    }
    if (pid < 0) {
        closeAll();
        return result;
    }
    close(outPipe[1]);
    close(errPipe[1]);
    std::thread feeder;
    if (options.input) {
        close(inPipe[0]);
        feeder = std::thread(FeedInput, std::cref(options.input), inPipe[1]);
    }
    std::thread watcher;
    std::atomic<bool> ended{false};
    if (options.whileRunning) {
        watcher = std::thread(options.whileRunning, static_cast<long>(pid), std::cref(ended));
    }
    DrainPipes(outPipe[0], errPipe[0], result.out, result.err);
    ended = true;
    // The child is reaped only once the watcher is done, so that its number stays the child's.
    if (watcher.joinable()) {
        watcher.join();
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (feeder.joinable()) {
        feeder.join();
    }
    result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace d88test
