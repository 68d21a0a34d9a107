// d88info --extract, the built program run as a child process: one image of a file written as
// a D88 file of its own, all or nothing, and never over the file it comes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/d88info/modes_support.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Image;
using d88test::Lines;
using d88test::ModesTest;

// Each test starts with a chain of three images in one file. imageBytes_ keeps every image built
// by itself, which is what an extracted copy must equal byte for byte, and input_ keeps the whole
// file to show that a run left it alone.
class ExtractTest : public ModesTest {
  protected:
    void SetUp() override {
        // The large disk 1 stands in the middle, so extracting it needs a start other than 0 and
        // an end before the end of the file. The two small images differ in signature, so a mix-up
        // between them shows.
        images_ = {d88test::IdentificationOnlyDisk(d88test::kDisk3Signature), d88test::CleanDisk1(),
                   d88test::IdentificationOnlyDisk(d88test::kDisk2Signature)};
        for (const Image& image : images_) {
            imageBytes_.push_back(d88test::BuildImage(image));
        }
        input_ = d88test::BuildFile(images_);
        WriteInput(input_);
    }

    // The folder holds the input and nothing else, and the input is as it was.
    void ExpectOnlyTheInput() const {
        // The order of a directory walk is unspecified, but with a single expected name there is
        // nothing to sort.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{kInput});
        EXPECT_EQ(Output(kInput), input_) << "the input changed";
    }

    std::vector<Image> images_;
    std::vector<Bytes> imageBytes_;
    Bytes input_;
};

TEST_F(ExtractTest, WritesEachImageAsAFileOfItsOwn) {
    // Image i starts where the sizes of the images before it add up to, so the sum is advanced
    // only after the message for image i has been checked.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < imageBytes_.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string out = "image" + std::to_string(i) + ".d88";
        const auto result = D88Info({"--extract=" + std::to_string(i), out, kInput});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, Lines({out + ": image " + std::to_string(i) + " of disks.d88, " +
                                     std::to_string(imageBytes_[i].size()) + " bytes from offset " +
                                     std::to_string(offset)}));
        EXPECT_EQ(Output(out), imageBytes_[i]);
        offset += imageBytes_[i].size();
    }
    // Image 1 is larger than the chunks it is copied in.
    EXPECT_GT(imageBytes_[1].size(), std::size_t{1} << 20);
}

TEST_F(ExtractTest, ExtractedDisk1IsCutWhole) {
    // The second program reads the file that this run writes, so the test ends here if the
    // extraction fails.
    ASSERT_EQ(D88Info({"--extract=1", "disk1.d88", kInput}).exitStatus, 0);
    const auto cut = D88Cut({"disk1.d88"});
    EXPECT_EQ(cut.exitStatus, 0);
    EXPECT_EQ(cut.err, "");
    EXPECT_EQ(Output("DATA"), d88test::FlatSlice(139, 6, 169, 14686));
}

#ifndef _WIN32
TEST_F(ExtractTest, InputThatCannotSeekGivesTheSameImage) {
    // A pipe is read whole as it is opened; the copy comes from those bytes.
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    // The callback is not mutable, so it cannot change a count captured by value. Through the
    // shared pointer it can, and a copy of the callback goes on from the same place.
    auto fed = std::make_shared<std::size_t>(0);
    const Bytes input = input_;
    options.input = [input, fed](std::uint8_t* buffer, std::size_t room) {
        // The last piece may be smaller than the room offered, and once all bytes are handed over
        // the count is 0.
        const std::size_t count = std::min(room, input.size() - *fed);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(*fed), count, buffer);
        *fed += count;
        return count;
    };
    const auto result = d88test::RunChild(
        D88INFO_EXE, {"d88info", "--extract=1", "piped.d88", "/dev/stdin"}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Output("piped.d88"), imageBytes_[1]);
}
#endif

TEST_F(ExtractTest, ImageCutShortByTheEndOfTheFileIsCopiedToTheEndWithANote) {
    Bytes cut = input_;
    // The file now ends 5000 bytes into image 1, and image 2 is gone altogether.
    const std::size_t kept = imageBytes_[0].size() + 5000;
    cut.resize(kept);
    WriteInput(cut);
    const auto result = D88Info({"--extract=1", "part.d88", kInput});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The note counts up to the end of image 1, not of the former file, so the bytes of image 2
    // play no part in it.
    const std::size_t missing = imageBytes_[1].size() - 5000;
    EXPECT_EQ(result.out,
              Lines({"part.d88: image 1 of disks.d88, 5000 bytes from offset " +
                         std::to_string(imageBytes_[0].size()),
                     "note: image 1: the file ends " + std::to_string(missing) +
                         " bytes before the end that the disk size gives; the copy ends there "
                         "too"}));
    EXPECT_EQ(Output("part.d88"), Bytes(imageBytes_[1].begin(), imageBytes_[1].begin() + 5000));
}

TEST_F(ExtractTest, ImageWhoseDiskSizeIsLessThanItsHeaderIsNotWritten) {
    // The file is rebuilt from image 0 alone with a size field of 100. input_ is replaced as well,
    // because ExpectOnlyTheInput compares the file on disk with it.
    images_[0].diskSize = 100;
    input_ = d88test::BuildFile({images_[0]});
    WriteInput(input_);
    const auto result = D88Info({"--extract=0", "out.d88", kInput});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              Lines({"d88info: disks.d88: image 0: its disk size, 100, is less than its 688-byte "
                     "header, so where it ends is unknown; nothing written"}));
    ExpectOnlyTheInput();
}

TEST_F(ExtractTest, NeverWritesOverTheInput) {
    // The folder has to exist for the path sub/../ to lead back to the input.
    fs::create_directory(dir_ / "sub");
    std::vector<std::string> names = {kInput, std::string("./") + kInput,
                                      std::string("sub/../") + kInput};
#ifndef _WIN32
    names.push_back((dir_ / kInput).string());  // a Windows program sees other absolute paths
#endif
    std::error_code error;
    // A hard link is the same file under an unrelated path, so comparing path texts would not find
    // it out. With the error_code argument, a file system without hard links drops this one name
    // instead of throwing.
    fs::create_hard_link(dir_ / kInput, dir_ / "sub" / "link.d88", error);
    if (!error) {
        names.push_back("sub/link.d88");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto result = D88Info({"--extract=0", name, kInput});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  Lines({"d88info: " + name + ": not written: that is the input file"}));
        EXPECT_EQ(Output(kInput), input_) << "the input changed";
    }
    // The folder and the link in it must go first, or the listing in ExpectOnlyTheInput would find
    // sub beside the input.
    fs::remove_all(dir_ / "sub");
    ExpectOnlyTheInput();
}

TEST_F(ExtractTest, OutputThatCannotBeWrittenLeavesNothing) {
    const auto result = D88Info({"--extract=0", "no-such-folder/out.d88", kInput});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // Just the start of the message is compared; the reason that follows is left open.
    EXPECT_EQ(result.err.rfind("d88info: no-such-folder/out.d88: not written: ", 0), 0u)
        << result.err;
    ExpectOnlyTheInput();
}

TEST_F(ExtractTest, ExistingOutputIsReplaced) {
    // The old file holds 5 bytes of 0x77, and none of them may remain in the new one.
    ASSERT_TRUE(d88test::WriteFile((dir_ / "out.d88").string(), Bytes(5, 0x77)));
    ASSERT_EQ(D88Info({"--extract=2", "out.d88", kInput}).exitStatus, 0);
    EXPECT_EQ(Output("out.d88"), imageBytes_[2]);
}

}  // namespace
