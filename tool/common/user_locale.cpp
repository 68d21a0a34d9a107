#include "tool/common/user_locale.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "tool/common/translate.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <clocale>

#include <langinfo.h>
#endif

namespace common {
namespace {

// The language part of a locale name or a LANGUAGE entry: "ja" of "ja_JP.UTF-8@mod".
std::string LanguageOf(std::string_view name) {
    return std::string(name.substr(0, name.find_first_of("_.@")));
}

bool HasTexts(const std::string& language) {
    if (language == "en") {
        return true;
    }
    const std::vector<std::string> translated = TranslatedLanguages();
    return std::find(translated.begin(), translated.end(), language) != translated.end();
}

const char* FirstSet(const std::function<const char*(const char*)>& variable,
                     std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = variable(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return nullptr;
}

// The first language of a LANGUAGE list ("ja:en") that has texts; empty when none has.
std::string FirstWithTexts(std::string_view list) {
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        std::string language = LanguageOf(list.substr(0, colon));
        if (!language.empty() && HasTexts(language)) {
            return language;
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return "";
}

}  // namespace

std::string LanguageFromVariables(const std::function<const char*(const char*)>& variable) {
    const char* messagesLocale = FirstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"});
    const std::string_view locale = messagesLocale != nullptr ? messagesLocale : "C";
    if (locale == "C" || locale == "POSIX") {
        return "en";  // gettext looks at LANGUAGE only where a locale is set
    }
    if (const char* list = FirstSet(variable, {"LANGUAGE"})) {
        if (std::string language = FirstWithTexts(list); !language.empty()) {
            return language;
        }
    }
    std::string language = LanguageOf(locale);
    return HasTexts(language) ? language : "en";
}

std::string CharsetOfLocaleName(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return "";
    }
    const std::string_view charset = name.substr(dot + 1);
    return std::string(charset.substr(0, charset.find('@')));
}

#ifdef _WIN32

std::string UserLanguage() {
    // Windows has no locale variables: LANGUAGE alone can override the UI language.
    if (const char* forced = std::getenv("LANGUAGE"); forced != nullptr) {
        if (std::string language = FirstWithTexts(forced); !language.empty()) {
            return language;
        }
    }
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE && HasTexts("ja") ? "ja"
                                                                                        : "en";
}

#else

std::string UserLanguage() {
    return LanguageFromVariables([](const char* name) { return std::getenv(name); });
}

std::string UserCharset() {
    const char* name = FirstSet([](const char* variable) { return std::getenv(variable); },
                                {"LC_ALL", "LC_CTYPE", "LANG"});
    const std::string_view locale = name != nullptr ? name : "C";
    if (locale == "C" || locale == "POSIX") {
        return "ANSI_X3.4-1968";
    }
    // A name that says its character set is taken at its word, generated or not: that is what
    // the system would set.
    if (std::string named = CharsetOfLocaleName(locale); !named.empty()) {
        return named;
    }
    // Only the system knows the set of a name without one ("ja_JP"), if it has that locale. It
    // is set for the question alone, and back to C at once: the programs' own character tests
    // (what is printable, say) stay those of the C locale.
    const char* set = std::setlocale(LC_CTYPE, "");
    std::string charset = set != nullptr ? nl_langinfo(CODESET) : "";
    (void)std::setlocale(LC_CTYPE, "C");
    return charset;
}

#endif

}  // namespace common
