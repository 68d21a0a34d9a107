// The texts of the system's error numbers on Windows: each ends where the message does, without
// the line end that the system's own text comes with. English texts lose theirs in the standard
// library already; the Japanese ones do not, so the test is also run under a Japanese UI
// language (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "d88/system_file.h"

namespace {

TEST(SystemErrorTextTest, NoTextEndsInALineEnd) {
    int texts = 0;
    for (int value = 0; value < 16000; ++value) {
        const std::string text = d88::SystemErrorCategory().message(value);
        if (text.empty()) {
            continue;
        }
        ++texts;
        EXPECT_NE(text.back(), '\n') << "error " << value;
        EXPECT_NE(text.back(), '\r') << "error " << value;
        EXPECT_NE(text.back(), ' ') << "error " << value;
    }
    EXPECT_GT(texts, 100);  // the system does have texts for its errors
}

TEST(SystemErrorTextTest, ConditionsAreTheStandardCategorys) {
    const std::error_code denied(ERROR_ACCESS_DENIED, d88::SystemErrorCategory());
    EXPECT_EQ(denied, std::errc::permission_denied);
    const std::error_code missing(ERROR_FILE_NOT_FOUND, d88::SystemErrorCategory());
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
}

}  // namespace
