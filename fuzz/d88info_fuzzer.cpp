// Fuzz target: d88info on any file, with and without --tracks and --json, and its --cuts, --map
// and --extract. Whatever the bytes, it must describe them without crashing, reading out of
// bounds or running without end.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/d88_builder.h"
#include "tool/d88info/d88info.h"

namespace {

void Run(const std::string& path, std::initializer_list<const char*> options) {
    std::vector<const char*> argv = {"d88info"};
    argv.insert(argv.end(), options);
    argv.push_back(path.c_str());
    std::ostringstream out;
    std::ostringstream err;
    d88info::RunD88Info(static_cast<int>(argv.size()), argv.data(), out, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (d88fuzz::ScratchFolder() / "image.d88").string();
    d88fuzz::Require(d88test::WriteFile(path, d88test::Bytes(data, data + size)),
                     "the input can be written");
    Run(path, {});
    Run(path, {"--json"});
    Run(path, {"--tracks"});
    Run(path, {"--tracks", "--json"});
    Run(path, {"--cuts"});
    Run(path, {"--cuts", "--json"});
    static const std::string map = "--map=" + (d88fuzz::ScratchFolder() / "map.svg").string();
    Run(path, {map.c_str()});
    static const std::string extracted = (d88fuzz::ScratchFolder() / "out.d88").string();
    Run(path, {"--extract=0", extracted.c_str()});
    return 0;
}
