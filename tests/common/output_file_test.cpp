#include "tool/common/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tool/common/platform.h"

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
    ASSERT_TRUE(common::WriteWholeFile(name, first.data(), first.size(), reason)) << reason;
    EXPECT_EQ(d88test::ReadWholeFile(name), first);
    ASSERT_TRUE(common::WriteWholeFile(name, second.data(), second.size(), reason)) << reason;
    EXPECT_EQ(d88test::ReadWholeFile(name), second);
    ASSERT_TRUE(common::WriteWholeFile(name, second.data(), 0, reason)) << reason;
    EXPECT_TRUE(d88test::ReadWholeFile(name).empty());
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteWholeFileTest, FailureLeavesWhatStoodThereAndNoTemporaryFile) {
    const ScratchDir dir;
    fs::create_directory(dir / "BUSY");
    ASSERT_TRUE(d88test::WriteFile((dir / "BUSY" / "inside").string(), Bytes{7}));
    const Bytes data(100, 0x22);
    std::string reason;
    EXPECT_FALSE(common::WriteWholeFile((dir / "BUSY").string(), data.data(), data.size(), reason));
    EXPECT_EQ(reason, "a directory stands at that name");
    for (const auto kinds : {common::OutputKinds::kFiles, common::OutputKinds::kFilesAndStreams}) {
        const common::OutputResult result =
            common::WriteOutput((dir / "BUSY").string(), data.data(), data.size(), kinds);
        EXPECT_EQ(result.outcome, common::OutputResult::Outcome::kRefused);
        EXPECT_EQ(result.reason, "a directory stands at that name");
    }
    EXPECT_TRUE(fs::is_directory(dir / "BUSY"));
    EXPECT_EQ(EntriesIn(dir / "BUSY"), 1u);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    EXPECT_FALSE(common::WriteWholeFile((dir / "no-such-dir" / "OUT").string(), data.data(),
                                        data.size(), reason));
    EXPECT_FALSE(reason.empty());
}

// The system's steps, each noted in `log` as it is taken, with what the folder then holds.
struct WatchedSteps {
    std::vector<std::string> log;
    common::ReplaceSteps steps;

    explicit WatchedSteps(const fs::path& name) {
        const common::ReplaceSteps system = common::SystemReplaceSteps();
        steps.flush = [this, name, system](std::FILE* file, std::string& reason) {
            // The new bytes are still only in the temporary file.
            log.push_back("flush, " + std::to_string(EntriesIn(name.parent_path())) +
                          " entries, old file " + (fs::exists(name) ? "there" : "absent"));
            return system.flush(file, reason);
        };
        steps.replace = [this, system](const std::string& from, const std::string& to,
                                       std::string& reason) {
            const bool beside = fs::path(from).parent_path() == fs::path(to).parent_path();
            log.push_back("replace " + fs::path(from).filename().string() + " by " +
                          fs::path(to).filename().string() + (beside ? "" : " elsewhere") + ", " +
                          std::to_string(d88test::ReadWholeFile(from).size()) + " bytes");
            return system.replace(from, to, reason);
        };
        steps.syncDirectory = [this, system](const std::string& path, std::string& reason) {
            log.push_back("sync the directory of " + fs::path(path).filename().string());
            return system.syncDirectory(path, reason);
        };
    }
};

TEST(WriteWholeFileTest, FlushesBeforeTheRenameAndSyncsTheDirectoryAfterIt) {
    const ScratchDir dir;
    const fs::path name = dir / "OUT";
    ASSERT_TRUE(d88test::WriteFile(name.string(), Bytes(10, 0x33)));
    WatchedSteps watched(name);
    const Bytes data(5000, 0x44);
    std::string reason;
    ASSERT_TRUE(
        common::WriteWholeFile(name.string(), data.data(), data.size(), reason, watched.steps))
        << reason;
    // The temporary file lies beside the output, under a short name of its own.
    const std::string temporary =
        "d88cut-" + std::to_string(common::platform::ProcessId()) + "-0.tmp";
    EXPECT_EQ(watched.log, (std::vector<std::string>{
                               "flush, 2 entries, old file there",
                               "replace " + temporary + " by OUT, 5000 bytes",
                               "sync the directory of OUT",
                           }));
}

// The bytes of `data` in chunks of at most `room`; fails once `failAt` bytes were given.
common::ChunkSource ChunksOf(const Bytes& data, std::size_t failAt = SIZE_MAX) {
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
    ASSERT_TRUE(common::WriteWholeFile(name, ChunksOf(data), 999, reason)) << reason;
    EXPECT_EQ(d88test::ReadWholeFile(name), data);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteWholeFileTest, FailedFlushOrRenameKeepsTheOldFile) {
    for (const bool flushFails : {true, false}) {
        SCOPED_TRACE(flushFails ? "the flush fails" : "the rename fails");
        const ScratchDir dir;
        const fs::path name = dir / "OUT";
        const Bytes old(10, 0x33);
        ASSERT_TRUE(d88test::WriteFile(name.string(), old));
        WatchedSteps watched(name);
        if (flushFails) {
            watched.steps.flush = [](std::FILE*, std::string& reason) {
                reason = "Input/output error";
                return false;
            };
        } else {
            watched.steps.replace = [](const std::string&, const std::string&,
                                       std::string& reason) {
                reason = "Input/output error";
                return false;
            };
        }
        const Bytes data(5000, 0x44);
        std::string reason;
        EXPECT_FALSE(
            common::WriteWholeFile(name.string(), data.data(), data.size(), reason, watched.steps));
        EXPECT_EQ(reason, "Input/output error");
        EXPECT_EQ(d88test::ReadWholeFile(name), old);
        EXPECT_EQ(EntriesIn(dir.path()), 1u) << "a temporary file was left";
        EXPECT_TRUE(watched.log.empty() || watched.log.back().rfind("sync", 0) != 0)
            << "the directory was synced after a failure";
    }
}

TEST(WriteWholeFileTest, FailedSyncOfTheDirectoryIsAFailure) {
    const ScratchDir dir;
    const fs::path name = dir / "OUT";
    WatchedSteps watched(name);
    watched.steps.syncDirectory = [](const std::string&, std::string& reason) {
        reason = "the sync of its directory failed: Input/output error";
        return false;
    };
    const Bytes data(100, 0x44);
    std::string reason;
    EXPECT_FALSE(
        common::WriteWholeFile(name.string(), data.data(), data.size(), reason, watched.steps));
    EXPECT_EQ(reason, "the sync of its directory failed: Input/output error");
    // The rename was done: the new file stands there, though a power loss may yet lose it.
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
    EXPECT_FALSE(common::WriteWholeFile(name, ChunksOf(data, 2000), 1000, reason));
    EXPECT_EQ(reason, "the source failed");
    EXPECT_EQ(d88test::ReadWholeFile(name), before);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file is left";
}

// One holder at a time, a second one told so at once (or waiting); nothing left in the folder.
TEST(FolderLockTest, OneHolderAtATimeAndNothingLeftBehind) {
    using Taken = common::platform::FolderLock::Taken;
    const ScratchDir dir;
    ASSERT_TRUE(d88test::WriteFile((dir / "DRIVER").string(), Bytes{1}));
    {
        common::platform::FolderLock first;
        ASSERT_EQ(first.Take(dir.path().string(), false), Taken::kTaken);
        common::platform::FolderLock second;
        EXPECT_EQ(second.Take(dir.path().string(), false), Taken::kHeldElsewhere);
    }
    common::platform::FolderLock again;
    EXPECT_EQ(again.Take(dir.path().string(), true), Taken::kTaken) << "the first let it go";
    common::platform::FolderLock elsewhere;
    EXPECT_EQ(elsewhere.Take((dir / "no-such-folder").string(), true), Taken::kNotOffered);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
#ifdef _WIN32
    names.erase("d88cut.lock");  // `again` holds it still
#endif
    EXPECT_EQ(names, std::set<std::string>{"DRIVER"});
}

}  // namespace
