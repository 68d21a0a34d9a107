#include "tool/common/output_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "d88/native_path.h"
#include "tool/common/platform.h"

namespace common {
namespace {

using platform::EntryKind;
using Outcome = OutputResult::Outcome;

// Temporary names left by a run that was killed are passed over, up to this many.
constexpr int kTemporaryNameAttempts = 100;

// A temporary name in the output's folder, as short as it can be, so that it fits wherever the
// output's own name fits.
std::string TemporaryName(const std::string& name, int attempt) {
    const std::size_t folderEnd = name.find_last_of(platform::kFolderSeparators);
    const std::string folder = folderEnd == std::string::npos ? "" : name.substr(0, folderEnd + 1);
    return folder + "d88cut-" + std::to_string(platform::ProcessId()) + "-" +
           std::to_string(attempt) + ".tmp";
}

std::FILE* CreateTemporaryFile(const std::string& name, std::string& temporary,
                               platform::CreateFailure& failure, std::string& reason) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = TemporaryName(name, attempt);
        std::FILE* file = platform::CreateTemporaryFile(temporary, failure, reason);
        if (file != nullptr || failure != platform::CreateFailure::kNameTaken) {
            return file;
        }
    }
    return nullptr;
}

std::string ReasonFor(int error) {
    return error != 0 ? std::generic_category().message(error) : "write failed";
}

// "a directory", as the line that refuses an output says what stands at its name.
std::string KindName(EntryKind kind) {
    switch (kind) {
        case EntryKind::kNothing:
            return "nothing";
        case EntryKind::kFile:
            return "a file";
        case EntryKind::kLink:
            return "a symbolic link";
        case EntryKind::kDirectory:
            return "a directory";
        case EntryKind::kCharacterDevice:
            return "a character device";
        case EntryKind::kFifo:
            return "a FIFO";
        case EntryKind::kBlockDevice:
            return "a block device";
        case EntryKind::kSocket:
            return "a socket";
        case EntryKind::kOther:
            break;
    }
    return "something other than a file";
}

OutputResult Result(Outcome outcome, std::string reason = "") {
    OutputResult result;
    result.outcome = outcome;
    result.reason = std::move(reason);
    return result;
}

OutputResult Refusal(const std::string& what) {
    return Result(Outcome::kRefused, what + " stands at that name");
}

// What stands at `name` that no file may take the place of; empty where nothing, a file or a
// symbolic link stands (with kFilesAndStreams, a link that leads to a file or to nothing).
std::string WhatMayNotBeReplaced(const std::string& name, OutputKinds kinds) {
    const EntryKind kind = platform::KindAt(name, false);
    if (kind == EntryKind::kNothing || kind == EntryKind::kFile) {
        return "";
    }
    if (kind != EntryKind::kLink) {
        return KindName(kind);
    }
    const EntryKind target = platform::KindAt(name, true);
    if (kinds == OutputKinds::kFiles || target == EntryKind::kNothing ||
        target == EntryKind::kFile) {
        return "";
    }
    return "a symbolic link to " + KindName(target);
}

// Puts a file's bytes into the open stream; false when they cannot all be had or written,
// with `reason` set when the bytes themselves could not be had.
using Filler = std::function<bool(std::FILE* file, std::string& reason)>;

// Fills `file` and writes out what it buffers; false with the reason when that fails.
bool Fill(std::FILE* file, const Filler& fill, std::string& reason) {
    errno = 0;
    std::string fillReason;
    if (fill(file, fillReason) && std::fflush(file) == 0) {
        return true;
    }
    reason = !fillReason.empty() ? fillReason : ReasonFor(errno);
    return false;
}

// Fills `file`, brings it to stable storage and closes it; false with the reason when any of
// that fails.
bool FillFlushAndClose(std::FILE* file, const Filler& fill, const ReplaceSteps& steps,
                       std::string& reason) {
    bool ok = Fill(file, fill, reason) && steps.flush(file, reason);
    errno = 0;
    if (std::fclose(file) != 0 && ok) {
        reason = ReasonFor(errno);
        ok = false;
    }
    return ok;
}

// A new temporary file beside `name` that has what the file at `name` has of its own (see
// platform::TakeAttributesOf); null on failure, with `result` set.
std::FILE* MakeTemporaryFileFor(const std::string& name, std::string& temporary,
                                OutputResult& result) {
    platform::CreateFailure failure = platform::CreateFailure::kNone;
    std::FILE* file = CreateTemporaryFile(name, temporary, failure, result.reason);
    if (file == nullptr) {
        result.outcome = Outcome::kFailed;
        result.folderDenies = failure == platform::CreateFailure::kFolderDenies;
        return nullptr;
    }
    if (!platform::TakeAttributesOf(name, file, result.reason)) {
        (void)std::fclose(file);
        platform::RemoveTemporaryFile(temporary);
        result.outcome = Outcome::kFailed;
        return nullptr;
    }
    return file;
}

OutputResult ReplaceDurably(const std::string& name, const Filler& fill, OutputKinds kinds,
                            const ReplaceSteps& steps) {
    if (const std::string standing = WhatMayNotBeReplaced(name, kinds); !standing.empty()) {
        return Refusal(standing);
    }
    std::string reason;
    // A rename needs only the right to write the folder: the file's own permissions are asked
    // here, as opening it for writing would ask them.
    if (!platform::MayWriteFileAt(name, reason)) {
        return Result(Outcome::kFailed, reason);
    }
    std::string temporary;
    OutputResult made;
    std::FILE* file = MakeTemporaryFileFor(name, temporary, made);
    if (file == nullptr) {
        return made;
    }
    if (!FillFlushAndClose(file, fill, steps, reason)) {
        platform::RemoveTemporaryFile(temporary);
        return Result(Outcome::kFailed, reason);
    }
    // Looked at again: something else may have come to stand there while the bytes were written.
    if (const std::string standing = WhatMayNotBeReplaced(name, kinds); !standing.empty()) {
        platform::RemoveTemporaryFile(temporary);
        return Refusal(standing);
    }
    if (!platform::MayWriteFileAt(name, reason)) {
        platform::RemoveTemporaryFile(temporary);
        return Result(Outcome::kFailed, reason);
    }
    if (!steps.replace(temporary, name, reason)) {
        platform::RemoveTemporaryFile(temporary);
        return Result(Outcome::kFailed, reason);
    }
    if (!steps.syncDirectory(name, reason)) {
        return Result(Outcome::kFailed, reason);
    }
    return Result(Outcome::kWritten);
}

// Writes into `file`, a stream that stays as it is: a device, a FIFO, or a standard stream.
OutputResult WriteInto(std::FILE* file, const Filler& fill) {
    std::string reason;
    return Fill(file, fill, reason) ? Result(Outcome::kWritten) : Result(Outcome::kFailed, reason);
}

OutputResult WriteVia(const std::string& name, const Filler& fill, OutputKinds kinds,
                      const ReplaceSteps& steps) {
    if (kinds == OutputKinds::kFiles) {
        return ReplaceDurably(name, fill, kinds, steps);
    }
    if (name == kStandardOutputName) {
        const int mode = platform::StandardOutputInBinaryMode();
        OutputResult result = WriteInto(stdout, fill);
        platform::RestoreStandardOutputMode(mode);
        result.toStandardOutput = true;
        return result;
    }
    if (const int stream = platform::StandardStreamAt(name); stream != 0) {
        std::FILE* file = stream == 1 ? stdout : stderr;
        OutputResult result = WriteInto(file, fill);
        result.toStandardOutput = file == stdout;
        return result;
    }
    std::string reason;
    if (std::FILE* file = platform::OpenStream(name, reason)) {
        OutputResult result = WriteInto(file, fill);
        errno = 0;
        if (std::fclose(file) != 0 && result.Written()) {
            result = Result(Outcome::kFailed, ReasonFor(errno));
        }
        return result;
    }
    if (!reason.empty()) {
        return Result(Outcome::kFailed, reason);
    }
    return ReplaceDurably(name, fill, kinds, steps);
}

Filler BytesFiller(const std::uint8_t* data, std::size_t size) {
    return [data, size](std::FILE* file, std::string& /*reason*/) {
        return std::fwrite(data, 1, size, file) == size;
    };
}

// Fills from `source`, a chunk at a time through `chunk`.
Filler ChunksFiller(const ChunkSource& source, std::vector<std::uint8_t>& chunk) {
    return [&source, &chunk](std::FILE* file, std::string& sourceReason) {
        for (;;) {
            std::size_t size = 0;
            if (!source(chunk.data(), chunk.size(), size, sourceReason)) {
                if (sourceReason.empty()) {
                    sourceReason = "its bytes cannot be read";
                }
                return false;
            }
            size = std::min(size, chunk.size());
            if (size == 0) {
                return true;
            }
            if (std::fwrite(chunk.data(), 1, size, file) != size) {
                return false;
            }
        }
    };
}

bool Written(const OutputResult& result, std::string& reason) {
    reason = result.reason;
    return result.Written();
}

// The number of the process that made the temporary file `fileName`, a name
// "d88cut-PID-N.tmp"; false for any other name.
bool TemporaryFileMaker(const std::string& fileName, unsigned long& process) {
    const std::string_view prefix = "d88cut-";
    const std::string_view suffix = ".tmp";
    std::string_view name = fileName;
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return false;
    }
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // A number, then "-" and another: each all digits (from_chars takes no sign or blank).
    const char* const end = name.data() + name.size();
    const auto [afterProcess, processError] = std::from_chars(name.data(), end, process);
    if (processError != std::errc() || afterProcess == end || *afterProcess != '-') {
        return false;
    }
    unsigned long attempt = 0;
    const auto [afterAttempt, attemptError] = std::from_chars(afterProcess + 1, end, attempt);
    return attemptError == std::errc() && afterAttempt == end;
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path native = d88::NativePath(folder.empty() ? "." : folder);
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator entry(native, error), end; !error && entry != end;
         entry.increment(error)) {
        unsigned long process = 0;
        if (!TemporaryFileMaker(entry->path().filename().u8string(), process) ||
            process == platform::ProcessId() || platform::ProcessRuns(process)) {
            continue;
        }
        std::error_code entryError;
        const fs::file_status status = fs::symlink_status(entry->path(), entryError);
        const fs::file_time_type written = fs::last_write_time(entry->path(), entryError);
        if (entryError || status.type() != fs::file_type::regular || now - written < kLeftoverAge) {
            continue;
        }
        fs::remove(entry->path(), entryError);  // best effort
    }
}

OutputFolderHold::OutputFolderHold(const std::string& folder, const std::function<void()>& onWait) {
    const std::string lockedFolder = folder.empty() ? "." : folder;
    if (lock_.Take(lockedFolder, false) == platform::FolderLock::Taken::kHeldElsewhere) {
        if (onWait) {
            onWait();
        }
        (void)lock_.Take(lockedFolder, true);
    }
    RemoveLeftoverTemporaryFiles(lockedFolder);
}

ReplaceSteps SystemReplaceSteps() {
    return {platform::FlushToStableStorage, platform::ReplaceFile, platform::SyncDirectoryOf};
}

OutputResult WriteOutput(const std::string& name, const std::uint8_t* data, std::size_t size,
                         OutputKinds kinds) {
    return WriteVia(name, BytesFiller(data, size), kinds, SystemReplaceSteps());
}

OutputResult WriteOutput(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                         OutputKinds kinds) {
    std::vector<std::uint8_t> chunk(std::max<std::size_t>(chunkSize, 1));
    return WriteVia(name, ChunksFiller(source, chunk), kinds, SystemReplaceSteps());
}

bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason) {
    return WriteWholeFile(name, data, size, reason, SystemReplaceSteps());
}

bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason, const ReplaceSteps& steps) {
    return Written(WriteVia(name, BytesFiller(data, size), OutputKinds::kFiles, steps), reason);
}

bool WriteWholeFile(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                    std::string& reason) {
    return Written(WriteOutput(name, source, chunkSize, OutputKinds::kFiles), reason);
}

}  // namespace common
