#include "tool/common/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::ScratchDir;

std::size_t EntriesIn(const fs::path& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) {
        ++count;
    }
    return count;
}

TEST(WriteWholeFileTest, CreatesAndReplaces) {
    const ScratchDir dir;
    const std::string name = (dir / "OUT").string();
    // Line ends and ^Z among the bytes: a text-mode write would change them.
    Bytes first(3000, 0x11);
    first[10] = '\n';
    first[20] = '\r';
    first[30] = 0x1A;
    const Bytes second{'\n', 2, '\r', '\n'};
    std::string reason;
    ASSERT_TRUE(d88cut::WriteWholeFile(name, first.data(), first.size(), reason)) << reason;
    EXPECT_EQ(d88test::ReadWholeFile(name), first);
    ASSERT_TRUE(d88cut::WriteWholeFile(name, second.data(), second.size(), reason)) << reason;
    EXPECT_EQ(d88test::ReadWholeFile(name), second);
    ASSERT_TRUE(d88cut::WriteWholeFile(name, second.data(), 0, reason)) << reason;
    EXPECT_TRUE(d88test::ReadWholeFile(name).empty());
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteWholeFileTest, FailureLeavesWhatStoodThereAndNoTemporaryFile) {
    const ScratchDir dir;
    fs::create_directory(dir / "BUSY");
    ASSERT_TRUE(d88test::WriteFile((dir / "BUSY" / "inside").string(), Bytes{7}));
    const Bytes data(100, 0x22);
    std::string reason;
    EXPECT_FALSE(d88cut::WriteWholeFile((dir / "BUSY").string(), data.data(), data.size(), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(fs::is_directory(dir / "BUSY"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    EXPECT_FALSE(d88cut::WriteWholeFile((dir / "no-such-dir" / "OUT").string(), data.data(),
                                        data.size(), reason));
    EXPECT_FALSE(reason.empty());
}

// The bytes of `data` in chunks of at most `room`; fails once `failAt` bytes were given.
d88cut::ChunkSource ChunksOf(const Bytes& data, std::size_t failAt = SIZE_MAX) {
    auto given = std::make_shared<std::size_t>(0);
    return [&data, failAt, given](std::uint8_t* chunk, std::size_t room, std::size_t& size,
                                  std::string& reason) {
        if (*given >= failAt) {
            reason = "the source failed";
            return false;
        }
        size = std::min(room, data.size() - *given);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(*given), size, chunk);
        *given += size;
        return true;
    };
}

TEST(WriteWholeFileTest, WritesTheChunksOfASourceInOrder) {
    const ScratchDir dir;
    const std::string name = (dir / "OUT").string();
    Bytes data(10000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    std::string reason;
    ASSERT_TRUE(d88cut::WriteWholeFile(name, ChunksOf(data), 999, reason)) << reason;
    EXPECT_EQ(d88test::ReadWholeFile(name), data);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteWholeFileTest, SourceThatFailsLeavesWhatStoodThere) {
    const ScratchDir dir;
    const std::string name = (dir / "OUT").string();
    const Bytes before{1, 2, 3};
    ASSERT_TRUE(d88test::WriteFile(name, before));
    const Bytes data(5000, 0x33);
    std::string reason;
    EXPECT_FALSE(d88cut::WriteWholeFile(name, ChunksOf(data, 2000), 1000, reason));
    EXPECT_EQ(reason, "the source failed");
    EXPECT_EQ(d88test::ReadWholeFile(name), before);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file is left";
}

}  // namespace
