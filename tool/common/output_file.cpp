#include "tool/common/output_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "d88/native_path.h"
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

// Writes and closes `file`; false with the reason when either fails.
bool WriteAndClose(std::FILE* file, const std::uint8_t* data, std::size_t size,
                   std::string& reason) {
    errno = 0;
    const bool written = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
        return true;
    }
    const int error = writeError != 0 ? writeError : errno;
    reason = error != 0 ? std::generic_category().message(error) : "write failed";
    return false;
}

}  // namespace

bool WriteWholeFile(const std::string& name, const std::uint8_t* data, std::size_t size,
                    std::string& reason) {
    std::string temporary;
    std::FILE* file = CreateTemporaryFile(name, temporary, reason);
    if (file == nullptr) {
        return false;
    }
    if (!WriteAndClose(file, data, size, reason) ||
        !platform::ReplaceFile(temporary, name, reason)) {
        // Best effort: a temporary file that cannot be removed changes nothing for the user.
        std::error_code ignored;
        std::filesystem::remove(d88::NativePath(temporary), ignored);
        return false;
    }
    return true;
}

}  // namespace d88cut
