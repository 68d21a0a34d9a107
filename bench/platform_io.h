// The one platform-specific corner of the benchmark: what the operating system itself counts
// of the process's reads.
#pragma once

#include <cstdint>
#include <optional>

namespace d88bench {

struct ProcessReads {
    std::uint64_t syscalls = 0;  // read system calls
    std::uint64_t bytes = 0;     // bytes they returned
};

// The reads the process has made so far, where the system reports them (Linux, in
// /proc/self/io); nothing elsewhere.
std::optional<ProcessReads> ProcessReadsSoFar();

// The reads that `run` makes, less those of looking at the counts themselves; nothing where
// the system does not report them.
template <typename Run>
std::optional<ProcessReads> ProcessReadsOf(Run&& run) {
    const auto first = ProcessReadsSoFar();
    const auto second = ProcessReadsSoFar();  // nothing in between: the cost of a look
    run();
    const auto third = ProcessReadsSoFar();
    if (!first || !second || !third) {
        return std::nullopt;
    }
    ProcessReads reads;
    reads.syscalls = (third->syscalls - second->syscalls) - (second->syscalls - first->syscalls);
    reads.bytes = (third->bytes - second->bytes) - (second->bytes - first->bytes);
    return reads;
}

}  // namespace d88bench
