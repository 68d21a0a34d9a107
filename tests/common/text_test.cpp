// The one way that both programs write a word for the shell, a status, a sector and an ordinal.
#include "tool/common/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch.h"

namespace {

struct QuotingCase {
    const char* what;
    std::string word;
    std::string quoted;

    friend std::ostream& operator<<(std::ostream& os, const QuotingCase& c) { return os << c.what; }
};

class ShellQuotedTest : public testing::TestWithParam<QuotingCase> {};

TEST_P(ShellQuotedTest, IsOneWordThatTheShellReadsBackAsItWas) {
    const QuotingCase& c = GetParam();
    EXPECT_EQ(common::ShellQuoted(c.word), c.quoted);
#ifndef _WIN32
    // The shell's own reading of it: one argument, the very bytes, and nothing run.
    const d88test::ScratchDir dir;
    d88test::ChildOptions options;
    options.workDir = dir.path();
    const auto shell = d88test::RunChild(
        "/bin/sh", {"sh", "-c", "printf '%s|' " + common::ShellQuoted(c.word)}, options);
    ASSERT_TRUE(shell.started);
    EXPECT_EQ(shell.out, c.word + "|");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Words, ShellQuotedTest,
    testing::Values(
        QuotingCase{"plain name", "DISK1.d88", "DISK1.d88"},
        QuotingCase{"path", "/tmp/disks/a-b_c+d,e=f@g%h:i.d88", "/tmp/disks/a-b_c+d,e=f@g%h:i.d88"},
        QuotingCase{"blank", "my disk.d88", "'my disk.d88'"},
        QuotingCase{"quote", "it's.d88", "'it'\\''s.d88'"},
        QuotingCase{"semicolon and comment", "set; touch PWNED #.d88", "'set; touch PWNED #.d88'"},
        QuotingCase{"dollar and backquote", "$HOME`id`.d88", "'$HOME`id`.d88'"},
        QuotingCase{"newline", "a\nb.d88", "'a\nb.d88'"},
        QuotingCase{"glob and tilde", "~/*.d88", "'~/*.d88'"},
        QuotingCase{"non-ASCII", "\xE3\x83\x86.d88", "'\xE3\x83\x86.d88'"},
        QuotingCase{"empty", "", "''"}),
    d88test::CaseName<QuotingCase>);

class DollarQuotedTest : public testing::TestWithParam<QuotingCase> {};

TEST_P(DollarQuotedTest, IsOneWordThatBashReadsBackAsTheBytesThemselves) {
    const QuotingCase& c = GetParam();
    EXPECT_EQ(common::DollarQuoted(c.word), c.quoted);
#ifndef _WIN32
    if (!std::filesystem::exists("/bin/bash")) {
        GTEST_SKIP() << "no bash here to read the word back";
    }
    const d88test::ScratchDir dir;
    d88test::ChildOptions options;
    options.workDir = dir.path();
    const auto shell = d88test::RunChild(
        "/bin/bash", {"bash", "-c", "printf '%s|' " + common::DollarQuoted(c.word)}, options);
    ASSERT_TRUE(shell.started);
    EXPECT_EQ(shell.out, c.word + "|");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Words, DollarQuotedTest,
    testing::Values(QuotingCase{"escape sequence and newline", "disk\x1B[31m\n.d88",
                                "$'disk\\x1B[31m\\x0A.d88'"},
                    QuotingCase{"quote, backslash and dollar", "it's \\ $HOME\x7F",
                                "$'it\\'s \\\\ $HOME\\x7F'"},
                    QuotingCase{"hex digit after an escape",
                                "\x01"
                                "2",
                                "$'\\x012'"},
                    QuotingCase{"bytes that are not UTF-8", "\x82\xA0 \xE3\x83\x86",
                                "$'\\x82\\xA0 \xE3\x83\x86'"}),
    d88test::CaseName<QuotingCase>);

TEST(CmdQuotedTest, QuotesAsCmdAndTheProgramsCommandLineReadIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"DISK1.d88", "DISK1.d88"},
        {"C:\\disks\\a-b_c+d,e=f@g.d88", "C:\\disks\\a-b_c+d,e=f@g.d88"},
        {"it's a set; touch PWNED.d88", "\"it's a set; touch PWNED.d88\""},
        {"a&b|c<d>e^f(g).d88", "\"a&b|c<d>e^f(g).d88\""},
        {"D:\\\xE5\x8F\xA4\xE3\x81\x84 \xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\\set.d88",
         "\"D:\\\xE5\x8F\xA4\xE3\x81\x84 "
         "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\\set.d88\""},
        // The program's reading of its command line takes \" for a quote: the backslashes before
        // the closing quote are doubled.
        {"C:\\my disks\\", "\"C:\\my disks\\\\\""},
        {"", "\"\""},
    };
    for (const auto& [word, quoted] : cases) {
        EXPECT_EQ(common::CmdQuoted(word), quoted) << word;
    }
}

TEST(CommandWordTest, NamesTheFileItselfForTheShellOfTheSystem) {
#ifdef _WIN32
    EXPECT_EQ(common::CommandWord("my disk.d88"), "\"my disk.d88\"");
    EXPECT_EQ(common::CommandWord("-x.d88"), "./-x.d88");
#else
    EXPECT_EQ(common::CommandWord("my disk.d88"), "'my disk.d88'");
    EXPECT_EQ(common::CommandWord("-x\x1B.d88"), "$'./-x\\x1B.d88'");
    EXPECT_EQ(common::CommandWord("\xFF.d88"), "$'\\xFF.d88'");
#endif
}

TEST(StatusTextTest, NamesTheResultCodeOrSaysThereIsNone) {
    EXPECT_EQ(common::StatusText(0xB0), "status 0xB0 (data CRC error)");
    EXPECT_EQ(common::StatusText(0x10), "status 0x10 (normal end, deleted data)");
    EXPECT_EQ(common::StatusText(0x55), "status 0x55 (unknown result code)");
}

TEST(SectorNameTest, WritesTheIdInDecimal) {
    EXPECT_EQ(common::SectorName({140, 70, 0, 3, 1}), "track 140, sector C 70 H 0 R 3 N 1");
    d88::RecordInfo record;
    record.c = 0x12;
    record.r = 0xF3;
    record.n = 2;
    EXPECT_EQ(common::SectorId(record), "C 18 H 0 R 243 N 2");
}

TEST(OrdinalTest, TakesTheSuffixOfItsLastDigitsButTheTeens) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},      {11, "11th"},
        {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},    {23, "23rd"},
        {101, "101st"}, {111, "111th"}, {112, "112th"}, {1002, "1002nd"}};
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(common::Ordinal(number), text);
    }
}

TEST(TableTest, FitsItsColumnsAndPadsNoLastCell) {
    common::Table table({{"NAME", false}, {"SIZE", true}, {"NOTE", false}});
    std::ostringstream out;
    table.Print({{"DRIVER", "60416", "whole"}, {"A", "1", ""}}, out);
    EXPECT_EQ(out.str(),
              "NAME     SIZE  NOTE\n"
              "DRIVER  60416  whole\n"
              "A           1\n");
}

}  // namespace

TEST(ListTextTest, JoinsTheItemsAsASentenceDoes) {
    EXPECT_EQ(common::ListText({}), "");
    EXPECT_EQ(common::ListText({"a"}), "a");
    EXPECT_EQ(common::ListText({"a", "b"}), "a and b");
    EXPECT_EQ(common::ListText({"a", "b", "c"}), "a, b and c");
}

TEST(NumberRunsTest, WritesRunsOfThreeOrMoreAsARange) {
    EXPECT_EQ(common::NumberRuns({5}), "5");
    EXPECT_EQ(common::NumberRuns({3, 4}), "3 and 4");
    EXPECT_EQ(common::NumberRuns({3, 4, 5}), "3 to 5");
    EXPECT_EQ(common::NumberRuns({0, 3, 4, 7, 8, 9, 12}), "0, 3, 4, 7 to 9 and 12");
}

TEST(NumberRunsTest, NamesAtMostTheRunsAskedForAndCountsTheRest) {
    const std::vector<int> numbers = {1, 3, 5, 6, 7, 9, 11};  // five runs
    EXPECT_EQ(common::NumberRuns(numbers, 5), "1, 3, 5 to 7, 9 and 11");
    EXPECT_EQ(common::NumberRuns(numbers, 4), "1, 3, 5 to 7, 9 and 1 more");
    EXPECT_EQ(common::NumberRuns(numbers, 2), "1, 3 and 3 more");
    EXPECT_EQ(common::NumberRuns(numbers, 0), "1, 3, 5 to 7, 9 and 11");
}

TEST(WrapTextTest, BreaksAtBlanksWithinTheWidth) {
    EXPECT_EQ(common::WrapText("aaa bbb ccc", 7), (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_EQ(common::WrapText("aaa  bbb", 8), (std::vector<std::string>{"aaa bbb"}));
    EXPECT_EQ(common::WrapText("aaa bbb ccc", 7, "  "),
              (std::vector<std::string>{"aaa bbb", "  ccc"}));
    // A word wider than a line stands on a line of its own.
    EXPECT_EQ(common::WrapText("a bbbbbbbbbb cc", 5),
              (std::vector<std::string>{"a", "bbbbbbbbbb", "cc"}));
    // A word of one character goes with the word before it.
    EXPECT_EQ(common::WrapText("the sector C 0 H 1", 16),
              (std::vector<std::string>{"the", "sector C 0 H 1"}));
    EXPECT_EQ(common::WrapText("the disk 1 here", 9),
              (std::vector<std::string>{"the", "disk 1", "here"}));
    EXPECT_EQ(common::WrapText("", 80), (std::vector<std::string>{""}));
}

TEST(WrapTextTest, CountsAWideCharacterAsTwoColumnsAndMayBreakBetweenThem) {
    // "ディスク" (four katakana, eight columns) and "を" (two).
    const std::string disk = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";
    const std::string wo = "\xE3\x82\x92";
    EXPECT_EQ(common::DisplayWidth(disk), 8u);
    EXPECT_EQ(common::DisplayWidth("C 0 H 1"), 7u);
    const std::vector<std::string> lines = common::WrapText(disk + wo + disk, 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], disk + wo);
    EXPECT_EQ(lines[1], disk);
    for (const std::string& line : common::WrapText("d88info " + disk + " " + disk + wo, 12)) {
        EXPECT_LE(common::DisplayWidth(line), 12u) << line;
    }
}

TEST(WrapTextTest, JapaneseLinesNeitherStartWithAStopNorEndWithAnOpeningBracket) {
    // "あいう" then "え、" and "（お": a stop stays with the character before it, an opening
    // bracket with the one after it.
    const std::string text = "\u3042\u3044\u3046\u3048\u3001\uFF08\u304A\u304B";
    for (std::size_t width = 4; width <= 12; ++width) {
        for (const std::string& line : common::WrapText(text, width, "")) {
            EXPECT_NE(line.rfind("\u3001", 0), 0u) << "width " << width << ": " << line;
            EXPECT_FALSE(line.size() >= 3 && line.substr(line.size() - 3) == "\uFF08")
                << "width " << width << ": " << line;
        }
    }
}
