/*
 * Turns JSON text into a tree of JsonValue in two passes: the whole text is checked as UTF-8, then
 * a recursive-descent parser walks it once. The parser's methods share one cursor that moves only
 * forward. A method that fails returns false without rewinding, its callers pass that up, and the
 * half-built tree is dropped for an empty result. Lookups on a finished tree scan in order and
 * fall back to one shared null value, so they can be chained.
 */
#include "tests/support/json_reader.h"

#include <cstdlib>

namespace d88test {
namespace {

// Lookups return references, so their fallback has to outlive every call. It has no members or
// items, so a further lookup on it gives null again.
const JsonValue kNullValue;

// Whether `text` is valid UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned long code = 0;
        // Leads 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 up only codes
        // above U+10FFFF, so both fall through to the refusal.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Indexed by sequence length: the lowest code that needs that many bytes. E0 80 80 decodes
        // to 0, below 0x800, so it is refused as overlong.
        const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Expects a code up to 0x10FFFF that is no surrogate, which Escape ensures. 0xE9 becomes C3 A9:
// 0xC0 | 3, then 0x80 | 0x29.
void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Holds only a view, so the text must outlive the parser. The cursor never passes the end of the
// text; Word depends on that, because substr throws for a start beyond the end.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        SkipSpace();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

  private:
    // Bounds the recursion, and with it the stack that nested input can use. The outermost value
    // has depth 0, so a value inside 65 containers is refused.
    static constexpr int kMaxDepth = 64;

    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool Take(char expected) {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == expected) {
            ++at_;
            return true;
        }
        return false;
    }

    // Unlike Take, skips no white space, so the parts of a number, a string or an escape must
    // touch. It doesn't check what follows: in "truex" the x is left for the caller to trip over.
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool Value(JsonValue& value, int depth) {
        SkipSpace();
        if (at_ >= text_.size() || depth > kMaxDepth) {
            return false;
        }
        const char first = text_[at_];
        if (first == '{') {
            value.type = JsonValue::Type::kObject;
            return Object(value, depth);
        }
        if (first == '[') {
            value.type = JsonValue::Type::kArray;
            return Array(value, depth);
        }
        if (first == '"') {
            value.type = JsonValue::Type::kString;
            return String(value.text);
        }
        if (Word("true") || Word("false")) {
            value.type = JsonValue::Type::kBool;
            value.boolean = first == 't';
            return true;
        }
        if (Word("null")) {
            value.type = JsonValue::Type::kNull;
            return true;
        }
        // Whatever starts no other kind of value ends up here, and Number refuses it unless it
        // begins with a minus or a digit.
        value.type = JsonValue::Type::kNumber;
        return Number(value.number);
    }

    bool Object(JsonValue& value, int depth) {
        ++at_;  // {
        if (Take('}')) {
            return true;
        }
        do {
            std::pair<std::string, JsonValue> member;
            // String doesn't skip white space itself, so blanks before a key have to go first.
            SkipSpace();
            if (!String(member.first) || !Take(':') || !Value(member.second, depth + 1)) {
                return false;
            }
            // Duplicate keys are all kept; operator[] finds the first.
            value.members.push_back(std::move(member));
        } while (Take(','));
        return Take('}');
    }

    bool Array(JsonValue& value, int depth) {
        ++at_;  // [
        if (Take(']')) {
            return true;
        }
        do {
            JsonValue item;
            // After a trailing comma, as in "[1,]", this meets the bracket and fails.
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
        } while (Take(','));
        return Take(']');
    }

    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ > start;
    }

    bool Number(double& number) {
        const std::size_t start = at_;
        Word("-");
        // A leading 0 is taken alone, so "01" leaves the 1 behind and the document fails there.
        if (!Word("0") && !Digits()) {  // no leading zeros
            return false;
        }
        if (Word(".") && !Digits()) {
            return false;
        }
        if (Word("e") || Word("E")) {
            if (!Word("+")) {
                Word("-");
            }
            if (!Digits()) {
                return false;
            }
        }
        // strtod needs a terminated string, which a view doesn't promise, hence the copy. A number
        // too large for a double becomes infinity and is still accepted.
        number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    bool Hex4(unsigned long& code) {
        // Checked once up front, so the loop can advance without looking for the end.
        if (at_ + 4 > text_.size()) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char ch = text_[at_++];
            const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                              : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                       : -1;
            if (digit < 0) {
                return false;
            }
            code = code * 16 + static_cast<unsigned long>(digit);
        }
        return true;
    }

    bool Escape(std::string& out) {
        // The caller has made sure that a character follows the backslash.
        const char kind = text_[at_++];
        const std::string_view simple = "\"\\/bfnrt";
        // Runs parallel to the string above: n is at index 5 there, and the line feed at index 5
        // here.
        const std::string_view meaning = "\"\\/\b\f\n\r\t";
        if (const auto place = simple.find(kind); place != std::string_view::npos) {
            out += meaning[place];
            return true;
        }
        unsigned long code = 0;
        if (kind != 'u' || !Hex4(code)) {
            return false;
        }
        // A high surrogate counts only with a low one escaped right after it. D83D and DE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned long low = 0;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, code);
        return true;
    }

    bool String(std::string& out) {
        if (!Word("\"")) {
            return false;
        }
        while (at_ < text_.size()) {
            const char ch = text_[at_++];
            if (ch == '"') {
                return true;
            }
            // The cast matters where char is signed: bytes of multi-byte characters would be
            // negative there and be refused as control characters.
            if (static_cast<unsigned char>(ch) < 0x20) {
                return false;
            }
            if (ch != '\\') {
                out += ch;
            } else if (at_ >= text_.size() || !Escape(out)) {
                return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const {
    for (const auto& [name, value] : members) {
        if (name == key) {
            return value;
        }
    }
    return kNullValue;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < items.size() ? items[index] : kNullValue;
}

// Tells a member that is present but null from a missing one, which operator[] can't.
bool JsonValue::Has(std::string_view key) const {
    for (const auto& member : members) {
        if (member.first == key) {
            return true;
        }
    }
    return false;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    // Must come first, as the parser copies string bytes through unchecked.
    if (!IsValidUtf8(text)) {
        return std::nullopt;
    }
    return Parser(text).Document();
}

}  // namespace d88test
