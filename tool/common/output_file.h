// Writing an output file all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace d88cut {

// Writes `size` bytes to the file `name`, replacing any file (or symbolic link) of that name.
// The bytes go to a new temporary file beside it, which takes the name only once it is written
// and closed whole; on failure the temporary file is removed, whatever stood at `name` is left
// as it was, and `reason` says what went wrong.
bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason);

// Where WriteWholeFile takes the bytes of a file too large to hold at once: it puts the next
// bytes, at most `room` of them, in `chunk` and sets `size` to how many (0 when there are no
// more). False, with `reason`, when they cannot be had; nothing is then written.
using ChunkSource = std::function<bool(std::uint8_t* chunk, std::size_t room, std::size_t& size,
                                       std::string& reason)>;

// The same all-or-nothing write, of the bytes that `source` gives, a chunk of at most
// `chunkSize` bytes at a time.
bool WriteWholeFile(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                    std::string& reason);

}  // namespace d88cut
