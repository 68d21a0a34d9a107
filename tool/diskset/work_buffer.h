// d88cut's one sector buffer, shared by the identification read and every file cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace diskset {

// Room for a whole 77-cylinder, two-sided disk of 26 sectors of 256 bytes.
constexpr std::size_t kWorkBufferSize = std::size_t{77} * 2 * 26 * 256;
static_assert(kWorkBufferSize == 1025024, "work buffer size");

using WorkBuffer = std::array<std::uint8_t, kWorkBufferSize>;

struct FreeWorkBuffer {
    void operator()(WorkBuffer* buffer) const { std::free(buffer); }
};

using WorkBufferPtr = std::unique_ptr<WorkBuffer, FreeWorkBuffer>;

// A work buffer of zeros, as the identification relies on. It comes from calloc: the system hands
// out a block this large as fresh pages, which read as zeros without being written, so a run
// touches only the part of it that sectors fill. Throws std::bad_alloc when there is no memory.
inline WorkBufferPtr MakeZeroedWorkBuffer() {
    static_assert(std::is_trivially_default_constructible_v<WorkBuffer>, "no constructor to run");
    void* bytes = std::calloc(1, sizeof(WorkBuffer));
    if (bytes == nullptr) {
        throw std::bad_alloc();
    }
    return WorkBufferPtr(static_cast<WorkBuffer*>(bytes));
}

}  // namespace diskset
