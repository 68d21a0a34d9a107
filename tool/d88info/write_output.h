// The file that --map or --extract writes: never over the input, whole or not at all, and said on
// the console.
#pragma once

#include <ostream>
#include <string>

#include "tool/common/output_file.h"

namespace d88info {

// The FILE that stands for standard input: "-" (a file of that name is reached as "./-"). As the
// name of an output, "-" is standard output (common::kStandardOutputName).
constexpr const char* kStandardInputName = "-";

// Unless `outPath` is the input file `inputPath` (kStandardInputName for standard input),
// writes the bytes of `source` to it as common::WriteOutput writes a file or a stream, and says
// so: "OUT: <what>", on `out`, or on `err` when the output was standard output itself, so that
// no text follows its bytes there. Returns the stream that line went to, for anything further
// to be said; null when nothing was written, which a line on `err` explains: "d88info: OUT: not
// written: <reason>".
std::ostream* WriteOutput(const std::string& outPath, const std::string& inputPath,
                          const common::ChunkSource& source, const std::string& what,
                          std::ostream& out, std::ostream& err);

}  // namespace d88info
