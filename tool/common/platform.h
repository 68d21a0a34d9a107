// The few operations whose form differs between POSIX systems and Windows. A path here is a
// file name as the programs carry it: UTF-8 on Windows, reaching the system through the
// wide-character functions (see d88::NativePath); bytes elsewhere.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace common::platform {

// Creates `path` for binary writing, failing if anything (a file, a directory, a link) already
// stands there. Null on failure, with the reason in `reason`; `exists` tells whether the
// failure was that something stood there.
std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason);

// Gives the file `from` the name `to` in one step, replacing what stands at `to` (a symbolic
// link is replaced, not followed).
bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason);

// Writes what `file` still buffers and makes all its bytes reach stable storage, so that they
// survive a power loss (the file stays open). False, with the reason, when that fails.
bool FlushToStableStorage(std::FILE* file, std::string& reason);

// Makes the directory entry of `path` (say, a file just renamed into place) reach stable
// storage, where the system needs that asked apart from the file's own bytes. Best effort: a
// directory that cannot be opened or synced leaves the rename as durable as the system makes
// it anyway, and the file itself is whole either way.
void SyncDirectoryOf(const std::string& path);

// A number that tells this process apart from others running now, for temporary names.
unsigned long ProcessId();

// Decodes `in` as Shift_JIS (the Windows code page 932 form of it) into UTF-8, through the
// system's own converter. False, with `out` unspecified, when any byte of `in` does not decode
// (also a lead byte without its second byte).
bool ShiftJisToUtf8(std::string_view in, std::string& out);

}  // namespace common::platform
