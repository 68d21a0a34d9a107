// The Windows side of the console text: which handles count as a console, the writer that turns
// UTF-8 into the UTF-16 a console takes, and the UTF-8 command line. No console can be driven
// under test, so the writer writes to a string here.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/scratch.h"
#include "tool/common/console.h"

namespace {

using common::console::ConsoleWriter;

// ---- Console or not

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

TEST(IsConsoleTest, PipesFilesAndTheNulDeviceAreNone) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
    const Handle pipeRead(readEnd);
    const Handle pipeWrite(writeEnd);
    EXPECT_FALSE(common::console::IsConsole(readEnd));
    EXPECT_FALSE(common::console::IsConsole(writeEnd));

    const d88test::ScratchDir dir;
    const Handle file(CreateFileW((dir.path() / "out.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(common::console::IsConsole(file.get()));

    // A character device, as a console is: the C runtime's isatty() takes it for a terminal.
    const Handle nul(
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(nul.get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(common::console::IsConsole(nul.get()));

    EXPECT_FALSE(common::console::IsConsole(nullptr));
    EXPECT_FALSE(common::console::IsConsole(INVALID_HANDLE_VALUE));
}

// ---- The writer

// What a writer's console got, and in how many writes.
struct Capture {
    std::wstring written;
    std::vector<std::size_t> writeSizes;
};

ConsoleWriter::Write Into(Capture& capture) {
    return [&capture](std::wstring_view text) {
        capture.written += text;
        capture.writeSizes.push_back(text.size());
        return true;
    };
}

struct WriterCase {
    const char* what;
    std::vector<std::string> pieces;  // each written and flushed in turn
    std::wstring shown;               // what reached the console

    friend std::ostream& operator<<(std::ostream& os, const WriterCase& testCase) {
        return os << testCase.what;
    }
};

class ConsoleWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(ConsoleWriterTest, WritesTheTextAsUtf16) {
    Capture capture;
    ConsoleWriter writer(Into(capture));
    std::ostream stream(&writer);
    for (const std::string& piece : GetParam().pieces) {
        stream << piece << std::flush;
    }
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(capture.written, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleWriterTest,
    testing::Values(WriterCase{"line ends", {"one\ntwo\n"}, L"one\r\ntwo\r\n"},
                    WriterCase{"Japanese",
                               {"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF"},
                               L"\u30C7\u30A3\u30B9\u30AF"},
                    WriterCase{
                        "character split between writes", {"a\xE3", "\x83", "\x87z"}, L"a\u30C7z"},
                    WriterCase{"beyond the BMP", {"\xF0\xA0", "\xAE\xB7!"}, L"\xD842\xDFB7!"},
                    WriterCase{"bytes that are not UTF-8",
                               {"a\xFF"
                                "b\xC3(\n"},
                               L"a\uFFFDb\uFFFD(\r\n"}),
    d88test::CaseName<WriterCase>);

TEST(ConsoleWriterHoldTest, HoldsTheStartOfACharacterUntilItIsWhole) {
    Capture capture;
    ConsoleWriter writer(Into(capture));
    std::ostream stream(&writer);
    stream << "ab\xE3\x83" << std::flush;
    EXPECT_EQ(capture.written, L"ab");
    stream << "\x87" << std::flush;
    EXPECT_EQ(capture.written, L"ab\u30C7");
}

TEST(ConsoleWriterHoldTest, WritesACharacterCutShortAtTheEndAsReplacement) {
    Capture capture;
    {
        ConsoleWriter writer(Into(capture));
        std::ostream stream(&writer);
        stream << "ab\xE3\x83" << std::flush;
    }
    ASSERT_GT(capture.written.size(), 2u);
    EXPECT_EQ(capture.written.substr(0, 2), L"ab");
    EXPECT_EQ(capture.written.find_first_not_of(L'\uFFFD', 2), std::wstring::npos)
        << "only replacement characters after the text";
}

TEST(ConsoleWriterHoldTest, LongTextGoesOutInWholeCharactersWithoutAFlush) {
    Capture capture;
    ConsoleWriter writer(Into(capture));
    std::ostream stream(&writer);
    std::string text;
    std::wstring expected;
    for (int i = 0; i < 10000; ++i) {
        text += "\xE3\x83\x87";  // three bytes, which the writer's piece size is no multiple of
        expected += L'\u30C7';
    }
    stream << text;
    EXPECT_GT(capture.writeSizes.size(), 1u) << "it all waited for the flush";
    stream << std::flush;
    EXPECT_EQ(capture.written, expected);
}

TEST(ConsoleWriterFailureTest, FailsTheStream) {
    ConsoleWriter writer([](std::wstring_view) { return false; });
    std::ostream stream(&writer);
    stream << "text" << std::flush;
    EXPECT_TRUE(stream.bad());
}

// ---- The command line

TEST(Utf8ArgumentsTest, ConvertsEveryArgumentAndEndsWithNull) {
    const wchar_t* const argv[] = {L"d88cut.exe", L"\u30C7\u30A3\u30B9\u30AF1.d88", L"\xD842\xDFB7",
                                   L"lone \xD800 surrogate", L""};
    const common::console::Utf8Arguments arguments(5, argv);
    ASSERT_EQ(arguments.Count(), 5);
    const char* const* converted = arguments.Vector();
    EXPECT_STREQ(converted[0], "d88cut.exe");
    EXPECT_STREQ(converted[1],
                 "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF"
                 "1.d88");
    EXPECT_STREQ(converted[2], "\xF0\xA0\xAE\xB7");
    EXPECT_STREQ(converted[3], "lone \xEF\xBF\xBD surrogate");
    EXPECT_STREQ(converted[4], "");
    EXPECT_EQ(converted[5], nullptr);
}

}  // namespace
