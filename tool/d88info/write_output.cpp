#include "tool/d88info/write_output.h"

#include "tool/common/display.h"
#include "tool/common/same_file.h"
#include "tool/d88info/exit_status.h"

namespace d88info {
namespace {

// An output is written this many bytes at a time, whatever its size.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

}  // namespace

int WriteOutput(const std::string& outPath, const std::string& inputPath,
                const common::ChunkSource& source, const std::string& what, std::ostream& out,
                std::ostream& err) {
    std::string reason = "that is the input file";
    if (common::IsSameFile(outPath, inputPath) ||
        !common::WriteWholeFile(outPath, source, kChunkSize, reason)) {
        err << "d88info: " << common::DisplayPath(outPath) << ": not written: " << reason << '\n';
        return kCannotRead;
    }
    out << common::DisplayPath(outPath) << ": " << what << '\n';
    return kDescribed;
}

}  // namespace d88info
