// File names as the programs carry them: UTF-8 text on Windows, plain bytes on POSIX systems.
#pragma once

#include <filesystem>
#include <string_view>

namespace d88 {

// The operating system's form of a file name that the programs carry as a byte string. On
// Windows the name is UTF-8 (the programs take their command line as UTF-16 and convert it),
// and the path holds it as UTF-16 for the wide-character file functions; bytes that are not
// UTF-8 become U+FFFD, so such a name names no file rather than failing here. Elsewhere a name
// is bytes and passes unchanged. Every file the reader or the programs open, create, rename or
// compare is named through this.
std::filesystem::path NativePath(std::string_view name);

}  // namespace d88
