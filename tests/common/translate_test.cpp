// The catalogue of texts: placeholders, plural forms, the languages the programs carry, and how
// the user's language and character set are found.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tool/common/console.h"
#include "tool/common/translate.h"
#include "tool/common/user_locale.h"

namespace {

using common::FillPlaceholders;
using common::Tr;
using common::TrPlural;

// Puts English back in use after each test that chose another language.
class LanguageTest : public testing::Test {
  protected:
    void TearDown() override { common::UseLanguage("en"); }
};

TEST(PlaceholderTest, FillsEachByNameInAnyOrder) {
    EXPECT_EQ(FillPlaceholders("{b} then {a}", {{"a", "1"}, {"b", 2}}), "2 then 1");
    EXPECT_EQ(FillPlaceholders("{a}{a}", {{"a", "x"}}), "xx");
    EXPECT_EQ(FillPlaceholders("{{a}} and }}", {{"a", "x"}}), "{a} and }");
    EXPECT_EQ(FillPlaceholders("{unknown} {", {{"a", "x"}}), "{unknown} {");
    // A value is put in as it is, even one that looks like a placeholder.
    EXPECT_EQ(FillPlaceholders("{a} {b}", {{"a", "{b}"}, {"b", "y"}}), "{b} y");
}

TEST(PluralTest, EnglishTakesOneOnlyForOne) {
    for (const auto& [count, expected] : std::map<std::int64_t, std::string>{
             {0, "0 files"}, {1, "1 file"}, {2, "2 files"}, {-1, "-1 files"}}) {
        EXPECT_EQ(TrPlural("{n} file", "{n} files", count), expected);
    }
    EXPECT_EQ(TrPlural("{n} file in {dir}", "{n} files in {dir}", 3, {{"dir", "d"}}),
              "3 files in d");
}

TEST(PluralTest, RulesAreEvaluatedAsGettextDoes) {
    struct Case {
        const char* rule;
        unsigned long n;
        unsigned long index;
    };
    const char* const slavic =
        "n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2";
    const Case cases[] = {
        {"0", 5, 0},        {"n != 1", 1, 0},  {"n != 1", 0, 1}, {"n != 1", 2, 1},
        {"(n > 1)", 1, 0},  {"(n > 1)", 2, 1}, {slavic, 1, 0},   {slavic, 11, 2},
        {slavic, 22, 1},    {slavic, 25, 2},   {slavic, 101, 0}, {"n==0 ? 0 : 1", 0, 0},
        {"!(n % 2)", 4, 1}, {"n / 0", 3, 0},   {"n +", 3, 0},    {"", 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::PluralFormIndex(c.rule, c.n), c.index) << c.rule << " for " << c.n;
    }
    // Nesting has a bound, so that no rule can exhaust the stack.
    const std::string nested = std::string(40, '(') + "n" + std::string(40, ')');
    EXPECT_EQ(common::PluralFormIndex(nested, 3), 3u);
    const std::string tooDeep = std::string(100000, '!') + "n";
    EXPECT_EQ(common::PluralFormIndex(tooDeep, 3), 0u);
}

TEST_F(LanguageTest, JapaneseIsCarried) {
    const std::vector<std::string> languages = common::TranslatedLanguages();
    EXPECT_NE(std::find(languages.begin(), languages.end(), "ja"), languages.end());
    ASSERT_TRUE(common::UseLanguage("ja"));
    EXPECT_EQ(common::LanguageInUse(), "ja");
    EXPECT_EQ(Tr("cannot write: {reason}", {{"reason", "x"}}), "書き込めません: x");
    // Japanese has one form for every count.
    EXPECT_EQ(TrPlural("{n} sector was recorded with an error status, so its bytes may be "
                       "wrong: {sectors}",
                       "{n} sectors were recorded with an error status, so their bytes may be "
                       "wrong: {sectors}",
                       2, {{"sectors", "s"}}),
              "2 個のセクタがエラーのステータスで記録されているため、その内容は正しくないかもしれ"
              "ません: s");
    // A text that the catalogue lacks stays English.
    EXPECT_EQ(Tr("no such text {x}", {{"x", 1}}), "no such text 1");
}

TEST_F(LanguageTest, AnUnknownLanguageLeavesEnglish) {
    common::UseLanguage("ja");
    EXPECT_FALSE(common::UseLanguage("xx"));
    EXPECT_EQ(common::LanguageInUse(), "en");
    EXPECT_EQ(Tr("cannot write: {reason}", {{"reason", "x"}}), "cannot write: x");
}

// The names of the placeholders of a text.
std::set<std::string> PlaceholdersOf(std::string_view text) {
    std::set<std::string> names;
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        if (open + 1 < text.size() && text[open + 1] == '{') {
            ++open;
            continue;
        }
        const std::size_t close = text.find('}', open);
        if (close != std::string_view::npos) {
            names.emplace(text.substr(open + 1, close - open - 1));
        }
    }
    return names;
}

// How many columns a line takes on a terminal: a wide (East Asian) character counts two.
std::size_t Columns(std::string_view line) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Three-byte characters from U+1100 on are the wide ones that our texts hold (kana,
        // kanji, full-width forms), except for a few punctuation marks that none of them uses.
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    return columns;
}

TEST(CatalogueTest, EveryTranslationKeepsThePlaceholdersAndFitsEightyColumns) {
    for (const std::string& language : common::TranslatedLanguages()) {
        common::ForEachTranslation(
            language, [&](std::string_view english, std::string_view translated) {
                // A plural entry: "one\0many" against each form in turn.
                const std::string_view one = english.substr(0, english.find('\0'));
                std::string_view forms = translated;
                while (!forms.empty()) {
                    const std::string_view form = forms.substr(0, forms.find('\0'));
                    EXPECT_EQ(PlaceholdersOf(form), PlaceholdersOf(one)) << language << ": " << one;
                    // Texts of several lines (help, legends) are laid out for a terminal.
                    if (form.find('\n') != std::string_view::npos) {
                        for (std::size_t start = 0; start <= form.size();) {
                            const std::size_t end = std::min(form.find('\n', start), form.size());
                            EXPECT_LE(Columns(form.substr(start, end - start)), 80u)
                                << language << ": " << form.substr(start, end - start);
                            start = end + 1;
                        }
                    }
                    forms.remove_prefix(std::min(forms.size(), form.size() + 1));
                }
            });
    }
}

TEST(UserLocaleTest, LanguageFollowsGettextsOrder) {
    struct Case {
        std::map<std::string, std::string> variables;
        const char* language;
    };
    const Case cases[] = {
        {{}, "en"},
        {{{"LANG", "ja_JP.UTF-8"}}, "ja"},
        {{{"LANG", "ja_JP"}}, "ja"},
        {{{"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "C"}}, "en"},
        {{{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.eucJP"}}, "ja"},
        {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "en"},
        // LANGUAGE comes first where a locale is set, its first language with texts.
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, "ja"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de:ja_JP:en"}}, "ja"},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, "en"},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "de:fr"}}, "ja"},
        // ... but not in the C locale, whose texts are English.
        {{{"LANGUAGE", "ja"}}, "en"},
        {{{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, "en"},
        {{{"LC_ALL", "POSIX"}, {"LANG", "ja_JP.UTF-8"}}, "en"},
    };
    for (const Case& c : cases) {
        const std::string language =
            common::LanguageFromVariables([&c](const char* name) -> const char* {
                const auto found = c.variables.find(name);
                return found != c.variables.end() ? found->second.c_str() : nullptr;
            });
        std::string shown;
        for (const auto& [name, value] : c.variables) {
            shown += name + "=" + value + " ";
        }
        EXPECT_EQ(language, c.language) << shown;
    }
}

TEST(UserLocaleTest, CharsetOfALocaleName) {
    EXPECT_EQ(common::CharsetOfLocaleName("ja_JP.UTF-8"), "UTF-8");
    EXPECT_EQ(common::CharsetOfLocaleName("ja_JP.eucJP@mod"), "eucJP");
    EXPECT_EQ(common::CharsetOfLocaleName("ja_JP"), "");
    EXPECT_EQ(common::CharsetOfLocaleName("C"), "");
}

#ifndef _WIN32
TEST(CharsetTest, JapaneseGoesOutInTheLocalesCharset) {
    bool converts = false;
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // "日本"
    EXPECT_EQ(common::console::InCharset(japanese, "EUC-JP", converts), "\xC6\xFC\xCB\xDC");
    EXPECT_TRUE(converts);
    EXPECT_EQ(common::console::InCharset(japanese, "SHIFT_JIS", converts), "\x93\xFA\x96\x7B");
    // What the set lacks is a '?' for each character; bytes that are no UTF-8 too.
    EXPECT_EQ(common::console::InCharset("a" + japanese + "\xFF" + "b", "ISO-8859-1", converts),
              "a???b");
    EXPECT_EQ(common::console::InCharset("x", "NO-SUCH-SET", converts), "");
    EXPECT_FALSE(converts);

    for (const char* charset : {"UTF-8", "EUC-JP", "SHIFT_JIS", "CP932"}) {
        EXPECT_TRUE(common::console::HoldsJapanese(charset)) << charset;
    }
    for (const char* charset : {"ANSI_X3.4-1968", "ISO-8859-1", "NO-SUCH-SET", ""}) {
        EXPECT_FALSE(common::console::HoldsJapanese(charset)) << charset;
    }
}
#endif

}  // namespace
