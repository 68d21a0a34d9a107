// How d88info shows a disk name: Shift_JIS decoded to UTF-8 by the system's converter, and
// every byte that is not a showable character escaped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tool/d88info/texts.h"

namespace {

// One row of the table below: what is the text printed for the case, bytes goes in as the disk
// stores it, and shown is the UTF-8 text that must come out.
struct NameCase {
    const char* what;
    std::string bytes;
    std::string shown;

    friend std::ostream& operator<<(std::ostream& os, const NameCase& testCase) {
        return os << testCase.what;
    }
};

class DisplayNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DisplayNameTest, ShowsTheDecodedTextAndEscapesTheRest) {
    EXPECT_EQ(d88info::DisplayName(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameTest,
    testing::Values(
        NameCase{"empty", "", ""}, NameCase{"ascii", "DISK A-1 (c)~", "DISK A-1 (c)~"},
        NameCase{"kanji", "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        NameCase{"half-width katakana", "\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},
        NameCase{"second byte that is a backslash", "\x95\x5C", "\xE8\xA1\xA8"},
        NameCase{"backslash on its own", "A\\B", "A\\\\B"},
        NameCase{"double quote", "\"A\"", "\\\"A\\\""},
        NameCase{"lead byte at the end", "AB\x83", "AB\\x83"},
        NameCase{"lead byte before an invalid second byte", "\x83\x20Z", "\\x83 Z"},
        NameCase{"unassigned double byte", "\x85\x40", "\\x85@"},
        NameCase{"no such single byte", "\x80\xA0\xFD\xFE\xFF", "\\x80\\xA0\\xFD\\xFE\\xFF"},
        NameCase{"control characters", "\x01X\x1F\x7F", "\\x01X\\x1F\\x7F"},
        NameCase{"user-defined character", "\xF0\x40", "\\xF0@"},
        NameCase{"NEC special character", "\x87\x40", "\xE2\x91\xA0"}),
    d88test::CaseName<NameCase>);

}  // namespace
