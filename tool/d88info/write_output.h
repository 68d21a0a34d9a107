// The file that --map or --extract writes: never over the input, whole or not at all, and said on
// the console.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace d88info {

// Writes the file `name` through WriteWholeFile; false, with `reason`, when that fails.
using WriteFile = std::function<bool(const std::string& name, std::string& reason)>;

// Unless `outPath` leads to the input file `inputPath`, has `write` write it and says so on
// `out`: "OUT: <what>". Otherwise, or when the write fails, says why on `err`: "d88info: OUT: not
// written: <reason>". Returns the exit status.
int WriteOutput(const std::string& outPath, const std::string& inputPath, const WriteFile& write,
                const std::string& what, std::ostream& out, std::ostream& err);

}  // namespace d88info
