// d88cut and d88info started as Explorer starts them, for files dropped onto them or a
// double-click: through ShellExecuteEx from a program without a console (explorer_start), with
// a working folder other than the files' own, in a console window of their own on a virtual
// display. The helper reads the window's text once the program waits, and presses a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/scratch.h"
#include "tool/common/translate.h"

namespace {

namespace fs = std::filesystem;
using d88test::ScratchDir;

const char* const kD88Cut = D88CUT_EXE;
const char* const kD88Info = D88INFO_EXE;
const char* const kExplorerStart = EXPLORER_START_EXE;

const char* const kCutNames[] = {"DRIVER", "DATA",  "MUS00", "MUS01", "MUS02", "MUS03", "MUS04",
                                 "MUS05",  "MUS06", "MUS07", "MUS08", "MUS09", "MUS10"};

std::string Utf8(const fs::path& path) {
    std::string text = path.u8string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// What the helper saw of a run.
struct Seen {
    std::map<std::string, std::string> fields;  // waited, after shift, ended, exit, flat
    std::string report;                         // all of it, for the failure messages

    const std::string& operator[](const std::string& field) { return fields[field]; }
    bool Shows(const std::string& text) const {
        const auto flat = fields.find("flat");
        return flat != fields.end() && flat->second.find(text) != std::string::npos;
    }
};

// Starts `program` on `files` as Explorer does, with `work` as its working folder, and presses
// a key once it shows `waitText`.
Seen StartAsExplorer(const char* program, const fs::path& work, const std::vector<fs::path>& files,
                     const std::string& waitText = "Press any key to close.",
                     const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {"explorer_start", waitText, Utf8(work), Utf8(program)};
    for (const fs::path& file : files) {
        argv.push_back(Utf8(file));
    }
    d88test::ChildOptions options;
    options.workDir = work;
    options.environment = environment;
    const d88test::ChildResult result = d88test::RunChild(kExplorerStart, argv, options);
    Seen seen;
    seen.report = result.out + result.err;
    std::size_t start = 0;
    while (start < result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        end = end == std::string::npos ? result.out.size() : end;
        const std::string line = result.out.substr(start, end - start);
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos && line.compare(0, 4, "row:") != 0) {
            seen.fields[line.substr(0, colon)] = line.substr(colon + 2);
        }
        start = end + 1;
    }
    return seen;
}

// The window stayed until the key, and closed after it.
void ExpectWaitedForAKey(Seen& seen) {
    EXPECT_EQ(seen["waited"], "yes") << seen.report;
    EXPECT_EQ(seen["after shift"], "running") << "a Shift key alone closed it\n" << seen.report;
    EXPECT_EQ(seen["ended"], "yes") << seen.report;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> AllCutNames() {
    std::vector<std::string> names(std::begin(kCutNames), std::end(kCutNames));
    std::sort(names.begin(), names.end());
    return names;
}

class ExplorerTest : public testing::Test {
  protected:
    ExplorerTest() {
        fs::create_directory(drop_);
        fs::create_directory(work_);
    }

    fs::path Dropped(const std::string& name, const d88test::Bytes& bytes) {
        const fs::path path = drop_ / fs::u8path(name);
        EXPECT_TRUE(d88test::WriteFile(Utf8(path), bytes));
        return path;
    }

    ScratchDir dir_;
    const fs::path drop_ = dir_ / "drop";  // where the dropped files are
    const fs::path work_ = dir_ / "work";  // the working folder Explorer gives the program
};

TEST_F(ExplorerTest, ADroppedFileIsCutIntoAFolderBesideIt) {
    const fs::path image = Dropped("GAME ONE.d88", d88test::BuildImage(d88test::CleanDisk1()));
    Seen seen = StartAsExplorer(kD88Cut, work_, {image});
    ExpectWaitedForAKey(seen);
    EXPECT_EQ(seen["exit"], "0");
    const fs::path folder = drop_ / "GAME ONE";
    ASSERT_TRUE(fs::is_directory(folder)) << seen.report;
    EXPECT_EQ(Entries(folder), AllCutNames());
    EXPECT_EQ(fs::file_size(folder / "DRIVER"), 60416U);
    EXPECT_TRUE(Entries(work_).empty()) << "files in the working folder";
    // The recorded lines as ever, then the summary.
    EXPECT_TRUE(seen.Shows("cutting ... MUS10")) << seen.report;
    EXPECT_TRUE(seen.Shows("GAME ONE.d88: disk 1")) << seen.report;
    EXPECT_TRUE(seen.Shows("13 files written whole")) << seen.report;
    EXPECT_FALSE(seen.Shows("not whole or not written")) << seen.report;
    EXPECT_TRUE(seen.Shows("Folder: " + Utf8(folder))) << seen.report;
    EXPECT_TRUE(seen.Shows("Press any key to close.")) << seen.report;
}

TEST_F(ExplorerTest, DroppedFilesAreEachCutIntoTheirOwnFolder) {
    // The damaged one first: the exit status is the worst, not the last file's.
    const fs::path damaged =
        Dropped("damaged.d88", d88test::BuildImage(d88test::With([](d88test::Image& image) {
                    d88test::RemoveSector(image, 139, 6);  // DATA's first sector
                })));
    const fs::path disk2 = Dropped(
        "second.d88", d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk2Signature)));
    const fs::path clean = Dropped("clean.d88", d88test::BuildImage(d88test::CleanDisk1()));
    Seen seen = StartAsExplorer(kD88Cut, work_, {damaged, disk2, clean});
    ExpectWaitedForAKey(seen);
    EXPECT_EQ(seen["exit"], "1");
    std::vector<std::string> allButData = AllCutNames();
    allButData.erase(std::find(allButData.begin(), allButData.end(), "DATA"));
    EXPECT_EQ(Entries(drop_ / "damaged"), allButData);
    EXPECT_EQ(Entries(drop_ / "clean"), AllCutNames());
    EXPECT_FALSE(fs::exists(drop_ / "second")) << "a folder for a disk with no files";
    EXPECT_TRUE(Entries(work_).empty()) << "files in the working folder";

    EXPECT_TRUE(
        seen.Shows("damaged.d88: disk 1 12 files written whole 1 file not whole or not "
                   "written: DATA: not written: its first sector is missing or short "
                   "Folder: " +
                   Utf8(drop_ / "damaged")))
        << seen.report;
    EXPECT_TRUE(seen.Shows("second.d88: disk 2: it holds no files to cut")) << seen.report;
    EXPECT_TRUE(
        seen.Shows("clean.d88: disk 1 13 files written whole Folder: " + Utf8(drop_ / "clean")))
        << seen.report;
}

TEST_F(ExplorerTest, AFileWhereTheFolderWouldGoIsLeftAndSaidOf) {
    const fs::path image = Dropped("GAME.d88", d88test::BuildImage(d88test::CleanDisk1()));
    const d88test::Bytes standing = {'k', 'e', 'e', 'p'};
    Dropped("GAME", standing);
    Seen seen = StartAsExplorer(kD88Cut, work_, {image});
    ExpectWaitedForAKey(seen);
    EXPECT_EQ(seen["exit"], "1");
    EXPECT_EQ(d88test::ReadWholeFile(drop_ / "GAME"), standing);
    EXPECT_EQ(Entries(drop_), (std::vector<std::string>{"GAME", "GAME.d88"}));
    EXPECT_TRUE(Entries(work_).empty()) << "files in the working folder";
    EXPECT_TRUE(
        seen.Shows("GAME.d88: disk 1 Nothing was cut: a file named GAME stands where its "
                   "folder would be made"))
        << seen.report;
}

TEST_F(ExplorerTest, TwoImagesOfOneNameDoNotShareAFolder) {
    // "game" and "GAME" are one folder on Windows.
    const fs::path first = Dropped("game.d88", d88test::BuildImage(d88test::CleanDisk1()));
    const fs::path second = Dropped("GAME.88d", d88test::BuildImage(d88test::CleanDisk1()));
    Seen seen = StartAsExplorer(kD88Cut, work_, {first, second});
    ExpectWaitedForAKey(seen);
    EXPECT_EQ(seen["exit"], "1");
    EXPECT_EQ(Entries(drop_ / "game"), AllCutNames());
    EXPECT_TRUE(seen.Shows("game.d88: disk 1 13 files written whole")) << seen.report;
    EXPECT_TRUE(seen.Shows("GAME.88d: disk 1 Nothing was cut: its folder " + Utf8(drop_ / "GAME") +
                           " holds the files of game.d88, dropped with it"))
        << seen.report;
}

TEST_F(ExplorerTest, ADoubleClickSaysHowToUseTheProgram) {
    Seen seen = StartAsExplorer(kD88Cut, work_, {});
    ExpectWaitedForAKey(seen);
    EXPECT_EQ(seen["exit"], "1");
    EXPECT_TRUE(seen.Shows("[d88file] (DiskNo.)")) << "the usage line as ever\n" << seen.report;
    EXPECT_TRUE(seen.Shows("drop its D88 file onto d88cut.exe")) << seen.report;
    EXPECT_TRUE(seen.Shows("d88cut.html")) << seen.report;
    EXPECT_TRUE(Entries(work_).empty());
}

TEST_F(ExplorerTest, D88InfoShowsTheListingAndThePlanOfADroppedFile) {
    const fs::path image = Dropped("GAME ONE.d88", d88test::BuildImage(d88test::CleanDisk1()));
    Seen seen = StartAsExplorer(kD88Info, work_, {image});
    ExpectWaitedForAKey(seen);
    EXPECT_EQ(seen["exit"], "0");
    EXPECT_TRUE(seen.Shows("D88CUT SAMPLE")) << "the listing\n" << seen.report;
    EXPECT_TRUE(seen.Shows("MUS10")) << "the plan\n" << seen.report;
    EXPECT_EQ(Entries(drop_), (std::vector<std::string>{"GAME ONE.d88"}));
    EXPECT_TRUE(Entries(work_).empty());
}

TEST_F(ExplorerTest, D88InfoStartedWithNoFileExplains) {
    Seen seen = StartAsExplorer(kD88Info, work_, {});
    ExpectWaitedForAKey(seen);
    EXPECT_TRUE(seen.Shows("drop a D88 file onto d88info.exe")) << seen.report;
}

// Run under a Japanese UI language (see tests/CMakeLists.txt): the summary is in Japanese once
// the catalogue translates its texts.
TEST_F(ExplorerTest, TheSummaryIsInTheUsersLanguage) {
    ASSERT_TRUE(common::UseLanguage("ja"));
    const std::string pressAnyKey = common::Tr("Press any key to close.");
    const std::string written =
        common::TrPlural("{n} file written whole", "{n} files written whole", 13);
    ASSERT_NE(pressAnyKey, "Press any key to close.") << "the catalogue translates the summary";
    const fs::path image = Dropped("GAME.d88", d88test::BuildImage(d88test::CleanDisk1()));
    // No LANGUAGE: the language is the UI language, which Wine takes from the locale.
    Seen seen = StartAsExplorer(kD88Cut, work_, {image}, pressAnyKey, {"LANGUAGE="});
    ExpectWaitedForAKey(seen);
    EXPECT_TRUE(seen.Shows(pressAnyKey)) << seen.report;
    EXPECT_TRUE(seen.Shows(written)) << seen.report;
}

}  // namespace
