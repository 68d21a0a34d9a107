#include "tool/common/display.h"

#include <algorithm>
#include <cstdint>

#include "tool/common/text.h"

namespace common {
namespace {

// How many bytes the UTF-8 character at the start of `bytes` takes, and its code point; 0 when
// no valid character starts there (a stray continuation byte, a cut-off sequence, an overlong
// form, a surrogate, or a value past U+10FFFF).
std::size_t DecodeUtf8(std::string_view bytes, std::uint32_t& codePoint) {
    const auto lead = static_cast<std::uint8_t>(bytes.front());
    std::size_t length = 0;
    std::uint32_t smallest = 0;  // below this, the character has a shorter form
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || surrogate || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

// Control characters, and the two noncharacters that XML documents may not hold either.
bool IsHidden(std::uint32_t codePoint) {
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    return control || codePoint == 0xFFFE || codePoint == 0xFFFF;
}

}  // namespace

void ForEachDisplayPiece(std::string_view text,
                         const std::function<void(std::string_view piece, bool hidden)>& take) {
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, codePoint);
        take(text.substr(0, std::max<std::size_t>(length, 1)), length == 0 || IsHidden(codePoint));
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
}

std::string DisplayPath(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    ForEachDisplayPiece(text, [&shown](std::string_view piece, bool hidden) {
        if (!hidden) {
            shown.append(piece);
            return;
        }
        for (const char byte : piece) {
            shown += EscapedByte(static_cast<std::uint8_t>(byte));
        }
    });
    return shown;
}

}  // namespace common
