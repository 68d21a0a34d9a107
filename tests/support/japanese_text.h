// Japanese text in the tests of the programs' languages: whether a text holds some, and a text of
// another character set read back as UTF-8 (POSIX only: through iconv).
#pragma once

#ifndef _WIN32

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace d88test {

// Whether `text` holds a Japanese character in UTF-8 (kana, kanji or full-width forms).
inline bool HoldsJapaneseUtf8(const std::string& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0xE3 || (lead >= 0xE4 && lead <= 0xE9) || lead == 0xEF) {
            return true;
        }
    }
    return false;
}

// `text`, in the character set `charset`, as UTF-8; a test fails where it is not in that set.
inline std::string ToUtf8(const std::string& text, const char* charset) {
    iconv_t converter = iconv_open("UTF-8", charset);
    std::string input = text;
    std::string output(text.size() * 3 + 16, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    EXPECT_NE(result, static_cast<std::size_t>(-1)) << "not " << charset << ": " << text;
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace d88test

#endif
