// Writing an output file all or nothing, durably, and never over what is not a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tool/common/platform.h"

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
    // kFailed because no file can be made in the output's folder at all (the folder may not be
    // written by this user, or lies on a read-only file system): no other output there can be
    // written either.
    bool folderDenies = false;

    bool Written() const { return outcome == Outcome::kWritten; }
};

// Writes `size` bytes to the output `name`. A file that this user may not write (see
// platform::MayWriteFileAt) is not replaced: that fails as opening it for writing fails
// ("Permission denied"). A file takes its place durably: the bytes go to a
// new temporary file beside it (named "d88cut-PID-N.tmp", whatever the output's name), which is
// flushed to stable storage and closed, and only then takes the name; the directory is synced
// after that. So a crash or a power loss at any point leaves either what stood at `name` before
// or the whole new file, and a signal that ends the program removes the temporary file (see
// platform::CreateTemporaryFile). On failure the temporary file is removed and whatever stood
// at `name` is left as it was, unless it was the sync of the directory that failed: the new
// file then stands at the name, but may not survive a power loss. A file that takes the place of
// another keeps what that one had of its own, its permission bits, owner and group (see
// platform::TakeAttributesOf); a new one has the mode that the umask gives. A device or FIFO is
// written into directly (kFilesAndStreams), with no temporary file and no flush to stable storage.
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

// How old a temporary file left in a folder must be before a run takes it for a killed run's
// leftover: older than any write of a file takes.
constexpr std::chrono::minutes kLeftoverAge{5};

// Removes from `folder` the temporary files ("d88cut-PID-N.tmp") that runs which ended without
// removing them (killed, or stopped by a power loss) left there: those whose process no longer
// runs and that were last written more than kLeftoverAge ago. A number may since have been
// given to another process, and its file then stays; it goes once that process has ended. Only
// files go, never a link or a folder of such a name; what cannot be removed stays.
void RemoveLeftoverTemporaryFiles(const std::string& folder);

// A run's hold on the folder it writes its outputs into, for the time of its writes: runs into
// one folder take turns (see platform::FolderLock), so that the files that a run writes there
// all come from that run, not some from another that wrote at the same time. Taking it waits
// for as long as another run holds the folder, calling `onWait` once first to say so. Once the
// folder is held, the leftovers of killed runs in it are removed (RemoveLeftoverTemporaryFiles):
// no live run that holds the folder is writing there then, and those that do not hold it are
// told apart by their process and the age of their file. Where the folder cannot be locked
// (a file system without locks, a folder that this user may not read), the run goes on
// without the hold. `folder` is "" or "." for the current folder.
class OutputFolderHold {
  public:
    OutputFolderHold(const std::string& folder, const std::function<void()>& onWait);

  private:
    platform::FolderLock lock_;
};

}  // namespace common
