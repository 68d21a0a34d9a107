// Fuzz target: d88info on any file, with and without --tracks and --json. Whatever the bytes,
// it must describe them without crashing, reading out of bounds or running without end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tool/d88info.h"

namespace {

// One input file for the whole run, in the system's temporary folder.
const std::string& InputPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("d88info_fuzz_" + std::to_string(reinterpret_cast<std::uintptr_t>(&path)) + ".d88"))
            .string();
    return path;
}

void Run(std::initializer_list<const char*> options) {
    std::vector<const char*> argv = {"d88info"};
    argv.insert(argv.end(), options);
    argv.push_back(InputPath().c_str());
    std::ostringstream out;
    std::ostringstream err;
    d88info::RunD88Info(static_cast<int>(argv.size()), argv.data(), out, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(InputPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Run({});
    Run({"--json"});
    Run({"--tracks"});
    Run({"--tracks", "--json"});
    return 0;
}
