#include "d88/d88_format.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Le32Case {
    std::array<std::uint8_t, 4> bytes;
    std::uint32_t unsignedValue;
    std::int32_t signedValue;
};

class ReadLe32Test : public testing::TestWithParam<Le32Case> {};

TEST_P(ReadLe32Test, DecodesLittleEndian) {
    const Le32Case& c = GetParam();
    EXPECT_EQ(d88::ReadLe32(c.bytes.data()), c.unsignedValue);
    EXPECT_EQ(d88::ReadLe32Signed(c.bytes.data()), c.signedValue);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadLe32Test,
    testing::Values(Le32Case{{0xB0, 0x02, 0x00, 0x00}, 688u, 688},
                    Le32Case{{0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFFu, 2147483647},
                    Le32Case{{0x01, 0x02, 0x03, 0x04}, 0x04030201u, 0x04030201},
                    Le32Case{{0x00, 0x00, 0x00, 0x80}, 0x80000000u, -2147483647 - 1},
                    Le32Case{{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, -1},
                    Le32Case{{0x9C, 0xFF, 0xFF, 0xFF}, 0xFFFFFF9Cu, -100}));

TEST(ReadLe16Test, DecodesLittleEndian) {
    const std::uint8_t bytes[] = {0x1A, 0x00, 0x00, 0x01, 0xFF, 0xFF};
    EXPECT_EQ(d88::ReadLe16(bytes), 26);
    EXPECT_EQ(d88::ReadLe16(bytes + 2), 256);
    EXPECT_EQ(d88::ReadLe16(bytes + 4), 65535);
}

}  // namespace
