// The tool's one sector buffer, shared by the identification read and every file cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace d88cut {

// Room for a whole 77-cylinder, two-sided disk of 26 sectors of 256 bytes.
constexpr std::size_t kWorkBufferSize = std::size_t{77} * 2 * 26 * 256;
static_assert(kWorkBufferSize == 1025024, "work buffer size");

using WorkBuffer = std::array<std::uint8_t, kWorkBufferSize>;

}  // namespace d88cut
