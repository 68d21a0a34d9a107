#include "tool/common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
