#include "d88/image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/d88/reader_fixtures.h"

namespace {

using d88::ImageFile;
using d88test::Bytes;
using d88test::Filled;
using d88test::ScratchFile;

constexpr auto kBlock = static_cast<std::int64_t>(ImageFile::kBlockSize);
constexpr std::int64_t kFileSize = 2 * kBlock + kBlock / 2 + 123;  // ends inside a block

// What a read should deliver: the file's bytes from `position`, as many as there are.
Bytes Expected(const Bytes& file, std::int64_t position, std::size_t length) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (position < 0 || position >= size) {
        return {};
    }
    const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(length), size - position);
    return Bytes(file.begin() + position, file.begin() + position + count);
}

Bytes Read(ImageFile& file, std::int64_t position, std::size_t length) {
    Bytes dest(length + 8, 0xAA);
    const std::size_t got = file.Copy(position, dest.data(), length);
    EXPECT_TRUE(std::all_of(dest.begin() + static_cast<std::ptrdiff_t>(got), dest.end(),
                            [](std::uint8_t b) { return b == 0xAA; }))
        << "bytes past the count were written";
    dest.resize(got);
    return dest;
}

// What View hands out in place: the bytes asked for, or none when they are not all there.
Bytes Viewed(ImageFile& file, std::int64_t position, std::size_t length) {
    std::size_t inPlace = 0;
    const std::uint8_t* bytes = file.View(position, length, inPlace);
    if (bytes == nullptr) {
        EXPECT_EQ(inPlace, 0u);
        return {};
    }
    EXPECT_GE(inPlace, length);
    return Bytes(bytes, bytes + length);
}

struct ReadCase {
    const char* what;
    std::int64_t position;
    std::size_t length;

    friend std::ostream& operator<<(std::ostream& os, const ReadCase& testCase) {
        return os << testCase.what;
    }
};

class ReadAtTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadAtTest, DeliversTheFileBytesThatAreThere) {
    const Bytes bytes = Filled(static_cast<std::size_t>(kFileSize), 3);
    const ScratchFile scratch(bytes);
    const ReadCase& c = GetParam();
    const Bytes expected = Expected(bytes, c.position, c.length);
    // After a read at the start, at the far end, and none: a miss comes near the read before
    // it, far from it, or first.
    for (const std::int64_t before : {std::int64_t{0}, kFileSize - 1, std::int64_t{-1}}) {
        SCOPED_TRACE(before);
        ImageFile file;
        ASSERT_TRUE(file.Open(scratch.path().c_str()));
        if (before >= 0) {
            Read(file, before, 1);
        }
        EXPECT_EQ(Read(file, c.position, c.length), expected);
        // The same again, now maybe from the cache.
        EXPECT_EQ(Read(file, c.position, c.length), expected);
        if (c.length <= ImageFile::kMostViewed) {
            EXPECT_EQ(Viewed(file, c.position, c.length),
                      expected.size() == c.length ? expected : Bytes{});
        }
        EXPECT_FALSE(file.Error());
    }
}

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Positions, ReadAtTest,
    testing::Values(ReadCase{"start of the file", 0, 688}, ReadCase{"inside one block", 100, 16},
                    ReadCase{"across a block boundary", kBlock - 5, 16},
                    ReadCase{"over three blocks", kBlock - 1, ImageFile::kBlockSize + 2},
                    ReadCase{"a whole block exactly", kBlock, ImageFile::kBlockSize},
                    ReadCase{"up to the end exactly", kFileSize - 16, 16},
                    ReadCase{"over the end", kFileSize - 10, 256},
                    ReadCase{"at the end", kFileSize, 16},
                    ReadCase{"past the end", kFileSize + 3 * kBlock, 16},
                    ReadCase{"whole file and more", 0, static_cast<std::size_t>(2 * kFileSize)},
                    ReadCase{"nothing asked", 10, 0}, ReadCase{"negative position", -1, 16},
                    ReadCase{"far past the end", std::int64_t{1} << 40, 16},
                    ReadCase{"near the largest position", kMaxPosition - 4, 16},
                    ReadCase{"at the largest position", kMaxPosition, 16}),
    d88test::CaseName<ReadCase>);

TEST(ImageFileTest, AFileThatShrinksWhileItIsReadGivesWhatIsLeft) {
    constexpr std::size_t kSize = 8 * ImageFile::kBufferSize;
    const Bytes bytes = Filled(kSize, 15);
    const ScratchFile scratch(bytes);
    ImageFile file;
    ASSERT_TRUE(file.Open(scratch.path().c_str()));
    ASSERT_EQ(Read(file, 0, 16), Expected(bytes, 0, 16));
    constexpr std::int64_t kLeft = 3 * static_cast<std::int64_t>(ImageFile::kBufferSize) + 77;
    std::filesystem::resize_file(scratch.path(), kLeft);
    const Bytes left(bytes.begin(), bytes.begin() + kLeft);
    // What was read before the file shrank is still served; what was not is what is left.
    EXPECT_EQ(Read(file, 100, 16), Expected(bytes, 100, 16));
    EXPECT_EQ(Read(file, kLeft - 10, 100), Expected(left, kLeft - 10, 100));
    EXPECT_EQ(Read(file, kLeft + 10 * kBlock, 16), Bytes{});
    EXPECT_EQ(Viewed(file, kLeft + 5 * kBlock, 16), Bytes{});
    EXPECT_FALSE(file.Error()) << "a file that ends early is no read error";
}

TEST(ImageFileTest, ReopenReadsTheNewFile) {
    const Bytes first = Filled(1000, 5);
    const Bytes second = Filled(3000, 6);
    const ScratchFile firstFile(first);
    const ScratchFile secondFile(second);
    ImageFile file;
    ASSERT_TRUE(file.Open(firstFile.path().c_str()));
    EXPECT_EQ(Read(file, 0, 2000), first);
    ASSERT_TRUE(file.Open(secondFile.path().c_str()));
    EXPECT_EQ(Read(file, 0, 4000), second);
    EXPECT_FALSE(file.Open("/nonexistent/dir/image.d88"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Read(file, 0, 16), Bytes{});
    file.Close();
    EXPECT_EQ(Read(file, 0, 16), Bytes{});
}

TEST(ImageFileTest, NothingAskedNeedsNoDestination) {
    // A sector read of length 0 passes the destination of an empty buffer, which may be null,
    // also where the bytes asked for lie in the stretch of the file read last.
    const ScratchFile scratch(Filled(4096, 11));
    ImageFile file;
    ASSERT_TRUE(file.Open(scratch.path().c_str()));
    std::uint8_t byte = 0;
    ASSERT_EQ(file.Copy(100, &byte, 1), 1u);
    EXPECT_EQ(file.Copy(100, nullptr, 0), 0u);
    EXPECT_EQ(file.Copy(5000, nullptr, 0), 0u);
}

TEST(ImageFileTest, OpenSaysWhyAFileCannotBeOpened) {
    const d88test::ScratchDir dir;
    ImageFile file;
    EXPECT_FALSE(file.Open((dir / "missing.d88").string().c_str()));
    EXPECT_EQ(file.OpenError(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(file.Open(dir.path().string().c_str()));
    EXPECT_EQ(file.OpenError(), std::errc::is_a_directory);
    EXPECT_FALSE(file.IsOpen());
}

#ifndef _WIN32
// Writes `bytes` into the named pipe `path` from a thread of its own, as `cat FILE > PIPE`
// would.
class PipeWriter {
  public:
    PipeWriter(const std::string& path, const Bytes& bytes)
        : thread_([path, bytes] {
              std::ofstream pipe(path, std::ios::binary);
              pipe.write(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<std::streamsize>(bytes.size()));
          }) {}
    ~PipeWriter() { thread_.join(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

  private:
    std::thread thread_;
};

TEST(ImageFileTest, InputThatCannotSeekIsReadWholeAndServedFromMemory) {
    const d88test::ScratchDir dir;
    const std::string path = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const Bytes bytes = Filled(static_cast<std::size_t>(kFileSize), 9);
    ImageFile file;
    {
        const PipeWriter writer(path, bytes);
        ASSERT_TRUE(file.Open(path.c_str()));
    }
    EXPECT_FALSE(file.Error());
    for (const ReadCase& c : {ReadCase{"start", 0, 688}, ReadCase{"middle", kBlock - 5, 300},
                              ReadCase{"over the end", kFileSize - 10, 256},
                              ReadCase{"past the end", kFileSize + 1, 16}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(file, c.position, c.length), Expected(bytes, c.position, c.length));
    }
}

// A disk device (here a loop device over a scratch file) is read by position, with its size as
// its end gives it. Only root can set up a loop device.
TEST(ImageFileTest, ADiskDeviceIsReadByPositionWithItsSize) {
    if (geteuid() != 0 || std::system("command -v losetup >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "a loop device needs root and losetup";
    }
    const Bytes bytes = Filled(64 * 1024, 10);
    const ScratchFile scratch(bytes);
    const d88test::ScratchDir dir;
    const std::string nameFile = (dir / "device").string();
    const std::string setUp =
        "losetup -f --show '" + scratch.path() + "' > '" + nameFile + "' 2>/dev/null";
    if (std::system(setUp.c_str()) != 0) {
        GTEST_SKIP() << "no loop device could be set up here";
    }
    std::string device;
    std::ifstream(nameFile) >> device;
    ImageFile file;
    const bool opened = file.Open(device.c_str());
    const std::int64_t size = file.Size();
    const Bytes middle = Read(file, 30000, 100);
    const Bytes viewed = Viewed(file, 60000, 16);
    file.Close();
    EXPECT_EQ(std::system(("losetup -d '" + device + "'").c_str()), 0);
    ASSERT_TRUE(opened) << device;
    EXPECT_EQ(size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(middle, Expected(bytes, 30000, 100));
    EXPECT_EQ(viewed, Expected(bytes, 60000, 16));
}
#endif

TEST(ImageFileTest, MoreStretchesThanTheCacheHoldsAreAllReadRight) {
    // Marked stretches far apart, more of them than the cache has room for, read in turn
    // again and again: each read displaces one read before, and none may give another's bytes.
    constexpr auto kApart =
        static_cast<std::int64_t>(ImageFile::kBufferSize + ImageFile::kBlockSize);
    constexpr int kStretches = static_cast<int>(ImageFile::kBufferCount) + 3;
    Bytes bytes(static_cast<std::size_t>(kApart * kStretches), 0);
    for (int i = 0; i < kStretches; ++i) {
        const Bytes mark = Filled(64, 20 + i);
        std::copy(mark.begin(), mark.end(), bytes.begin() + kApart * i);
    }
    const ScratchFile scratch(bytes);
    ImageFile file;
    ASSERT_TRUE(file.Open(scratch.path().c_str()));
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kStretches; ++i) {
            const std::int64_t at = kApart * i;
            ASSERT_EQ(Read(file, at, 64), Expected(bytes, at, 64)) << "stretch " << i;
            ASSERT_EQ(Read(file, at + 64, 16), Expected(bytes, at + 64, 16)) << "stretch " << i;
            ASSERT_EQ(Viewed(file, at + 10, 40), Expected(bytes, at + 10, 40)) << "stretch " << i;
        }
    }
}

}  // namespace
