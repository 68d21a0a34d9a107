#include "tool/d88info/write_output.h"

#include "tool/common/display.h"
#include "tool/common/platform.h"
#include "tool/common/same_file.h"
#include "tool/common/translate.h"

namespace d88info {
namespace {

// An output is written this many bytes at a time, whatever its size.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// The name of the file that the input `inputPath` reads: for "-", standard input's.
std::string InputFileName(const std::string& inputPath) {
    return inputPath == kStandardInputName ? common::platform::StandardInput().path : inputPath;
}

}  // namespace

std::ostream* WriteOutput(const std::string& outPath, const std::string& inputPath,
                          const common::ChunkSource& source, const std::string& what,
                          std::ostream& out, std::ostream& err) {
    common::OutputResult written;
    written.reason = common::Tr("that is the input file");
    if (outPath == common::kStandardOutputName ||
        !common::IsSameFile(outPath, InputFileName(inputPath))) {
        written =
            common::WriteOutput(outPath, source, kChunkSize, common::OutputKinds::kFilesAndStreams);
    }
    if (!written.Written()) {
        err << common::Tr("d88info: {file}: not written: {reason}",
                          {{"file", common::DisplayPath(outPath)}, {"reason", written.reason}})
            << '\n';
        return nullptr;
    }
    std::ostream& said = written.toStandardOutput ? err : out;
    said << common::Tr("{file}: {what}", {{"file", common::DisplayPath(outPath)}, {"what", what}})
         << '\n';
    return &said;
}

}  // namespace d88info
