// The file that --map or --extract writes: never over the input, whole or not at all, and said on
// the console.
#pragma once

#include <ostream>
#include <string>

#include "tool/common/output_file.h"

namespace d88info {

// Unless `outPath` leads to the input file `inputPath`, writes it with WriteWholeFile from the
// bytes of `source` and says so on `out`: "OUT: <what>". Otherwise, or when the write fails, says
// why on `err`: "d88info: OUT: not written: <reason>". Returns the exit status.
int WriteOutput(const std::string& outPath, const std::string& inputPath,
                const common::ChunkSource& source, const std::string& what, std::ostream& out,
                std::ostream& err);

}  // namespace d88info
