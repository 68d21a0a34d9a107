// The few file operations whose form differs between POSIX systems and Windows.
#pragma once

#include <cstdio>
#include <string>

namespace d88cut::platform {

// Creates `path` for binary writing, failing if anything (a file, a directory, a link) already
// stands there. Null on failure, with the reason in `reason`; `exists` tells whether the
// failure was that something stood there.
std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason);

// Gives the file `from` the name `to` in one step, replacing what stands at `to` (a symbolic
// link is replaced, not followed).
bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason);

// A number that tells this process apart from others running now, for temporary names.
unsigned long ProcessId();

}  // namespace d88cut::platform
