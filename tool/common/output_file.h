// Writing an output file all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace d88cut {

// Writes `size` bytes to the file `name`, replacing any file (or symbolic link) of that name.
// The bytes go to a new temporary file beside it, which takes the name only once it is written
// and closed whole; on failure the temporary file is removed, whatever stood at `name` is left
// as it was, and `reason` says what went wrong.
bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason);

}  // namespace d88cut
