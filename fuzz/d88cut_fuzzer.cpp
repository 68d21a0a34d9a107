// Runs d88cut's whole job on the fuzz input as a D88 file, in process, in a scratch folder:
// first as the user would (recognise the disk by its signature), then, unless that already
// cut disk 1, with disk number 1, so that every input also goes through the thirteen cuts.
// Afterwards the input must be unchanged and nothing but the cut files may stand beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"
#include "tool/d88cut/d88cut.h"
#include "tool/d88cut/messages.h"

namespace {

namespace fs = std::filesystem;
using d88fuzz::Require;

constexpr const char* kInput = "disks.d88";

// Runs d88cut with these arguments after the program name; true when it cut disk 1.
bool RunTool(std::vector<const char*> args) {
    args.insert(args.begin(), "d88cut");
    std::ostringstream out;
    std::ostringstream err;
    const int status = d88cut::RunD88Cut(static_cast<int>(args.size()), args.data(), out, err);
    Require(status == 0 || status == 1, "the exit status is 0 or 1");
    return out.str().rfind(d88cut::kDiskRecognised[0], 0) == 0;
}

bool IsCutFileName(const std::string& name) {
    static const std::set<std::string> names = {"DRIVER", "DATA",  "MUS00", "MUS01", "MUS02",
                                                "MUS03",  "MUS04", "MUS05", "MUS06", "MUS07",
                                                "MUS08",  "MUS09", "MUS10"};
    return names.count(name) != 0;
}

// Checks what the runs left and clears it away for the next input.
void CheckAndClearOutputs() {
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        const std::string name = entry.path().filename().string();
        if (name != kInput) {
            Require(IsCutFileName(name) && entry.is_regular_file(),
                    "only the cut files stand beside the input");
            outputs.push_back(entry.path());
        }
    }
    for (const fs::path& output : outputs) {
        fs::remove(output);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The tool writes its files to the current folder.
    fs::current_path(d88fuzz::ScratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const d88test::Bytes input(data, data + size);
    Require(d88test::WriteFile(kInput, input), "the input can be written");
    if (!RunTool({kInput})) {
        RunTool({kInput, "1"});
    }
    Require(d88test::ReadWholeFile(kInput) == input, "the input file is unchanged");
    CheckAndClearOutputs();
    return 0;
}
