// d88cut in each language and character set: its standard output and exit status are the same
// in all of them; its hints are Japanese under a Japanese setting, in the locale's character
// set, and English under the C locale.
#include <gtest/gtest.h>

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

using d88test::BuildFile;
using d88test::BuildImage;
using d88test::ChildOptions;
using d88test::ChildResult;
using d88test::ScratchDir;
using d88test::ScratchFile;

// A run of d88cut on `input` (a file of its own), with `arguments` after its name.
struct RunCase {
    const char* name;
    d88test::Bytes input;
    std::vector<std::string> arguments;
};

std::vector<RunCase> Cases() {
    d88test::Image disk2 = d88test::FormattedDisk(d88test::kDisk2Signature, "DISK 2");
    return {
        {"clean_disk_1", BuildImage(d88test::CleanDisk1()), {}},
        {"damaged_disk_1",
         BuildImage(d88test::With([](d88test::Image& image) {
             d88test::RemoveSector(image, 142, 3);
             d88test::RemoveSector(image, 49, 11);
         })),
         {}},
        {"not_d88", d88test::Bytes(100, 'x'), {}},
        {"no_disk_recognised", BuildImage(d88test::FormattedDisk(0x42, "OTHER")), {}},
        {"forced_against_signature", BuildImage(disk2), {"1"}},
        {"disk_4", BuildImage(disk2), {"4"}},
        {"later_disk_1", BuildFile({disk2, d88test::CleanDisk1()}), {}},
    };
}

ChildResult RunIn(const RunCase& run, const std::vector<std::string>& environment) {
    const ScratchFile input(run.input, "disks.d88");
    const ScratchDir work;
    std::vector<std::string> argv = {"d88cut", input.path()};
    argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
    ChildOptions options;
    options.workDir = work.path();
    options.environment = environment;
    ChildResult result = d88test::RunChild(D88CUT_EXE, argv, options);
    // The scratch file's path differs from run to run: it is named the same way in each.
    for (std::string* text : {&result.out, &result.err}) {
        for (std::size_t at = text->find(input.path()); at != std::string::npos;
             at = text->find(input.path())) {
            text->replace(at, input.path().size(), "FILE");
        }
    }
    return result;
}

using d88test::HoldsJapaneseUtf8;
using d88test::ToUtf8;

TEST(LanguagesTest, SameOutputAndStatusInEveryLanguageHintsInTheUsersOwn) {
    for (const RunCase& run : Cases()) {
        SCOPED_TRACE(run.name);
        const ChildResult english = RunIn(run, {"LANG=C.UTF-8", "LANGUAGE=en"});
        const ChildResult japanese = RunIn(run, {"LANG=C.UTF-8", "LANGUAGE=ja"});
        const ChildResult locale = RunIn(run, {"LANG=ja_JP.UTF-8", "LANGUAGE="});
        // A Japanese locale that the machine may not have: its name says Shift_JIS.
        const ChildResult shiftJis = RunIn(run, {"LANG=ja_JP.SJIS", "LANGUAGE="});
        const ChildResult cLocale = RunIn(run, {"LC_ALL=C", "LANGUAGE=ja"});
        for (const ChildResult* other : {&japanese, &locale, &shiftJis, &cLocale}) {
            EXPECT_EQ(other->out, english.out);
            EXPECT_EQ(other->exitStatus, english.exitStatus);
        }
        EXPECT_EQ(cLocale.err, english.err);
        EXPECT_EQ(locale.err, japanese.err);
        const std::string kCannotOpenPrefix = "\x83\x74\x83\x40";  // Shift_JIS, as always
        if (english.err.empty()) {
            EXPECT_EQ(japanese.err, "");
            EXPECT_EQ(shiftJis.err, "");
            continue;
        }
        EXPECT_NE(japanese.err, english.err);
        EXPECT_TRUE(HoldsJapaneseUtf8(japanese.err)) << japanese.err;
        EXPECT_EQ(ToUtf8(shiftJis.err, "SHIFT_JIS"), japanese.err);
    }
}

TEST(LanguagesTest, HelpInTheUsersLanguageRecordedLinesAsTheyWere) {
    const ChildResult english = d88test::RunChild(D88CUT_EXE, {"d88cut", "--help"}, {});
    ChildOptions japaneseSetting;
    japaneseSetting.environment = {"LANG=ja_JP.eucJP", "LANGUAGE="};
    const ChildResult japanese =
        d88test::RunChild(D88CUT_EXE, {"d88cut", "--help"}, japaneseSetting);
    EXPECT_EQ(english.out.rfind("Usage: d88cut FILE [DISK]\n", 0), 0u);
    EXPECT_TRUE(HoldsJapaneseUtf8(ToUtf8(japanese.out, "EUC-JP"))) << japanese.out;
    // The usage line and the open-failure line are the bytes they always were.
    const ChildResult usage = d88test::RunChild(D88CUT_EXE, {"d88cut"}, japaneseSetting);
    EXPECT_EQ(usage.err, "Usage: d88cut [d88file] (DiskNo.)\n");
    const ChildResult missing =
        d88test::RunChild(D88CUT_EXE, {"d88cut", "/no/such/file.d88"}, japaneseSetting);
    EXPECT_EQ(missing.err.rfind(
                  "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82"
                  "\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n",
                  0),
              0u);
    EXPECT_TRUE(
        HoldsJapaneseUtf8(ToUtf8(missing.err.substr(missing.err.find('\n') + 1), "EUC-JP")));
}
}  // namespace

#endif
