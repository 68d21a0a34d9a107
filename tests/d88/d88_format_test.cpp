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

namespace {

TEST(SectorBytesTest, GivesTheSizeOfACodeWithOneRuleForLargeCodes) {
    EXPECT_EQ(d88::SectorBytes(0), 128);
    EXPECT_EQ(d88::SectorBytes(1), 256);
    EXPECT_EQ(d88::SectorBytes(8), 32768);
    EXPECT_EQ(d88::SectorBytes(9), 65536);  // more than a 16-bit data length holds
    // Past any int a run can ask for, and no larger for still larger codes.
    EXPECT_EQ(d88::SectorBytes(24), std::int64_t{1} << 31);
    EXPECT_EQ(d88::SectorBytes(255), std::int64_t{1} << 31);
    EXPECT_EQ(d88::SectorBytes(-1), 0);
}

TEST(SectorAddressTest, NextStepsWithinATrackThenToTheOtherSide) {
    using d88::SectorAddress;
    struct Case {
        SectorAddress from;
        SectorAddress next;
    };
    const Case cases[] = {
        {{49, 24, 1, 11, 1}, {49, 24, 1, 12, 1}},
        {{49, 24, 1, 26, 1}, {50, 25, 0, 1, 1}},  // side 1: the next cylinder's side 0
        {{50, 25, 0, 26, 1}, {51, 25, 1, 1, 1}},  // side 0: the same cylinder's side 1
        {{3, 1, 5, 26, 2}, {4, 2, 0, 1, 2}},      // a head other than 0 counts as side 1
        {{7, 3, 1, 27, 1}, {7, 3, 1, 28, 1}},     // past the last: no wrap, R goes on rising
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.from.Next(1, 26), c.next) << c.from.track << " R " << c.from.r;
    }
    EXPECT_EQ((SectorAddress{0, 0, 0, 16, 1}.Next(1, 16)), (SectorAddress{1, 0, 1, 1, 1}));
}

}  // namespace
