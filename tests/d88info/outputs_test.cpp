// What d88info's --extract and --map do with what stands at the output's name: a file or a link
// is replaced durably, a device, a FIFO or standard output is written into, anything else is
// refused; and what a failed flush or a signal leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/d88info/modes_support.h"
#include "tests/support/special_files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Line;
using d88test::ModesTest;

// Runs the built d88info in a scratch folder with something particular standing at the output's
// name, then checks the exit status, both output streams and what stands there afterwards. SetUp
// writes image_ as the whole input, so a successful extract of image 0 must give back exactly
// those bytes, be it in a file, through a FIFO or on standard output. The FIFO test needs a reader
// running beside the child process, which FifoReader supplies. The sync and signal tests preload a
// library into the child to make syncs fail or wait.
class OutputsTest : public ModesTest {
  protected:
    // A fatal failure inside WriteInput returns only from that helper, but as it happens during
    // SetUp, GoogleTest does not go on to run the test body.
    void SetUp() override {
        image_ = d88test::BuildImage(d88test::IdentificationOnlyDisk(d88test::kDisk3Signature));
        WriteInput(image_);
    }

    // The line that says where image 0 went.
    std::string Extracted(const std::string& name) const {
        return Line(name + ": image 0 of disks.d88, " + std::to_string(image_.size()) +
                    " bytes from offset 0");
    }

    Bytes image_;
};

TEST_F(OutputsTest, DirectoryAtTheNameIsNeverReplaced) {
    fs::create_directory(dir_ / "out");
    for (const std::string option : {"--extract=0", "--map=out"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {option, kInput};
        // The two options take the name differently: --map=out carries it, while --extract=0 needs
        // it as the next argument, giving --extract=0 out disks.d88.
        if (option == "--extract=0") {
            args.insert(args.begin() + 1, "out");
        }
        const auto result = D88Info(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, Line("d88info: out: not written: a directory stands at that name"));
        EXPECT_TRUE(fs::is_directory(dir_ / "out"));
    }
}

TEST_F(OutputsTest, LinkToTheInputIsReplacedNotFollowed) {
    std::error_code linkError;
    // The target is relative, so it resolves against the link's own folder and reaches the input
    // in the scratch folder.
    fs::create_symlink(kInput, dir_ / "link.d88", linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic link can be made here (" << linkError.message() << ")";
    }
    const auto result = D88Info({"--extract=0", "link.d88", kInput});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, Extracted("link.d88"));
    // Image 0 is the whole input, so the bytes alone would look the same had the link been
    // followed. That the name is no longer a link is what tells the two apart.
    EXPECT_FALSE(fs::is_symlink(dir_ / "link.d88"));
    EXPECT_EQ(Output("link.d88"), image_);
    EXPECT_EQ(Output(kInput), image_) << "the input changed";
}

TEST_F(OutputsTest, LinkThatNamesTheInputIsNotReplacedByItself) {
    // The input's own entry is never replaced, also where it is a link.
    std::error_code linkError;
    fs::create_symlink(kInput, dir_ / "link.d88", linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic link can be made here (" << linkError.message() << ")";
    }
    // Both spellings name the same folder entry, so comparing the two arguments as text would miss
    // the second one.
    for (const std::string output : {"link.d88", "./link.d88"}) {
        SCOPED_TRACE(output);
        const auto result = D88Info({"--extract=0", output, "link.d88"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, Line("d88info: " + output + ": not written: that is the input file"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "link.d88"));
    }
}

#ifndef _WIN32
TEST_F(OutputsTest, NameAsLongAsTheFolderAllowsIsWritten) {
    // The temporary file's name does not grow with the output's.
    const long longest = pathconf(dir_.path().c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on an error or where there is no limit, which must not reach the cast to
    // std::size_t below.
    ASSERT_GT(longest, 20);
    // With a limit of 255, the lengths 254 and 255 leave one spare byte and none, so a temporary
    // name made by adding a suffix to the output's would be too long.
    for (const long length : {254L, longest}) {
        SCOPED_TRACE(length);
        const std::string name(static_cast<std::size_t>(length), 'n');
        const auto result = D88Info({"--extract=0", name, kInput});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(Output(name), image_);
        EXPECT_TRUE(d88test::TemporaryFilesIn(dir_.path()).empty());
        fs::remove(dir_ / name);
    }
}

TEST_F(OutputsTest, SocketOrLinkToWhatIsNoFileIsNeverReplaced) {
    std::string whyNot;
    ASSERT_TRUE(d88test::MakeSpecial(dir_ / "socket", d88test::Special::kSocket, whyNot)) << whyNot;
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("folder", dir_ / "to-folder");
    struct Case {
        const char* name;
        const char* standing;
    };
    for (const Case& c :
         {Case{"socket", "a socket"}, Case{"to-folder", "a symbolic link to a directory"}}) {
        SCOPED_TRACE(c.name);
        const auto result = D88Info({"--extract=0", c.name, kInput});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, Line(std::string("d88info: ") + c.name +
                                   ": not written: " + c.standing + " stands at that name"));
    }
    EXPECT_TRUE(d88test::IsSpecial(dir_ / "socket", d88test::Special::kSocket));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to-folder"));
    // An empty folder shows that nothing, not even a temporary file, was written through the link.
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

// Reads a FIFO to its end on a thread of its own, from when it is made until Finish().
class FifoReader {
  public:
    // The thread opens the FIFO as soon as it starts, so the FIFO must already exist when the
    // reader is constructed.
    explicit FifoReader(fs::path fifo) : fifo_(std::move(fifo)), thread_([this] { Read(); }) {}
    // The thread holds this object's address, so the object must stay where it was made.
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    // Destroying a std::thread that is still joinable ends the program, so the join must also
    // happen when a test returns early. After an explicit Finish() this second call finds nothing
    // left to do.
    ~FifoReader() { Finish(); }

    // What came through the FIFO. Where no writer came, one that writes nothing ends the read.
    const Bytes& Finish() {
        while (!done_) {
            // Without a reader this open fails at once and the loop tries again. With one, it
            // releases a reader still blocked in its own open, and the close then gives that
            // reader end of file. O_NONBLOCK matters when the thread finishes just after done_ was
            // tested: a blocking open would then wait forever.
            const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        // The thread has been joined by now, so bytes_ can be read without a lock.
        return bytes_;
    }

  private:
    void Read() {
        // Blocks until some writer opens the FIFO. After that, read returns 0 only once every
        // writer has closed and the buffered bytes are used up.
        const int fd = open(fifo_.c_str(), O_RDONLY);
        std::uint8_t chunk[4096];
        for (ssize_t got = 0; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;) {
            bytes_.insert(bytes_.end(), chunk, chunk + got);
        }
        if (fd >= 0) {
            close(fd);
        }
        // Set on every path, also when the open failed, because Finish() loops until it sees this.
        done_ = true;
    }

    fs::path fifo_;
    Bytes bytes_;
    std::atomic<bool> done_{false};
    // Must stay the last member: members are initialised in the order they are declared, and the
    // thread uses all the others from its first moment.
    std::thread thread_;
};

TEST_F(OutputsTest, FifoOrALinkToOneIsWrittenInto) {
    std::string whyNot;
    ASSERT_TRUE(d88test::MakeSpecial(dir_ / "fifo", d88test::Special::kFifo, whyNot)) << whyNot;
    fs::create_symlink("fifo", dir_ / "to-fifo");
    // The same map written to an ordinary file is the reference for what must come through the
    // FIFO.
    const Bytes map = [this] {
        EXPECT_EQ(D88Info({"--map=map.svg", kInput}).exitStatus, 0);
        return Output("map.svg");
    }();
    // An empty reference would also match a FIFO into which nothing was written.
    ASSERT_FALSE(map.empty());
    struct Case {
        const char* name;
        bool map;
    };
    for (const Case& c : {Case{"fifo", false}, Case{"to-fifo", false}, Case{"fifo", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.map ? " --map" : " --extract"));
        // Each case needs its own reader, started before the child, since a blocking open for
        // writing waits until somebody has the FIFO open for reading.
        FifoReader reader(dir_ / "fifo");
        const auto result = c.map ? D88Info({std::string("--map=") + c.name, kInput})
                                  : D88Info({"--extract=0", c.name, kInput});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(reader.Finish(), c.map ? map : image_);
    }
    EXPECT_TRUE(d88test::IsSpecial(dir_ / "fifo", d88test::Special::kFifo));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to-fifo"));
    EXPECT_TRUE(d88test::TemporaryFilesIn(dir_.path()).empty());
}

TEST_F(OutputsTest, DeviceNodeIsWrittenIntoAndStays) {
    std::string whyNot;
    // Making a device node usually needs privileges, so a refusal skips the test and does not fail
    // it.
    if (!d88test::MakeSpecial(dir_ / "null", d88test::Special::kCharacterDevice, whyNot)) {
        GTEST_SKIP() << "a device node cannot be made here: " << whyNot;
    }
    const int probe = open((dir_ / "null").c_str(), O_WRONLY);
    if (probe < 0) {
        GTEST_SKIP() << "the device node cannot be opened here (a nodev mount?)";
    }
    close(probe);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--extract=0", "null", kInput},
          std::vector<std::string>{"--map=null", kInput}}) {
        SCOPED_TRACE(args[0]);
        const auto result = D88Info(args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Looked at after each run, so that a node replaced by the extract is not blamed on the
        // map.
        EXPECT_TRUE(d88test::IsSpecial(dir_ / "null", d88test::Special::kCharacterDevice))
            << "the device node was replaced";
    }
    EXPECT_TRUE(d88test::TemporaryFilesIn(dir_.path()).empty());
}

TEST_F(OutputsTest, StandardOutputIsWrittenIntoAndTheLineGoesToStandardError) {
    // Standard output is a pipe here.
    const auto piped = D88Info({"--extract=0", "/dev/stdout", kInput});
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    // Built from a range and not from a C string, so zero bytes in the image are kept.
    EXPECT_EQ(piped.out, std::string(image_.begin(), image_.end()));
    EXPECT_EQ(piped.err, Extracted("/dev/stdout"));

    // Standard output redirected to a file: named by /proc, whose entries nothing may replace
    // (a mistaken rename can harm nothing there).
    if (!fs::exists("/proc/self/fd/1")) {
        GTEST_SKIP() << "no /proc/self/fd here";
    }
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    // The argument after the script becomes $0, so the program's path needs no quoting inside the
    // script. The shell sets up the redirection first, and exec then puts d88info in its place, so
    // the exit status is d88info's own.
    const auto redirected = d88test::RunChild(
        "/bin/sh",
        {"sh", "-c", "exec \"$0\" --extract=0 /proc/self/fd/1 disks.d88 > copy.d88", D88INFO_EXE},
        options);
    EXPECT_EQ(redirected.exitStatus, 0) << redirected.err;
    EXPECT_EQ(redirected.err, Extracted("/proc/self/fd/1"));
    EXPECT_EQ(Output("copy.d88"), image_);
    EXPECT_TRUE(d88test::TemporaryFilesIn(dir_.path()).empty());
}
#endif

#ifdef D88TEST_FAIL_SYNCS_LIBRARY
TEST_F(OutputsTest, FailedSyncOfTheFileOrItsDirectoryIsAFailure) {
    struct Case {
        const char* failing;
        const char* error;
        const char* reason;  // null: the sync counts as done
        bool written;        // the new file stands at its name
    };
    // The same error can count differently by target: EBADF from the file's sync is a failure that
    // leaves no out.d88, while from the directory's sync it is accepted. EIO on the directory is
    // reported as a failure although the new file already stands at its name.
    const Case cases[] = {
        {"file", "EIO", "Input/output error", false},
        {"directory", "EIO", "the sync of its directory failed: Input/output error", true},
        {"file", "EBADF", "Bad file descriptor", false},
        // What file systems without such a sync say.
        {"file", "EINVAL", nullptr, true},
        {"file", "ENOTSUP", nullptr, true},
        {"directory", "EINVAL", nullptr, true},
        {"directory", "EBADF", nullptr, true},
        {"directory", "EISDIR", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " " + c.error);
        d88test::ChildOptions options;
        options.workDir = dir_.path();
        options.environment = d88test::Preloading(D88TEST_FAIL_SYNCS_LIBRARY,
                                                  {std::string("D88TEST_SYNC_FAIL=") + c.failing,
                                                   std::string("D88TEST_SYNC_ERROR=") + c.error});
        const auto result =
            d88test::RunChild(D88INFO_EXE, {"d88info", "--extract=0", "out.d88", kInput}, options);
        if (c.reason != nullptr) {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, Line(std::string("d88info: out.d88: not written: ") + c.reason));
        } else {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.out, Extracted("out.d88"));
        }
        EXPECT_EQ(fs::exists(dir_ / "out.d88"), c.written);
        EXPECT_TRUE(d88test::TemporaryFilesIn(dir_.path()).empty());
        // The next row's check for existence must not find this row's file. Where none was
        // written, remove just returns false.
        fs::remove(dir_ / "out.d88");
    }
}

TEST_F(OutputsTest, SignalWhileWritingLeavesNoTemporaryFile) {
    // Three bytes that cannot be mistaken for the image, so any replacement would show at the end.
    ASSERT_TRUE(d88test::WriteFile((dir_ / "out.d88").string(), Bytes{1, 2, 3}));
    std::atomic<bool> sent{false};
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    // The delay of 20 seconds holds the child in its sync, leaving ample time for the signal to
    // arrive while the output is unfinished.
    options.environment =
        d88test::Preloading(D88TEST_FAIL_SYNCS_LIBRARY, {"D88TEST_SYNC_DELAY_MS=20000"});
    options.whileRunning = d88test::SignalWhileWriting(dir_.path(), SIGINT, sent);
    const auto result =
        d88test::RunChild(D88INFO_EXE, {"d88info", "--extract=0", "out.d88", kInput}, options);
    // Had no signal been sent, the checks below would say nothing about an interrupted write.
    ASSERT_TRUE(sent);
    EXPECT_EQ(result.endingSignal, SIGINT);
    EXPECT_TRUE(d88test::TemporaryFilesIn(dir_.path()).empty());
    EXPECT_EQ(Output("out.d88"), (Bytes{1, 2, 3}));
}
#endif

}  // namespace
