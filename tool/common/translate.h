// The programs' texts in the user's language.
//
// English is the source: every text that people read is written in the code in English, inside
// a call of Tr or TrPlural (or marked with TrMark where it stands in a table), which is how
// xgettext finds it for the template po/d88cut.pot. A translation is a gettext file,
// po/LANG.po; the build compiles each into the programs, so no file is looked for at run time.
//
// A text names the values put into it with placeholders in braces, "{file}: cannot write:
// {reason}", so that a translation may put them in its own order; "{{" and "}}" are literal
// braces. Texts are UTF-8, and so are the values put into them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace common {

// A value for the placeholder "{name}" of a text.
struct TextArg {
    TextArg(std::string_view argName, std::string argValue)
        : name(argName), value(std::move(argValue)) {}
    TextArg(std::string_view argName, const char* argValue) : name(argName), value(argValue) {}
    TextArg(std::string_view argName, std::string_view argValue) : name(argName), value(argValue) {}
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    TextArg(std::string_view argName, Integer argValue)
        : name(argName), value(std::to_string(argValue)) {}

    std::string_view name;
    std::string value;
};

// The text `english` in the language in use, with its placeholders filled from `args`.
std::string Tr(const char* english, std::initializer_list<TextArg> args = {});

// The text for `count` things: in English `one` when the count is 1 and `many` otherwise; in
// another language the form that its plural rule gives for `count`. "{n}" is the count, unless
// `args` names it otherwise.
std::string TrPlural(const char* one, const char* many, std::int64_t count,
                     std::initializer_list<TextArg> args = {});

// Marks a text that stands in a table, for xgettext, and gives it back as it is: the code that
// takes it from the table translates it with Tr(text).
constexpr const char* TrMark(const char* english) {
    return english;
}

// Makes `code` ("en", "ja", ...) the language of the texts; false, leaving English in use, when
// the catalogue has no such language. The programs choose it at their start from the user's
// settings (on POSIX systems LANGUAGE, LC_ALL, LC_MESSAGES, LANG; on Windows the user's UI
// language, or LANGUAGE where it is set), the page from its own switch.
bool UseLanguage(std::string_view code);

// The code of the language in use: "en" until another is chosen.
std::string LanguageInUse();

// While it lives, `code` is the language in use; then the one before it again.
class LanguageFor {
  public:
    explicit LanguageFor(const std::string& code) : before_(LanguageInUse()) { UseLanguage(code); }
    ~LanguageFor() { UseLanguage(before_); }
    LanguageFor(const LanguageFor&) = delete;
    LanguageFor& operator=(const LanguageFor&) = delete;

  private:
    std::string before_;
};

// The languages that the programs carry translations for, besides English.
std::vector<std::string> TranslatedLanguages();

// Calls `visit(english, translation)` for each text that the catalogue of `code` translates (a
// plural entry's texts hold their forms one after another, each ended by a NUL).
void ForEachTranslation(std::string_view code,
                        const std::function<void(std::string_view, std::string_view)>& visit);

// The index of the plural form that a catalogue's rule, the C expression of n after "plural="
// in its header ("n != 1", "n%10==1 && n%100!=11 ? 0 : ..."), gives for `n`, as gettext
// evaluates it; 0 for a rule that does not parse.
unsigned long PluralFormIndex(std::string_view rule, unsigned long n);

// `pattern` with each placeholder "{name}" replaced by the value that `args` gives for it; a
// placeholder that `args` does not name stays as it is.
std::string FillPlaceholders(std::string_view pattern, std::initializer_list<TextArg> args);

}  // namespace common
