// Writing an output file all or nothing, durably.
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
    // Brings the new directory entry of `path` to stable storage, best effort.
    std::function<void(const std::string& path)> syncDirectory;
};

// The platform's own operations: fsync (FlushFileBuffers), rename, and a sync of the directory.
ReplaceSteps SystemReplaceSteps();

// Writes `size` bytes to the file `name`, replacing any file (or symbolic link) of that name.
// The bytes go to a new temporary file beside it, which is flushed to stable storage and
// closed, and only then takes the name; the directory is synced after that. So a crash or a
// power loss at any point leaves either what stood at `name` before or the whole new file. On
// failure the temporary file is removed, whatever stood at `name` is left as it was, and
// `reason` says what went wrong.
bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason);

// The same with other steps in place of the system's.
bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason, const ReplaceSteps& steps);

// Where WriteWholeFile takes the bytes of a file too large to hold at once: it puts the next
// bytes, at most `room` of them, in `chunk` and sets `size` to how many (0 when there are no
// more). False, with `reason`, when they cannot be had; nothing is then written.
using ChunkSource = std::function<bool(std::uint8_t* chunk, std::size_t room, std::size_t& size,
                                       std::string& reason)>;

// The same all-or-nothing write, of the bytes that `source` gives, a chunk of at most
// `chunkSize` bytes at a time.
bool WriteWholeFile(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                    std::string& reason);

}  // namespace common
