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

std::string ReasonFor(int error) {
    return error != 0 ? std::generic_category().message(error) : "write failed";
}

// Writes `file`, brings it to stable storage and closes it; false with the reason when any of
// that fails.
bool WriteFlushAndClose(std::FILE* file, const std::uint8_t* data, std::size_t size,
                        const ReplaceSteps& steps, std::string& reason) {
    errno = 0;
    bool ok = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    if (!ok) {
        reason = ReasonFor(errno);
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
    std::string temporary;
    std::FILE* file = CreateTemporaryFile(name, temporary, reason);
    if (file == nullptr) {
        return false;
    }
    if (!WriteFlushAndClose(file, data, size, steps, reason) ||
        !steps.replace(temporary, name, reason)) {
        // Best effort: a temporary file that cannot be removed changes nothing for the user.
        std::error_code ignored;
        std::filesystem::remove(d88::NativePath(temporary), ignored);
        return false;
    }
    steps.syncDirectory(name);
    return true;
}

}  // namespace d88cut
