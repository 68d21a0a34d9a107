#include "tool/common/translate.h"

#include <vector>

#include "tool/common/catalogue_data.h"

namespace common {
namespace {

// ---- A compiled gettext catalogue (a .mo file), read in place

// The plural rule of a catalogue's header, "plural=n != 1;": a C expression of n, evaluated as
// gettext evaluates it. What it may hold: numbers, n, ! and the operators * / % + - < > <= >= ==
// != && || ?: and parentheses. It is read by recursive descent, one function a level of the
// grammar, nested at most kMostNesting deep (a rule nested deeper does not parse).
// NOLINTBEGIN(misc-no-recursion)
class PluralRule {
  public:
    explicit PluralRule(std::string_view expression) : text_(expression) {}

    // The index of the plural form for `n`; 0 for a rule that does not parse.
    unsigned long IndexFor(unsigned long n) {
        n_ = n;
        at_ = 0;
        failed_ = false;
        nesting_ = 0;
        const unsigned long value = Conditional();
        SkipBlanks();
        return failed_ || at_ != text_.size() ? 0 : value;
    }

  private:
    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    bool Take(std::string_view token) {
        SkipBlanks();
        if (text_.substr(at_, token.size()) != token) {
            return false;
        }
        at_ += token.size();
        return true;
    }
    unsigned long Conditional() {
        if (++nesting_ > kMostNesting) {
            failed_ = true;
            at_ = text_.size();
            return 0;
        }
        const unsigned long value = ConditionalBody();
        --nesting_;
        return value;
    }
    unsigned long ConditionalBody() {
        const unsigned long condition = Or();
        if (!Take("?")) {
            return condition;
        }
        const unsigned long ifTrue = Conditional();
        if (!Take(":")) {
            failed_ = true;
            return 0;
        }
        const unsigned long ifFalse = Conditional();
        return condition != 0 ? ifTrue : ifFalse;
    }
    unsigned long Or() {
        unsigned long value = And();
        while (Take("||")) {
            const unsigned long right = And();
            value = static_cast<unsigned long>(value != 0 || right != 0);
        }
        return value;
    }
    unsigned long And() {
        unsigned long value = Equality();
        while (Take("&&")) {
            const unsigned long right = Equality();
            value = static_cast<unsigned long>(value != 0 && right != 0);
        }
        return value;
    }
    unsigned long Equality() {
        unsigned long value = Relation();
        for (;;) {
            if (Take("==")) {
                value = static_cast<unsigned long>(value == Relation());
            } else if (Take("!=")) {
                value = static_cast<unsigned long>(value != Relation());
            } else {
                return value;
            }
        }
    }
    unsigned long Relation() {
        unsigned long value = Sum();
        for (;;) {
            if (Take("<=")) {
                value = static_cast<unsigned long>(value <= Sum());
            } else if (Take(">=")) {
                value = static_cast<unsigned long>(value >= Sum());
            } else if (Take("<")) {
                value = static_cast<unsigned long>(value < Sum());
            } else if (Take(">")) {
                value = static_cast<unsigned long>(value > Sum());
            } else {
                return value;
            }
        }
    }
    unsigned long Sum() {
        unsigned long value = Product();
        for (;;) {
            if (Take("+")) {
                value += Product();
            } else if (Take("-")) {
                value -= Product();
            } else {
                return value;
            }
        }
    }
    unsigned long Product() {
        unsigned long value = Unary();
        for (;;) {
            const bool times = Take("*");
            const bool divides = !times && Take("/");
            if (!times && !divides && !Take("%")) {
                return value;
            }
            const unsigned long right = Unary();
            if (times) {
                value *= right;
            } else if (right == 0) {
                failed_ = true;
                return 0;
            } else {
                value = divides ? value / right : value % right;
            }
        }
    }
    unsigned long Unary() {
        if (Take("!")) {
            if (++nesting_ > kMostNesting) {
                failed_ = true;
                at_ = text_.size();
                return 0;
            }
            const unsigned long value = static_cast<unsigned long>(Unary() == 0);
            --nesting_;
            return value;
        }
        if (Take("(")) {
            const unsigned long value = Conditional();
            failed_ = failed_ || !Take(")");
            return value;
        }
        if (Take("n")) {
            return n_;
        }
        SkipBlanks();
        unsigned long value = 0;
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + static_cast<unsigned long>(text_[at_] - '0');
            ++at_;
        }
        failed_ = failed_ || at_ == start;
        return value;
    }

    static constexpr int kMostNesting = 64;

    std::string_view text_;
    std::size_t at_ = 0;
    unsigned long n_ = 0;
    bool failed_ = false;
    int nesting_ = 0;  // conditionals and parentheses open around the present one
};
// NOLINTEND(misc-no-recursion)

// The strings of a .mo file: a table of originals, sorted by their bytes as msgfmt writes them,
// and the table of their translations. A plural entry's original is "one\0many" and its
// translation each form in turn, NUL after NUL.
class Catalogue {
  public:
    Catalogue(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {
        constexpr std::uint32_t kMagic = 0x950412DE;
        if (size_ < 28 || Word(0) != kMagic) {
            return;  // msgfmt writes the host's byte order; the build's host is little-endian
        }
        count_ = Word(8);
        originals_ = Word(12);
        translations_ = Word(16);
        if (originals_ > size_ || translations_ > size_ || count_ > (size_ - originals_) / 8 ||
            count_ > (size_ - translations_) / 8) {
            count_ = 0;
            return;
        }
        const std::string_view header = Translation(Find(""));
        const std::size_t plural = header.find("plural=");
        if (plural != std::string_view::npos) {
            const std::size_t end = header.find_first_of(";\n", plural);
            pluralRule_ =
                header.substr(plural + 7, end == std::string_view::npos ? std::string_view::npos
                                                                        : end - plural - 7);
        }
    }

    // The translation of `original`; empty when the catalogue has none.
    std::string_view Translation(const char* original) const { return Translation(Find(original)); }

    // The form of the plural entry `one` for `count`; empty when there is none.
    std::string_view PluralForm(const char* one, unsigned long count) const {
        std::string_view forms = Translation(Find(one));
        PluralRule rule(pluralRule_);
        for (unsigned long index = rule.IndexFor(count); index > 0 && !forms.empty(); --index) {
            const std::size_t nul = forms.find('\0');
            forms = nul == std::string_view::npos ? std::string_view() : forms.substr(nul + 1);
        }
        return forms.substr(0, forms.find('\0'));
    }

    // Calls `visit(original, translation)` for every entry but the header.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (std::uint32_t i = 0; i < count_; ++i) {
            const std::string_view original = String(originals_ + 8 * i);
            if (!original.empty()) {
                visit(original, String(translations_ + 8 * i));
            }
        }
    }

  private:
    static constexpr std::uint32_t kNotFound = 0xFFFFFFFF;

    std::uint32_t Word(std::size_t offset) const {
        return static_cast<std::uint32_t>(bytes_[offset]) |
               static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }
    // The string whose length and offset stand at `entry` of a table; empty when it lies
    // outside the file.
    std::string_view String(std::size_t entry) const {
        const std::uint32_t length = Word(entry);
        const std::uint32_t offset = Word(entry + 4);
        if (offset > size_ || length >= size_ - offset) {
            return {};
        }
        return {reinterpret_cast<const char*>(bytes_ + offset), length};
    }
    // The entry whose original, up to its first NUL, is `original`: a binary search.
    std::uint32_t Find(const char* original) const {
        std::uint32_t low = 0;
        std::uint32_t high = count_;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            const std::string_view candidate = String(originals_ + 8 * middle);
            // As strcmp orders them, byte by byte as unsigned values.
            const int order = candidate.substr(0, candidate.find('\0')).compare(original);
            if (order == 0) {
                return middle;
            }
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return kNotFound;
    }
    std::string_view Translation(std::uint32_t entry) const {
        return entry == kNotFound ? std::string_view() : String(translations_ + 8 * entry);
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::uint32_t count_ = 0;
    std::uint32_t originals_ = 0;
    std::uint32_t translations_ = 0;
    std::string_view pluralRule_ = "n != 1";
};

// ---- The language in use

struct InUse {
    std::string code = "en";
    const Catalogue* catalogue = nullptr;  // none for English, the source
};

InUse& LanguageState() {
    static InUse inUse;
    return inUse;
}

const Catalogue* CatalogueOf(std::string_view code) {
    static const std::vector<Catalogue> catalogues = [] {
        std::vector<Catalogue> loaded;
        for (const catalogue::Compiled* compiled = catalogue::kCompiled;
             compiled->language != nullptr; ++compiled) {
            loaded.emplace_back(compiled->bytes, compiled->size);
        }
        return loaded;
    }();
    for (std::size_t i = 0; i < catalogues.size(); ++i) {
        if (code == catalogue::kCompiled[i].language) {
            return &catalogues[i];
        }
    }
    return nullptr;
}

// ---- Placeholders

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

}  // namespace

bool UseLanguage(std::string_view code) {
    InUse& inUse = LanguageState();
    const Catalogue* catalogue = code == "en" ? nullptr : CatalogueOf(code);
    if (code != "en" && catalogue == nullptr) {
        inUse = InUse{};
        return false;
    }
    inUse.code = std::string(code);
    inUse.catalogue = catalogue;
    return true;
}

std::string LanguageInUse() {
    return LanguageState().code;
}

std::vector<std::string> TranslatedLanguages() {
    std::vector<std::string> codes;
    for (const catalogue::Compiled* compiled = catalogue::kCompiled; compiled->language != nullptr;
         ++compiled) {
        codes.emplace_back(compiled->language);
    }
    return codes;
}

void ForEachTranslation(std::string_view code,
                        const std::function<void(std::string_view, std::string_view)>& visit) {
    if (const Catalogue* catalogue = CatalogueOf(code)) {
        catalogue->ForEach(visit);
    }
}

unsigned long PluralFormIndex(std::string_view rule, unsigned long n) {
    return PluralRule(rule).IndexFor(n);
}

std::string FillPlaceholders(std::string_view pattern, std::initializer_list<TextArg> args) {
    return Fill(pattern, args, nullptr);
}

std::string Tr(const char* english, std::initializer_list<TextArg> args) {
    const Catalogue* catalogue = LanguageState().catalogue;
    const std::string_view translated =
        catalogue != nullptr ? catalogue->Translation(english) : std::string_view();
    return Fill(translated.empty() ? english : translated, args, nullptr);
}

std::string TrPlural(const char* one, const char* many, std::int64_t count,
                     std::initializer_list<TextArg> args) {
    const TextArg n("n", count);
    const Catalogue* catalogue = LanguageState().catalogue;
    const auto magnitude = static_cast<unsigned long>(count < 0 ? -count : count);
    const std::string_view translated =
        catalogue != nullptr ? catalogue->PluralForm(one, magnitude) : std::string_view();
    if (!translated.empty()) {
        return Fill(translated, args, &n);
    }
    return Fill(count == 1 ? one : many, args, &n);
}

}  // namespace common
