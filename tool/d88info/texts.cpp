#include "tool/d88info/texts.h"

#include "d88/record_fields.h"
#include "tool/common/platform.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"

namespace d88info {
namespace {

// Whether the UTF-8 text of one decoded character is something to show as it is: not a
// control character, and not in the private-use area where the user-defined characters of
// Shift_JIS land (their glyphs were the owner's own).
bool IsShowable(const std::string& utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.size() == 1) {
        return bytes[0] >= 0x20 && bytes[0] != 0x7F;
    }
    if (utf8.size() == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0) {
        return false;  // U+0080 to U+009F
    }
    if (utf8.size() == 3 && bytes[0] == 0xEE) {
        return false;  // U+E000 to U+EFFF
    }
    if (utf8.size() == 3 && bytes[0] == 0xEF && bytes[1] < 0xA4) {
        return false;  // U+F000 to U+F8FF
    }
    return !utf8.empty();
}

// The decoded text of the character at the start of `bytes` and how many bytes it took (1 or
// 2); 0 when none decodes there, or it is not showable. Only a byte that does not decode on
// its own can start a two-byte character.
std::size_t DecodeOneCharacter(std::string_view bytes, std::string& text) {
    // Printable ASCII reads the same in code page 932; no need to ask the converter.
    if (bytes.front() >= 0x20 && bytes.front() < 0x7F) {
        text.assign(1, bytes.front());
        return 1;
    }
    if (common::platform::ShiftJisToUtf8(bytes.substr(0, 1), text)) {
        return IsShowable(text) ? 1 : 0;
    }
    if (bytes.size() >= 2 && common::platform::ShiftJisToUtf8(bytes.substr(0, 2), text)) {
        return IsShowable(text) ? 2 : 0;
    }
    return 0;
}

}  // namespace

std::string MediaName(int mediaType) {
    const char* name = d88::MediaName(static_cast<std::uint8_t>(mediaType));
    return name != nullptr ? name : "unknown";
}

std::string MediaText(int mediaType) {
    return common::Tr("{byte} {media}",
                      {{"byte", common::HexByte(mediaType)}, {"media", MediaName(mediaType)}});
}

// The names of d88/record_fields.h, which DensityText translates, for the catalogue.
[[maybe_unused]] constexpr const char* kDensityNames[] = {
    common::TrMark("double"),
    common::TrMark("single"),
    common::TrMark("high"),
};

std::string DensityText(std::uint8_t density) {
    const char* name = d88::DensityName(density);
    return name != nullptr ? common::Tr(name) : common::HexByte(density);
}

std::string DeletedDataText(std::uint8_t deleted) {
    return deleted == d88::kDataMarkDeleted
               ? common::Tr("deleted data")
               : common::Tr("deleted-data byte {byte}", {{"byte", common::HexByte(deleted)}});
}

std::string ErrorStatusNote(const d88::RecordInfo& record) {
    return common::Tr(
        "sector {id} was recorded with {status}",
        {{"id", common::SectorId(record)}, {"status", common::StatusText(record.status)}});
}

std::string DisplayName(std::string_view nameBytes) {
    std::string shown;
    std::string character;
    while (!nameBytes.empty()) {
        // Escaped, so that the name between double quotes reads one way only.
        if (nameBytes.front() == '\\' || nameBytes.front() == '"') {
            shown += std::string("\\") + nameBytes.front();
            nameBytes.remove_prefix(1);
            continue;
        }
        const std::size_t decoded = DecodeOneCharacter(nameBytes, character);
        if (decoded != 0) {
            shown += character;
        } else {
            shown += common::EscapedByte(static_cast<std::uint8_t>(nameBytes.front()));
        }
        nameBytes.remove_prefix(decoded != 0 ? decoded : 1);
    }
    return shown;
}

std::string TrackList(const std::vector<int>& tracks) {
    return common::TrPlural("track {tracks}", "tracks {tracks}",
                            static_cast<std::int64_t>(tracks.size()),
                            {{"tracks", common::NumberRuns(tracks)}});
}

std::string BoundText(std::int64_t budget) {
    return common::Tr(
        "d88info reads at most {budget} record headers in all for a file of this size",
        {{"budget", budget}});
}

std::string NotReadText(const std::vector<int>& tracks, std::int64_t budget) {
    return common::Tr("{tracks}: not read: {bound}",
                      {{"tracks", TrackList(tracks)}, {"bound", BoundText(budget)}});
}

}  // namespace d88info
