#include "tool/d88info/utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace d88info {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes` and the code point it
// encodes; 0 when there is none (a stray continuation byte, a lead byte without its
// continuations, an overlong form, a surrogate, or a value past U+10FFFF).
std::size_t DecodeUtf8(std::string_view bytes, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || surrogate || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

// Whether text may hold the character: no control character (C0, DEL, C1), and none of the
// two noncharacters that XML forbids.
bool MayStandInText(std::uint32_t codePoint) {
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    return !control && codePoint != 0xFFFE && codePoint != 0xFFFF;
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
    std::string text;
    while (!bytes.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(bytes, codePoint);
        if (length != 0 && MayStandInText(codePoint)) {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // Only the first byte is escaped: a well-formed character may follow it.
        char escape[8];
        (void)std::snprintf(escape, sizeof escape, "\\x%02X",
                            static_cast<unsigned char>(bytes[0]));  // always fits
        text += escape;
        bytes.remove_prefix(1);
    }
    return text;
}

}  // namespace d88info
