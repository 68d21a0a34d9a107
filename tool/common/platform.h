// The few operations whose form differs between POSIX systems and Windows. A path here is a
// file name as the programs carry it: UTF-8 on Windows, reaching the system through the
// wide-character functions (see d88::NativePath); bytes elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace common::platform {

// What stands at a name.
enum class EntryKind {
    kNothing,  // no entry, or none that the system lets the program look at
    kFile,
    kLink,  // a symbolic link, whatever it leads to
    kDirectory,
    kCharacterDevice,
    kFifo,
    kBlockDevice,
    kSocket,
    kOther,
};

// What stands at `path` itself (a symbolic link is not followed), or with `followLinks` what it
// leads to.
EntryKind KindAt(const std::string& path, bool followLinks);

// The characters that end a folder's part of a path: "/", and on Windows "\" and ":" too.
extern const char* const kFolderSeparators;

// Whether the commands that messages suggest are typed into Windows' cmd (true on Windows),
// rather than into a POSIX shell.
extern const bool kCommandsAreForCmd;

// Why a temporary file could not be made.
enum class CreateFailure {
    kNone,
    kNameTaken,     // something stands at its name
    kFolderDenies,  // no file can be made in its folder: the folder may not be written by this
                    // user, or lies on a read-only file system
    kOther,
};

// Creates the temporary file `path` for binary writing, failing if anything (a file, a
// directory, a link) already stands there. Null on failure, with the reason in `reason` and
// what kind of failure it was in `failure`. Until it is renamed by
// ReplaceFile or removed by RemoveTemporaryFile, the file is removed when a signal ends the
// program (SIGINT, SIGTERM, SIGHUP or SIGPIPE, each unless the program ignores it; on Windows
// Ctrl+C, Ctrl+Break, the closing of the console, logoff and shutdown), and the program then
// ends as that signal ends it. One temporary file is guarded at a time.
std::FILE* CreateTemporaryFile(const std::string& path, CreateFailure& failure,
                               std::string& reason);

// Gives the new file `file` (a temporary file just made) what the file at `original` has of its
// own, as editors keep it when they save: on POSIX systems its permission bits (not the
// set-user-ID, set-group-ID and sticky bits), and its owner and group as far as this user may
// give them (root any, others a group they belong to); on Windows its hidden, system and
// not-indexed attributes. Nothing where no file stands at `original` (a symbolic link is not
// followed). False, with the reason, where the permission bits cannot be given.
bool TakeAttributesOf(const std::string& original, std::FILE* file, std::string& reason);

// Whether this user may write the file that stands at `path` (a symbolic link is not followed):
// false, with the reason ("Permission denied"), where the file's permissions deny it (root may
// write any file), or on Windows where the file is read-only. True where no file stands there.
bool MayWriteFileAt(const std::string& path, std::string& reason);

// Gives the file `from` the name `to` in one step, replacing what stands at `to` (a symbolic
// link is replaced, not followed). The temporary file `from` is no longer guarded then.
bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason);

// Removes the temporary file `path`, best effort, and stops guarding it.
void RemoveTemporaryFile(const std::string& path);

// Writes what `file` still buffers and makes all its bytes reach stable storage, so that they
// survive a power loss (the file stays open). False, with the reason, when that fails; a file
// system that has no such flush for the file counts as done.
bool FlushToStableStorage(std::FILE* file, std::string& reason);

// Makes the directory entry of `path` (say, a file just renamed into place) reach stable
// storage, where the system needs that asked apart from the file's own bytes. False, with the
// reason, when the directory cannot be opened or its sync fails; a file system that has no
// sync of directories counts as done.
bool SyncDirectoryOf(const std::string& path, std::string& reason);

// Opens the character device or FIFO that `path` leads to (a terminal, /dev/null, a named pipe;
// on Windows a device such as NUL, or a pipe) for binary writing as it stands: nothing is
// created, truncated or replaced. Null when `path` leads to no such thing; `reason` is then
// empty, or says why a device or FIFO there could not be opened. Opening a FIFO waits for its
// reader.
std::FILE* OpenStream(const std::string& path, std::string& reason);

// 1 when `path` leads to the very file the program's standard output writes to (/dev/stdout,
// or the file standard output was redirected to), 2 for standard error, 0 otherwise (always on
// Windows).
int StandardStreamAt(const std::string& path);

// The program's standard input (the FILE "-" of a command line) as a file that the reader opens
// by name. On POSIX systems that is /dev/stdin, which the reader then reads as it reads any file
// or pipe. Windows has no such name: there it is the file that standard input was redirected
// from, or else a temporary file that holds what standard input delivered, read whole on the
// first call (up to d88::kMaxStreamedInput bytes) and removed by the system when the program
// ends, however it ends. Every call gives the same.
struct StandardInputFile {
    std::string path;
    std::error_code openError;  // why no such file could be made
    std::error_code readError;  // why standard input could not be read whole (file_too_large:
                                // it holds more than d88::kMaxStreamedInput bytes)
};
const StandardInputFile& StandardInput();

// Puts standard output in binary mode where the system tells text from binary streams (Windows,
// whose text mode would write "\n" as "\r\n"), for bytes to go through it as they are, and
// returns the mode to hand back to RestoreStandardOutputMode; elsewhere it does nothing.
int StandardOutputInBinaryMode();
void RestoreStandardOutputMode(int mode);

// EBADF when the program's standard output is closed, or open only for reading (as where it
// was started with standard output closed and a file it opened took its number); 0 otherwise.
int StandardOutputUnwritable();

// Whether a new file at `output` would take the place of the input `input`: the entry
// `output` itself (a symbolic link is not followed) is the input's own entry or the file the
// input leads to, by the same name or another hard link. False when `output` names nothing,
// or the system cannot tell.
bool TakesThePlaceOf(const std::string& output, const std::string& input);

// A number that tells this process apart from others running now, for temporary names.
unsigned long ProcessId();

// Whether a process of the number `id` runs now on this system (also where it belongs to
// another user); true where the system cannot tell. A number may have been given to another
// process since.
bool ProcessRuns(unsigned long id);

// A lock on a folder, which one process at a time may hold: on POSIX systems an flock() of
// the folder itself, on Windows the hidden file "d88cut.lock" in it, opened for no one else and
// removed once closed. The system lets it go when the process ends, however it ends; nothing
// stays in the folder, but for the empty lock file that a power loss can leave on Windows,
// which the next holder takes over.
class FolderLock {
  public:
    enum class Taken {
        kTaken,
        kHeldElsewhere,  // another process holds it (only where Take does not wait)
        kNotOffered,     // the folder cannot be locked: it cannot be opened, or its file
                         // system has no such locks
    };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `folder`; with `wait`, waits for as long as another process holds it.
    Taken Take(const std::string& folder, bool wait);

  private:
    std::intptr_t handle_ = -1;
};

// Decodes `in` as Shift_JIS (the Windows code page 932 form of it) into UTF-8, through the
// system's own converter. False, with `out` unspecified, when any byte of `in` does not decode
// (also a lead byte without its second byte).
bool ShiftJisToUtf8(std::string_view in, std::string& out);

// ---- Started from Explorer
// A console program that Explorer starts, for a file dropped onto it or a double-click, gets a
// console window of its own, which closes as soon as the program ends.

// Whether the program is the only process of its console (GetConsoleProcessList gives 1), as
// it is when Explorer started it; a program started from cmd, PowerShell or a script shares
// the console with them. Under Wine a program started from a Unix terminal is the only Windows
// process of the console that the terminal becomes, though a shell shares it: there a console
// counts only while it has a window on the screen. Always false elsewhere than on Windows.
bool AloneInItsConsole();

// Waits until a key is pressed in the program's console; keys that only change others (Shift,
// Ctrl, Alt, the Windows keys, the locks) do not count. Returns at once where there is no
// console input to wait on, and always elsewhere than on Windows.
void WaitForKeyPress();

// Makes the folder `path` where nothing stands, or takes the folder that stands there (or that
// a link there leads to). False when something else stands there (`blocked` set), or when the
// folder cannot be made, with the system's reason in `reason` (UTF-8, as the programs' new
// texts are).
bool MakeFolder(const std::string& path, bool& blocked, std::string& reason);

}  // namespace common::platform
