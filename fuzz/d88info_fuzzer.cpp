// Fuzz targets: d88info on any file, with and without --tracks and --json (d88info_fuzzer), and
// its --cuts, --map and --extract (d88info_modes_fuzzer, built from this file with
// D88FUZZ_INFO_MODES). Whatever the bytes, it must describe them without crashing, reading out of
// bounds or running without end, keep its output within the bound of its record budget, and
// write valid JSON.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/d88_builder.h"
#include "tool/d88info/d88info.h"
#include "tool/d88info/track_walk.h"

namespace {

// The most output a run may write for an input of `size` bytes: each record the budget lets
// it list, with its notes; a row and a few notes for each track of 64 images; the images' rows.
std::size_t OutputBound(std::size_t size) {
    constexpr std::size_t kPerRecord = 400;
    constexpr std::size_t kPerTrack = 1000;
    constexpr std::size_t kImagesAndTracks = 64 * 164;
    constexpr std::size_t kRest = std::size_t{1} << 20;
    const auto records = static_cast<std::size_t>(
        d88info::TrackWalker::RecordBudget(static_cast<std::int64_t>(size)));
    return kPerRecord * records + kPerTrack * kImagesAndTracks + kRest;
}

struct Mode {
    std::vector<const char*> options;
    bool json;
    bool describes;  // a listing, which any file that can be read gets
};

void Run(const std::string& path, const Mode& mode, std::size_t size) {
    std::vector<const char*> argv = {"d88info"};
    argv.insert(argv.end(), mode.options.begin(), mode.options.end());
    argv.push_back(path.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status = d88info::RunD88Info(static_cast<int>(argv.size()), argv.data(), out, err);
    d88fuzz::Require(!mode.describes || status == d88info::kDescribed,
                     "a file that can be read is described");
    const std::string text = out.str();
    d88fuzz::Require(text.size() <= OutputBound(size), "the output stays within its bound");
    d88fuzz::Require(!mode.json || nlohmann::json::accept(text), "the document is valid JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (d88fuzz::ScratchFolder() / "image.d88").string();
    d88fuzz::Require(d88test::WriteFile(path, d88test::Bytes(data, data + size)),
                     "the input can be written");
#ifndef D88FUZZ_INFO_MODES
    // The listings, each as text and as JSON.
    static const Mode modes[] = {
        {{}, false, true},
        {{"--json"}, true, true},
        {{"--tracks"}, false, true},
        {{"--tracks", "--json"}, true, true},
    };
#else
    // The modes that tell what d88cut will cut, draw the disk, or write an image out: a target
    // of their own, so that each target's work on one input stays short.
    static const std::string map = "--map=" + (d88fuzz::ScratchFolder() / "map.svg").string();
    static const std::string extracted = (d88fuzz::ScratchFolder() / "out.d88").string();
    static const Mode modes[] = {
        {{"--cuts"}, false, true},
        {{"--cuts", "--json"}, true, true},
        {{map.c_str()}, false, false},
        {{"--extract=0", extracted.c_str()}, false, false},
    };
#endif
    for (const Mode& mode : modes) {
        Run(path, mode, size);
    }
    return 0;
}
