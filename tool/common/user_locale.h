// The user's language and the character set of their texts, as the system's settings give them:
// the one place that reads them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace common {

// The language that gettext takes from the environment variables that `variable` gives (null
// for one that is not set), in gettext's order: the first entry of LANGUAGE (a list of codes
// separated by colons) that is English or has a translation, unless the locale of messages is C
// or POSIX, which gives English; then the language of that locale, from LC_ALL, LC_MESSAGES or
// LANG, whichever is set first ("ja_JP.UTF-8" gives "ja"). "en" when none has a translation.
std::string LanguageFromVariables(const std::function<const char*(const char*)>& variable);

// The character set that a locale name names: "UTF-8" for "ja_JP.UTF-8", "eucJP" for
// "ja_JP.eucJP@mod"; empty when it names none.
std::string CharsetOfLocaleName(std::string_view name);

// The user's language: on POSIX systems as LanguageFromVariables has it from the environment;
// on Windows LANGUAGE where it is set, else the user's UI language (GetUserDefaultUILanguage).
std::string UserLanguage();

#ifndef _WIN32
// The character set of the user's locale for text (LC_ALL, LC_CTYPE or LANG): the one its name
// names ("UTF-8" of "ja_JP.UTF-8", "eucJP", "SJIS"), whether or not the system has that locale;
// "ANSI_X3.4-1968" for the C locale; for a name that names none ("ja_JP"), the one the C library
// gives once the locale is set, and none at all ("") where the system does not have it.
std::string UserCharset();
#endif

}  // namespace common
