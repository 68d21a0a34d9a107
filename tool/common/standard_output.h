// The end of a run of either program: standard output must really have been written.
#pragma once

#include <string_view>

namespace common {

// Flushes standard output and returns `status`; when a write to it failed (a full disk behind
// a redirect, a closed pipe), says so on standard error instead, as
// "PROGRAM: standard output: write error: REASON", and returns `failureStatus`.
int FinishStandardOutput(std::string_view program, int status, int failureStatus);

}  // namespace common
