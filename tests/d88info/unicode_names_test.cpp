// d88info on files named beyond ASCII: it finds them, and names them in its listing, its JSON
// and its messages as they were typed. Its output goes to a pipe here, so it is UTF-8 bytes on
// every system.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/unicode_names.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::PathIn;
using d88test::ScratchDir;
using d88test::Utf8;

const char* const kProgram = D88INFO_EXE;

Bytes Disk1() {
    return d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
}

// What the listing says after its first line, which names the file.
std::string AfterTheFirstLine(const std::string& listing) {
    const std::size_t lineEnd = listing.find('\n');
    return lineEnd == std::string::npos ? std::string() : listing.substr(lineEnd + 1);
}

struct NameCase {
    const char* what;
    std::string path;  // in a Japanese folder of the scratch folder, which is the current one

    friend std::ostream& operator<<(std::ostream& os, const NameCase& testCase) {
        return os << testCase.what;
    }
};

class NamedInputTest : public testing::TestWithParam<NameCase> {
  protected:
    d88test::ChildResult Run(const std::vector<std::string>& argv) {
        d88test::ChildOptions options;
        options.workDir = dir_.path();
        d88test::ChildResult result = d88test::RunChild(kProgram, argv, options);
        EXPECT_TRUE(result.started) << kProgram;
        return result;
    }

    // Writes the input under GetParam()'s name and returns that name as typed.
    std::string WriteInput() {
        fs::create_directory(PathIn(dir_.path(), d88test::kJapaneseFolder));
        EXPECT_TRUE(d88test::WriteFileAt(PathIn(dir_.path(), GetParam().path), Disk1()));
        return GetParam().path;
    }

    ScratchDir dir_;
};

TEST_P(NamedInputTest, ListingNamesTheFileAsTyped) {
    const std::string path = WriteInput();
    const auto result = Run({"d88info", path});
    ASSERT_TRUE(d88test::WriteFile((dir_ / "plain.d88").string(), Disk1()));
    const auto plain = Run({"d88info", "plain.d88"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind(d88test::AsRedirected(path + ": 1089776 bytes, 1 image"), 0), 0u)
        << result.out;
    EXPECT_EQ(AfterTheFirstLine(result.out), AfterTheFirstLine(plain.out));
}

TEST_P(NamedInputTest, JsonNamesTheFileAsTyped) {
    const std::string path = WriteInput();
    const auto result = Run({"d88info", "--json", path});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const auto json = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << result.out;
    EXPECT_EQ(json["file"], path);
    EXPECT_EQ(json["file_size"], 1089776);
}

TEST_P(NamedInputTest, MessageNamesAMissingFileAsTyped) {
    const auto result = Run({"d88info", GetParam().path});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(
                  d88test::AsRedirected("d88info: " + GetParam().path + ": cannot be opened"), 0),
              0u)
        << result.err;
}

std::string InFolder(const std::string& name) {
    return d88test::kJapaneseFolder + "/" + name;
}

INSTANTIATE_TEST_SUITE_P(Names, NamedInputTest,
                         testing::Values(NameCase{"Japanese", d88test::kJapaneseName},
                                         NameCase{"accented Latin", d88test::kAccentedName},
                                         NameCase{"beyond the BMP", d88test::kAstralName},
                                         NameCase{"in a Japanese folder", InFolder("disks.d88")},
                                         NameCase{"Japanese in a Japanese folder",
                                                  InFolder(d88test::kJapaneseName)}),
                         d88test::CaseName<NameCase>);

TEST(AbsolutePathTest, IsNamedAsTyped) {
    const ScratchDir dir;
    const fs::path folder = PathIn(dir.path(), d88test::kJapaneseFolder);
    fs::create_directory(folder);
    const std::string path = Utf8(PathIn(folder, d88test::kJapaneseName));
    ASSERT_TRUE(d88test::WriteFileAt(PathIn(folder, d88test::kJapaneseName), Disk1()));
    const auto result = d88test::RunChild(kProgram, {"d88info", path}, d88test::ChildOptions());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.rfind(d88test::AsRedirected(path + ": 1089776 bytes, 1 image"), 0), 0u)
        << result.out;
}

}  // namespace
