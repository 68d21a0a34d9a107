// Writing an output file all or nothing, durably, and never over what is not a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace common {

// The system operations that make a replacement durable, in the order they are taken. Tests
// and the benchmark put their own in place to watch them or make them fail.
struct ReplaceSteps {
    // Brings the bytes written to the open temporary file to stable storage.
    std::function<bool(std::FILE* file, std::string& reason)> flush;
    // Gives the closed temporary file `from` the name `to`, replacing what stands there.
    std::function<bool(const std::string& from, const std::string& to, std::string& reason)>
        replace;
    // Brings the new directory entry of `path` to stable storage.
    std::function<bool(const std::string& path, std::string& reason)> syncDirectory;
};

// The platform's own operations: fsync (FlushFileBuffers), rename, and a sync of the directory.
ReplaceSteps SystemReplaceSteps();

// What a program does with what already stands at an output's name.
enum class OutputKinds {
    // A file or a symbolic link (whatever it leads to) is replaced; anything else is refused.
    kFiles,
    // A file is replaced, and a character device or a FIFO, or a symbolic link that leads to
    // one, is written into as it stands, and so is the program's own standard output or
    // standard error under any of its names (/dev/stdout, or the file it was redirected to;
    // kStandardOutputName, "-", on every system).
    // Any other symbolic link is replaced where it leads to a file or to nothing, and refused
    // otherwise; anything else is refused.
    kFilesAndStreams,
};

// The name of the program's standard output where an output may be a stream: "-". A file of
// that name is reached as "./-".
constexpr const char* kStandardOutputName = "-";

// What became of an output.
struct OutputResult {
    enum class Outcome { kWritten, kRefused, kFailed };
    Outcome outcome = Outcome::kFailed;
    // kRefused: what stands at the name ("a directory stands at that name"); kFailed: why the
    // write failed.
    std::string reason;
    // The bytes went to the program's own standard output (kFilesAndStreams only).
    bool toStandardOutput = false;

    bool Written() const { return outcome == Outcome::kWritten; }
};

// Writes `size` bytes to the output `name`. A file takes its place durably: the bytes go to a
// new temporary file beside it (named "d88cut-PID-N.tmp", whatever the output's name), which is
// flushed to stable storage and closed, and only then takes the name; the directory is synced
// after that. So a crash or a power loss at any point leaves either what stood at `name` before
// or the whole new file, and a signal that ends the program removes the temporary file (see
// platform::CreateTemporaryFile). On failure the temporary file is removed and whatever stood
// at `name` is left as it was, unless it was the sync of the directory that failed: the new
// file then stands at the name, but may not survive a power loss. A device or FIFO is written
// into directly (kFilesAndStreams), with no temporary file and no flush to stable storage.
OutputResult WriteOutput(const std::string& name, const std::uint8_t* data, std::size_t size,
                         OutputKinds kinds);

// Where WriteOutput takes the bytes of a file too large to hold at once: it puts the next
// bytes, at most `room` of them, in `chunk` and sets `size` to how many (0 when there are no
// more). False, with `reason`, when they cannot be had; nothing is then written.
using ChunkSource = std::function<bool(std::uint8_t* chunk, std::size_t room, std::size_t& size,
                                       std::string& reason)>;

// The same, of the bytes that `source` gives, a chunk of at most `chunkSize` bytes at a time.
// Into a device or FIFO the bytes before a failure of the source have gone already.
OutputResult WriteOutput(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                         OutputKinds kinds);

// WriteOutput of a file (OutputKinds::kFiles), true when it was written; `reason` says why
// not.
bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason);

// The same with other steps in place of the system's.
bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason, const ReplaceSteps& steps);

// The same, of the bytes that `source` gives.
bool WriteWholeFile(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                    std::string& reason);

}  // namespace common
