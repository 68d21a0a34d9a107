#include "tool/common/translate.h"

namespace common {
namespace {

// The value that `args`, or else `extra`, gives for the placeholder `name`; null when none does.
const TextArg* ArgNamed(std::string_view name, std::initializer_list<TextArg> args,
                        const TextArg* extra) {
    for (const TextArg& arg : args) {
        if (arg.name == name) {
            return &arg;
        }
    }
    return extra != nullptr && extra->name == name ? extra : nullptr;
}

// Each placeholder filled in one pass, so that a value that holds braces stays as it is.
std::string Fill(std::string_view pattern, std::initializer_list<TextArg> args,
                 const TextArg* extra) {
    std::string filled;
    filled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            filled += c;  // "{{" or "}}": a literal brace
            ++i;
            continue;
        }
        const std::size_t close = c == '{' ? pattern.find('}', i + 1) : std::string_view::npos;
        const TextArg* arg = close != std::string_view::npos
                                 ? ArgNamed(pattern.substr(i + 1, close - i - 1), args, extra)
                                 : nullptr;
        if (arg == nullptr) {
            filled += c;
            continue;
        }
        filled += arg->value;
        i = close;
    }
    return filled;
}

std::string languageInUse = "en";

}  // namespace

bool UseLanguage(std::string_view code) {
    languageInUse = code == "ja" ? "ja" : "en";
    return languageInUse == code;
}

std::string LanguageInUse() {
    return languageInUse;
}

std::string FillPlaceholders(std::string_view pattern, std::initializer_list<TextArg> args) {
    return Fill(pattern, args, nullptr);
}

std::string Tr(const char* english, std::initializer_list<TextArg> args) {
    return Fill(english, args, nullptr);
}

std::string TrPlural(const char* one, const char* many, std::int64_t count,
                     std::initializer_list<TextArg> args) {
    const TextArg n("n", count);
    return Fill(count == 1 ? one : many, args, &n);
}

}  // namespace common
