// d88info's exit statuses.
#pragma once

namespace d88info {

constexpr int kDescribed = 0;
constexpr int kCannotRead = 1;  // the file cannot be opened or read, or the output written
constexpr int kUsageError = 2;

}  // namespace d88info
