#include "tool/common/text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "d88/image_file.h"
#include "d88/record_fields.h"
#include "tool/common/console.h"
#include "tool/common/display.h"
#include "tool/common/platform.h"
#include "tool/common/translate.h"

namespace common {
namespace {

// "C 70 H 0 R 3 N 1", with R as `r` gives it.
std::string IdText(int c, int h, const std::string& r, int n) {
    return "C " + std::to_string(c) + " H " + std::to_string(h) + " R " + r + " N " +
           std::to_string(n);
}

std::string SectorId(int c, int h, int r, int n) {
    return IdText(c, h, std::to_string(r), n);
}

}  // namespace

std::string HexByte(int value) {
    char text[sizeof "0xFF"];
    (void)std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

std::string HexDigits(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        text += HexByte(static_cast<unsigned char>(byte)).substr(2);
    }
    return text;
}

std::string EscapedByte(std::uint8_t byte) {
    return "\\x" + HexByte(byte).substr(2);
}

std::string SectorId(const d88::RecordInfo& record) {
    return SectorId(record.c, record.h, record.r, record.n);
}

std::string SectorRange(int c, int h, int firstR, int lastR, int n) {
    const std::string r =
        std::to_string(firstR) + (lastR != firstR ? "-" + std::to_string(lastR) : "");
    return IdText(c, h, r, n);
}

std::string SectorName(const d88::SectorAddress& sector) {
    return Tr("track {track}, sector {id}",
              {{"track", sector.track}, {"id", SectorId(sector.c, sector.h, sector.r, sector.n)}});
}

std::string SectorName(int track, const d88::RecordInfo& record) {
    return SectorName({track, record.c, record.h, record.r, record.n});
}

// The names of d88/record_fields.h, which StatusText translates, for the catalogue.
[[maybe_unused]] constexpr const char* kResultNames[] = {
    TrMark("normal end"),
    TrMark("normal end, deleted data"),
    TrMark("DMA boundary error"),
    TrMark("end of cylinder"),
    TrMark("equipment check"),
    TrMark("overrun"),
    TrMark("drive not ready"),
    TrMark("not writable"),
    TrMark("controller error"),
    TrMark("time-out"),
    TrMark("ID CRC error"),
    TrMark("data CRC error"),
    TrMark("no data"),
    TrMark("bad cylinder"),
    TrMark("no address mark"),
    TrMark("no data mark"),
};

std::string StatusText(std::uint8_t status) {
    const char* name = d88::StatusName(status);
    return Tr("status {value} ({meaning})",
              {{"value", HexByte(status)},
               {"meaning", name != nullptr ? Tr(name) : Tr("unknown result code")}});
}

std::string InputErrorText(std::error_code error) {
    if (error == std::errc::file_too_large) {
        constexpr std::size_t kMiB = std::size_t{1024} * 1024;
        return Tr("more than {mib} MiB, the most that is read from an input that cannot seek",
                  {{"mib", d88::kMaxStreamedInput / kMiB}});
    }
    return Tr("read error: {reason}", {{"reason", console::SystemMessage(error)}});
}

std::string Ordinal(int number) {
    // English picks the text by its own rule; a translation gives each its language's form.
    const int lastTwo = number % 100;
    const int last = number % 10;
    if (lastTwo < 11 || lastTwo > 13) {
        if (last == 1) {
            return Tr("{n}st", {{"n", number}});
        }
        if (last == 2) {
            return Tr("{n}nd", {{"n", number}});
        }
        if (last == 3) {
            return Tr("{n}rd", {{"n", number}});
        }
    }
    return Tr("{n}th", {{"n", number}});
}

std::string ListText(const std::vector<std::string>& items) {
    if (items.empty()) {
        return "";
    }
    std::string text = items.front();
    for (std::size_t i = 1; i + 1 < items.size(); ++i) {
        text = Tr("{list}, {item}", {{"list", text}, {"item", items[i]}});
    }
    if (items.size() > 1) {
        text = Tr("{list} and {last}", {{"list", text}, {"last", items.back()}});
    }
    return text;
}

std::string ClauseList(const std::vector<std::string>& clauses) {
    std::string text = clauses.empty() ? "" : clauses.front();
    for (std::size_t i = 1; i < clauses.size(); ++i) {
        text = Tr("{clauses}; {clause}", {{"clauses", text}, {"clause", clauses[i]}});
    }
    return text;
}

std::string NumberRuns(const std::vector<int>& numbers, std::size_t most) {
    std::vector<std::string> runs;
    std::size_t runCount = 0;
    for (std::size_t first = 0; first < numbers.size(); ++runCount) {
        std::size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        if (most == 0 || runCount < most) {
            const std::string low = std::to_string(numbers[first]);
            const std::string high = std::to_string(numbers[last]);
            if (last == first) {
                runs.push_back(low);
            } else if (last == first + 1) {
                runs.insert(runs.end(), {low, high});
            } else {
                runs.push_back(Tr("{first} to {last}", {{"first", low}, {"last", high}}));
            }
        }
        first = last + 1;
    }
    if (most != 0 && runCount > most) {
        runs.push_back(
            TrPlural("{n} more", "{n} more", static_cast<std::int64_t>(runCount - most)));
    }
    return ListText(runs);
}

namespace {

// The code point of the UTF-8 character at the start of `text`, and its length in bytes; a byte
// that starts no valid character counts as one character of its own.
std::pair<char32_t, std::size_t> FirstCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 1;
    if (length == 1 || length > text.size()) {
        return {lead, 1};
    }
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return {code, length};
}

// Whether a terminal gives the character two columns: the East Asian wide and full-width ranges.
bool IsWide(char32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
           (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
           (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// Whether no line may start with `piece`: a Japanese stop, comma, closing bracket or long mark.
bool StartsNoLine(std::string_view piece) {
    constexpr std::string_view kMarks[] = {"\u3001", "\u3002", "\uFF09", "\u300D", "\u300F",
                                           "\uFF01", "\uFF1F", "\u30FC", "\u2026", "\uFF1A",
                                           "\u30FB", "\uFF0C", "\uFF0E", "\u3011"};
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [piece](std::string_view mark) { return piece == mark; });
}

// Whether no line may end with `piece`: a Japanese opening bracket.
bool EndsNoLine(std::string_view piece) {
    constexpr std::string_view kMarks[] = {"\uFF08", "\u300C", "\u300E", "\u3010"};
    return std::any_of(std::begin(kMarks), std::end(kMarks), [piece](std::string_view mark) {
        return piece.size() >= mark.size() && piece.substr(piece.size() - mark.size()) == mark;
    });
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    while (!text.empty()) {
        const auto [code, length] = FirstCharacter(text);
        width += IsWide(code) ? 2 : 1;
        text.remove_prefix(length);
    }
    return width;
}

namespace {

// A piece of text that a line may end after, and whether a blank stood before it.
struct WrapPiece {
    std::string text;
    bool blankBefore;
};

// The length of the word at the start of `text`: up to a blank or a wide character, or the one
// wide character it starts with.
std::size_t WordLength(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && text[length] != ' ') {
        const auto [code, size] = FirstCharacter(text.substr(length));
        if (IsWide(code)) {
            return length == 0 ? size : length;
        }
        length += size;
    }
    return length;
}

// The pieces of `text`: its words and each wide character. A word of one character stays with
// the word before it, so that "disk 1" or "C 0 H 1 R 1 N 1" is never broken; and, as Japanese is
// broken, no piece starts with a closing mark or stop, and none ends with an opening bracket.
std::vector<WrapPiece> WrapPieces(std::string_view text) {
    std::vector<WrapPiece> pieces;
    bool blankBefore = false;
    bool gluedToNext = false;  // the piece before may not end a line
    while (!text.empty()) {
        if (text.front() == ' ') {
            blankBefore = true;
            text.remove_prefix(1);
            continue;
        }
        const std::string_view word = text.substr(0, WordLength(text));
        const bool joins = (blankBefore && word.size() == 1) || gluedToNext ||
                           (!blankBefore && StartsNoLine(word));
        if (joins && !pieces.empty()) {
            pieces.back().text += blankBefore ? " " : "";
            pieces.back().text += word;
        } else {
            pieces.push_back({std::string(word), blankBefore});
        }
        gluedToNext = EndsNoLine(word);
        blankBefore = false;
        text.remove_prefix(word.size());
    }
    return pieces;
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, std::size_t width,
                                  std::string_view indent) {
    std::vector<std::string> lines(1);
    std::size_t lineWidth = 0;
    bool lineEmpty = true;
    for (const WrapPiece& piece : WrapPieces(text)) {
        const std::size_t pieceWidth = DisplayWidth(piece.text);
        const std::size_t blank = piece.blankBefore && !lineEmpty ? 1 : 0;
        if (!lineEmpty && lineWidth + blank + pieceWidth > width) {
            lines.emplace_back(indent);
            lineWidth = DisplayWidth(indent);
        } else if (blank != 0) {
            lines.back() += ' ';
            ++lineWidth;
        }
        lines.back() += piece.text;
        lineWidth += pieceWidth;
        lineEmpty = false;
    }
    return lines;
}

std::string ShellQuoted(std::string_view text) {
    const auto plain = [](char ch) {
        const bool alphanumeric =
            (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        return alphanumeric || std::string_view("%+,-./:=@_").find(ch) != std::string_view::npos;
    };
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) {
        return std::string(text);
    }
    std::string quoted = "'";
    for (const char ch : text) {
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

std::string DollarQuoted(std::string_view text) {
    std::string quoted = "$'";
    ForEachDisplayPiece(text, [&quoted](std::string_view piece, bool hidden) {
        for (const char byte : piece) {
            if (hidden) {
                quoted += EscapedByte(static_cast<std::uint8_t>(byte));
            } else if (byte == '\\' || byte == '\'') {
                quoted += std::string("\\") + byte;
            } else {
                quoted += byte;
            }
        }
    });
    return quoted + "'";
}

std::string CmdQuoted(std::string_view text) {
    const auto plain = [](char ch) {
        const bool alphanumeric =
            (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        return alphanumeric || std::string_view("+,-./:=@_\\").find(ch) != std::string_view::npos;
    };
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) {
        return std::string(text);
    }
    const std::size_t lastOther = text.find_last_not_of('\\');
    const std::size_t trailing =
        lastOther == std::string_view::npos ? text.size() : text.size() - lastOther - 1;
    return '"' + std::string(text) + std::string(trailing, '\\') + '"';
}

std::string CommandWord(std::string_view path) {
    const std::string word = path.rfind('-', 0) == 0 ? "./" + std::string(path) : std::string(path);
    if (platform::kCommandsAreForCmd) {
        return CmdQuoted(DisplayPath(word));
    }
    return DisplayPath(word) == word ? ShellQuoted(word) : DollarQuoted(word);
}

Table::Table(std::vector<Column> columns) : columns_(std::move(columns)) {
    for (const Column& column : columns_) {
        widths_.push_back(DisplayWidth(column.title));
    }
}

void Table::Fit(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < widths_.size(); ++i) {
        widths_[i] = std::max(widths_[i], DisplayWidth(cells[i]));
    }
}

void Table::PrintTitles(std::ostream& out) const {
    std::vector<std::string> titles;
    for (const Column& column : columns_) {
        titles.push_back(column.title);
    }
    PrintRow(titles, out);
}

void Table::PrintRow(const std::vector<std::string>& cells, std::ostream& out) const {
    std::string line;
    for (std::size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
        // Padded by columns on a terminal, so that Japanese lines up as English does.
        const std::size_t width = DisplayWidth(cells[i]);
        const std::string padding(std::max(widths_[i], width) - width, ' ');
        line += i > 0 ? "  " : "";
        if (columns_[i].rightAligned) {
            line += padding + cells[i];
        } else {
            line += i + 1 == cells.size() ? cells[i] : cells[i] + padding;
        }
    }
    // An empty last cell leaves no trailing blanks.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
}

void Table::Print(const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    for (const auto& row : rows) {
        Fit(row);
    }
    PrintTitles(out);
    for (const auto& row : rows) {
        PrintRow(row, out);
    }
}

}  // namespace common
