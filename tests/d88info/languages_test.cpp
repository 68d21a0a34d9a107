// d88info in each language and character set: the same exit status in every language, --json
// the same bytes, and the text for people in Japanese under a Japanese setting, in the locale's
// character set, and in English under the C locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/japanese_text.h"
#include "tests/support/scratch.h"

// On Windows the language and the code page come from the system, not from variables: see
// tests/d88cut/languages_wine.cmake.
#ifndef _WIN32

namespace {

using d88test::ChildOptions;
using d88test::ChildResult;
using d88test::ScratchDir;
using d88test::ScratchFile;

struct InfoCase {
    const char* name;
    d88test::Bytes input;
    std::vector<std::string> options;  // before the file
};

std::vector<InfoCase> Cases() {
    const d88test::Bytes damaged = d88test::BuildImage(d88test::With([](d88test::Image& image) {
        d88test::RemoveSector(image, 142, 3);
        d88test::ShortenSector(image, 49, 20, 100);
    }));
    const d88test::Bytes set = d88test::BuildFile(
        {d88test::FormattedDisk(d88test::kDisk2Signature, "DISK 2"), d88test::CleanDisk1()});
    return {
        {"listing", damaged, {}},
        {"tracks", damaged, {"--tracks"}},
        {"cuts", damaged, {"--cuts"}},
        {"cuts_of_a_later_disk_1", set, {"--cuts"}},
        {"not_d88", d88test::Bytes(2000, 'x'), {}},
        {"help", {}, {"--help"}},
    };
}

ChildResult RunIn(const InfoCase& run, const std::vector<std::string>& environment,
                  const std::vector<std::string>& extra = {}) {
    const ScratchFile input(run.input, "disks.d88");
    const ScratchDir work;
    std::vector<std::string> argv = {"d88info"};
    argv.insert(argv.end(), run.options.begin(), run.options.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (run.options.empty() || run.options[0] != "--help") {
        argv.push_back("disks.d88");
    }
    ChildOptions options;
    options.workDir = std::filesystem::path(input.path()).parent_path();
    options.environment = environment;
    return d88test::RunChild(D88INFO_EXE, argv, options);
}

using d88test::HoldsJapaneseUtf8;
using d88test::ToUtf8;

TEST(InfoLanguagesTest, SameStatusInEveryLanguageTextInTheUsersOwn) {
    for (const InfoCase& run : Cases()) {
        SCOPED_TRACE(run.name);
        const ChildResult english = RunIn(run, {"LANG=C.UTF-8", "LANGUAGE=en"});
        const ChildResult japanese = RunIn(run, {"LANG=C.UTF-8", "LANGUAGE=ja"});
        const ChildResult eucJp = RunIn(run, {"LANG=ja_JP.eucJP", "LANGUAGE="});
        const ChildResult cLocale = RunIn(run, {"LC_ALL=C", "LANGUAGE=ja"});
        EXPECT_EQ(japanese.exitStatus, english.exitStatus);
        EXPECT_EQ(eucJp.exitStatus, english.exitStatus);
        EXPECT_EQ(cLocale.out, english.out);
        EXPECT_EQ(cLocale.err, english.err);
        EXPECT_TRUE(HoldsJapaneseUtf8(japanese.out + japanese.err)) << japanese.out;
        EXPECT_EQ(ToUtf8(eucJp.out, "EUC-JP"), japanese.out);
        EXPECT_EQ(ToUtf8(eucJp.err, "EUC-JP"), japanese.err);
    }
}

TEST(InfoLanguagesTest, JsonIsTheSameInEveryLanguage) {
    for (const InfoCase& run : Cases()) {
        if (run.options.empty() || run.options[0] == "--cuts") {
            SCOPED_TRACE(run.name);
            const ChildResult english = RunIn(run, {"LANGUAGE=en", "LANG=C.UTF-8"}, {"--json"});
            const ChildResult japanese = RunIn(run, {"LANG=ja_JP.eucJP", "LANGUAGE="}, {"--json"});
            EXPECT_EQ(japanese.out, english.out);
            EXPECT_EQ(japanese.exitStatus, english.exitStatus);
        }
    }
}

}  // namespace

#endif
