#include "tool/common/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "tool/common/platform.h"

namespace d88cut {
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

// Puts a file's bytes into the open stream; false when they cannot all be had or written,
// with `reason` set when the bytes themselves could not be had.
using Filler = std::function<bool(std::FILE* file, std::string& reason)>;

// Fills and closes `file`; false with the reason when either fails.
bool FillAndClose(std::FILE* file, const Filler& fill, std::string& reason) {
    errno = 0;
    std::string fillReason;
    const bool filled = fill(file, fillReason) && std::fflush(file) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (filled && closed) {
        return true;
    }
    if (!fillReason.empty()) {
        reason = fillReason;
        return false;
    }
    const int error = writeError != 0 ? writeError : errno;
    reason = error != 0 ? std::generic_category().message(error) : "write failed";
    return false;
}

bool WriteFileVia(const std::string& name, const Filler& fill, std::string& reason) {
    std::string temporary;
    std::FILE* file = CreateTemporaryFile(name, temporary, reason);
    if (file == nullptr) {
        return false;
    }
    if (!FillAndClose(file, fill, reason) || !platform::ReplaceFile(temporary, name, reason)) {
        // Best effort: a temporary file that cannot be removed changes nothing for the user.
        (void)std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason) {
    return WriteFileVia(
        name,
        [data, size](std::FILE* file, std::string& /*reason*/) {
            return std::fwrite(data, 1, size, file) == size;
        },
        reason);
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
        reason);
}

}  // namespace d88cut
