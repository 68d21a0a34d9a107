// How the programs show a file name: valid UTF-8 as it is, controls and stray bytes escaped.
#include "tool/common/display.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace {

struct PathCase {
    const char* what;
    std::string bytes;
    std::string shown;

    friend std::ostream& operator<<(std::ostream& os, const PathCase& testCase) {
        return os << testCase.what;
    }
};

class DisplayPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(DisplayPathTest, ShowsValidTextAndEscapesTheRest) {
    EXPECT_EQ(common::DisplayPath(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayPathTest,
    testing::Values(PathCase{"plain", "disks/A B.d88", "disks/A B.d88"},
                    PathCase{"windows path", "C:\\disks\\x.d88", "C:\\disks\\x.d88"},
                    PathCase{"utf-8", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.d88",
                             "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.d88"},
                    PathCase{"four-byte character", "\xF0\x9F\x92\xBE", "\xF0\x9F\x92\xBE"},
                    PathCase{"terminal escape", "a\x1B]0;x\x07.d88", "a\\x1B]0;x\\x07.d88"},
                    PathCase{"newline, tab and delete", "a\nb\tc\x7F", "a\\x0Ab\\x09c\\x7F"},
                    PathCase{"C1 control in utf-8",
                             "a\xC2\x9B"
                             "2J",
                             "a\\xC2\\x9B2J"},
                    PathCase{"shift_jis", "\x83\x65\x83\x58\x83\x67.d88", "\\x83e\\x83X\\x83g.d88"},
                    PathCase{"latin-1", "caf\xE9.d88", "caf\\xE9.d88"},
                    PathCase{"cut-off sequence", "a\xE3\x83", "a\\xE3\\x83"},
                    PathCase{"overlong form", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
                    PathCase{"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                    PathCase{"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                    PathCase{"nul byte", std::string("a\0b", 3), "a\\x00b"},
                    PathCase{"noncharacters no XML may hold", "\xEF\xBF\xBE\xEF\xBF\xBF",
                             "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"}),
    d88test::CaseName<PathCase>);

}  // namespace
