// d88cut's run for files dropped onto it in Explorer, in process: where the files go, what the
// summary says, the exit status, and the wait for a key. (The program's choice of this run, and
// the real console window, are tested under Wine in explorer_test.cpp.)
#include "tool/d88cut/explorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/scratch.h"
#include "tests/support/unicode_names.h"

namespace {

namespace fs = std::filesystem;
using d88test::PathIn;
using d88test::Utf8;

class ExplorerFlowTest : public testing::Test {
  protected:
    ExplorerFlowTest() : working_(fs::current_path()) {
        fs::create_directory(drop_);
        fs::create_directory(work_);
        fs::current_path(work_);
    }
    ~ExplorerFlowTest() override { fs::current_path(working_); }

    fs::path Dropped(const std::string& name, const d88test::Bytes& bytes) {
        const fs::path path = PathIn(drop_, name);
        EXPECT_TRUE(d88test::WriteFileAt(path, bytes));
        return path;
    }

    // d88cut run as from Explorer on `files`.
    int Run(const std::vector<std::string>& files) {
        std::vector<const char*> argv = {"d88cut"};
        for (const std::string& file : files) {
            argv.push_back(file.c_str());
        }
        argv.push_back(nullptr);
        d88cut::ExplorerConsole console{out_, err_, text_, [this] { ++keyWaits_; }};
        return d88cut::RunFromExplorer(static_cast<int>(files.size()) + 1, argv.data(), console);
    }

    static std::size_t Entries(const fs::path& folder) {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    const fs::path working_;
    d88test::ScratchDir dir_;
    const fs::path drop_ = dir_ / "drop";
    const fs::path work_ = dir_ / "work";
    std::ostringstream out_, err_, text_;
    int keyWaits_ = 0;
};

TEST_F(ExplorerFlowTest, FilesGoIntoAFolderBesideTheImageNamedAfterIt) {
    const fs::path image =
        Dropped(d88test::kJapaneseName, d88test::BuildImage(d88test::CleanDisk1()));
    EXPECT_EQ(Run({Utf8(image)}), 0);
    // "ディスク1.d88" into "ディスク1".
    const fs::path folder = PathIn(drop_, d88test::kJapaneseName.substr(0, 13));
    ASSERT_TRUE(fs::is_directory(folder)) << text_.str();
    EXPECT_EQ(Entries(folder), 13U);
    EXPECT_EQ(fs::file_size(folder / "DRIVER"), 60416U);
    EXPECT_EQ(Entries(work_), 0U) << "files in the working folder";
    EXPECT_EQ(fs::current_path(), work_) << "the working folder is the current one again";
    EXPECT_NE(out_.str().find("cutting ... MUS10\n"), std::string::npos) << "the recorded lines";
    const std::string text = text_.str();
    EXPECT_NE(text.find(d88test::kJapaneseName + ": disk 1\n  13 files written whole\n  Folder: " +
                        Utf8(fs::absolute(folder)) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Press any key to close.\n"), std::string::npos) << text;
    EXPECT_EQ(keyWaits_, 1);
}

TEST_F(ExplorerFlowTest, ARelativeNameIsTakenFromTheWorkingFolder) {
    Dropped("GAME.d88", d88test::BuildImage(d88test::CleanDisk1()));
    fs::current_path(drop_);
    EXPECT_EQ(Run({"GAME.d88"}), 0);
    EXPECT_EQ(Entries(drop_ / "GAME"), 13U) << text_.str();
}

TEST_F(ExplorerFlowTest, TheExitStatusIsTheWorstOfTheFiles) {
    const fs::path damaged =
        Dropped("damaged.d88", d88test::BuildImage(d88test::With([](d88test::Image& image) {
                    d88test::ShortenSector(image, 139, 6, 100);  // DATA's first sector
                    d88test::RemoveSector(image, 50, 26);        // MUS03 breaks off
                })));
    const fs::path clean = Dropped("clean.d88", d88test::BuildImage(d88test::CleanDisk1()));
    EXPECT_EQ(Run({Utf8(damaged), Utf8(clean)}), 1);
    EXPECT_EQ(Entries(drop_ / "damaged"), 12U);
    EXPECT_EQ(Entries(drop_ / "clean"), 13U);
    const std::string text = text_.str();
    EXPECT_NE(text.find("damaged.d88: disk 1\n"
                        "  11 files written whole\n"
                        "  2 files not whole or not written:\n"
                        "    DATA: not written: its first sector is missing or short\n"
                        "    MUS03: written, with zeros for the bytes that could not be read\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Run({Utf8(clean), Utf8(damaged)}), 1) << "the last file is not what counts";
}

TEST_F(ExplorerFlowTest, WhatCutsNothingMakesNoFolder) {
    const fs::path disk2 =
        Dropped("two.d88", d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk2Signature)));
    const fs::path none = Dropped("none.d88", d88test::Bytes(100, 0));
    const fs::path missing = drop_ / "missing.d88";
    EXPECT_EQ(Run({Utf8(disk2), Utf8(none), Utf8(missing)}), 1);
    EXPECT_EQ(Entries(drop_), 2U) << "only the two images";
    const std::string text = text_.str();
    EXPECT_NE(text.find("two.d88: disk 2: it holds no files to cut; disk 1 holds them\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("none.d88: no disk of the set was recognised; nothing was cut\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("missing.d88: cannot be opened; nothing was cut\n"), std::string::npos)
        << text;
}

TEST_F(ExplorerFlowTest, AFileAtTheFoldersNameIsLeftAsItIs) {
    // Without an extension, the image itself has its folder's name.
    const fs::path image = Dropped("GAME", d88test::BuildImage(d88test::CleanDisk1()));
    EXPECT_EQ(Run({Utf8(image)}), 1);
    EXPECT_TRUE(fs::is_regular_file(image));
    EXPECT_EQ(Entries(drop_), 1U);
    EXPECT_EQ(Entries(work_), 0U);
    EXPECT_NE(text_.str().find("GAME: disk 1\n  Nothing was cut: a file named GAME stands where "
                               "its folder would be made (" +
                               Utf8(fs::absolute(image)) + ")."),
              std::string::npos)
        << text_.str();
}

TEST_F(ExplorerFlowTest, WithNoFileItSaysHowItIsUsed) {
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(err_.str(), "Usage: d88cut [d88file] (DiskNo.)\n");
    EXPECT_NE(text_.str().find("drop its D88 file onto d88cut.exe"), std::string::npos);
    EXPECT_NE(text_.str().find("Press any key to close.\n"), std::string::npos);
    EXPECT_EQ(keyWaits_, 1);
}

}  // namespace
