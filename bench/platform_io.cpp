/*
 * Scans the kernel's per-process I/O counters and gives a result only when both the read calls and
 * their bytes were found.
 */
#include "bench/platform_io.h"

#include <fstream>
#include <string>

namespace d88bench {

std::optional<ProcessReads> ProcessReadsSoFar() {
    std::ifstream io("/proc/self/io");
    if (!io) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> syscalls;
    std::optional<std::uint64_t> bytes;
    std::string key;
    std::uint64_t value = 0;
    // Extraction stops at white space, so each key keeps its colon.
    while (io >> key >> value) {
        if (key == "syscr:") {
            syscalls = value;
        } else if (key == "rchar:") {
            bytes = value;
        }
    }
    if (!syscalls || !bytes) {
        return std::nullopt;
    }
    return ProcessReads{*syscalls, *bytes};
}

}  // namespace d88bench
