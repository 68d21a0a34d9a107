#include "tool/common/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "d88/native_path.h"
#include "tool/common/platform.h"

namespace common {
namespace {

// Temporary names left by a run that was killed are passed over, up to this many.
constexpr int kTemporaryNameAttempts = 100;

std::string TemporaryName(const std::string& name, int attempt) {
    return name + ".d88cut-" + std::to_string(platform::ProcessId()) + "-" +
           std::to_string(attempt) + ".tmp";
}

std::FILE* CreateTemporaryFile(const std::string& name, std::string& temporary,
                               std::string& reason) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = TemporaryName(name, attempt);
        bool exists = false;
        std::FILE* file = platform::CreateNewFile(temporary, exists, reason);
        if (file != nullptr || !exists) {
            return file;
        }
    }
    return nullptr;
}

std::string ReasonFor(int error) {
    return error != 0 ? std::generic_category().message(error) : "write failed";
}

// Puts a file's bytes into the open stream; false when they cannot all be had or written,
// with `reason` set when the bytes themselves could not be had.
using Filler = std::function<bool(std::FILE* file, std::string& reason)>;

// Fills `file`, brings it to stable storage and closes it; false with the reason when any of
// that fails.
bool FillFlushAndClose(std::FILE* file, const Filler& fill, const ReplaceSteps& steps,
                       std::string& reason) {
    errno = 0;
    std::string fillReason;
    bool ok = fill(file, fillReason) && std::fflush(file) == 0;
    if (!ok) {
        reason = !fillReason.empty() ? fillReason : ReasonFor(errno);
    } else {
        ok = steps.flush(file, reason);
    }
    errno = 0;
    if (std::fclose(file) != 0 && ok) {
        reason = ReasonFor(errno);
        ok = false;
    }
    return ok;
}

bool WriteFileVia(const std::string& name, const Filler& fill, const ReplaceSteps& steps,
                  std::string& reason) {
    std::string temporary;
    std::FILE* file = CreateTemporaryFile(name, temporary, reason);
    if (file == nullptr) {
        return false;
    }
    if (!FillFlushAndClose(file, fill, steps, reason) || !steps.replace(temporary, name, reason)) {
        // Best effort: a temporary file that cannot be removed changes nothing for the user.
        std::error_code ignored;
        std::filesystem::remove(d88::NativePath(temporary), ignored);
        return false;
    }
    steps.syncDirectory(name);
    return true;
}

}  // namespace

ReplaceSteps SystemReplaceSteps() {
    return {platform::FlushToStableStorage, platform::ReplaceFile, platform::SyncDirectoryOf};
}

bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason) {
    return WriteWholeFile(name, data, size, reason, SystemReplaceSteps());
}

bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason, const ReplaceSteps& steps) {
    return WriteFileVia(
        name,
        [data, size](std::FILE* file, std::string& /*reason*/) {
            return std::fwrite(data, 1, size, file) == size;
        },
        steps, reason);
}

bool WriteWholeFile(const std::string& name, const ChunkSource& source, std::size_t chunkSize,
                    std::string& reason) {
    std::vector<std::uint8_t> chunk(std::max<std::size_t>(chunkSize, 1));
    return WriteFileVia(
        name,
        [&source, &chunk](std::FILE* file, std::string& sourceReason) {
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
        },
        SystemReplaceSteps(), reason);
}

}  // namespace common
