#include "tool/common/text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "d88/image_file.h"
#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/common/platform.h"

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
    return "track " + std::to_string(sector.track) + ", sector " +
           SectorId(sector.c, sector.h, sector.r, sector.n);
}

std::string SectorName(int track, const d88::RecordInfo& record) {
    return SectorName({track, record.c, record.h, record.r, record.n});
}

std::string StatusText(std::uint8_t status) {
    const char* name = d88::StatusName(status);
    return "status " + HexByte(status) + " (" + (name != nullptr ? name : "unknown result code") +
           ")";
}

std::string InputErrorText(std::error_code error) {
    if (error == std::errc::file_too_large) {
        constexpr std::size_t kMiB = std::size_t{1024} * 1024;
        return "more than " + std::to_string(d88::kMaxStreamedInput / kMiB) +
               " MiB, the most that is read from an input that cannot seek";
    }
    return "read error: " + error.message();
}

std::string Ordinal(int number) {
    const int lastTwo = number % 100;
    const int last = number % 10;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    }
    return std::to_string(number) + suffix;
}

std::string ListText(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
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
        widths_.push_back(column.title.size());
    }
}

void Table::Fit(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < widths_.size(); ++i) {
        widths_[i] = std::max(widths_[i], cells[i].size());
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
        const std::string padding(std::max(widths_[i], cells[i].size()) - cells[i].size(), ' ');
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
