// How both programs write what they say again and again: a byte in hexadecimal, a sector's ID,
// a status byte, an ordinal, a table, a file name in a command for the shell. Each is written one
// way only, so that what one listing or message says can be found in another by its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "d88/d88_format.h"
#include "d88/d88_image.h"

namespace common {

// "0xB0".
std::string HexByte(int value);

// Each byte as two hexadecimal digits: "6469736B" for "disk".
std::string HexDigits(std::string_view bytes);

// "\xB0": a byte that cannot be shown as it is.
std::string EscapedByte(std::uint8_t byte);

// A sector ID: "C 70 H 0 R 3 N 1".
std::string SectorId(const d88::RecordInfo& record);

// The sectors of a track whose IDs differ in R alone, R running from `firstR` to `lastR`:
// "C 70 H 0 R 1-26 N 1" ("C 70 H 0 R 3 N 1" for one sector).
std::string SectorRange(int c, int h, int firstR, int lastR, int n);

// A sector where its track is named too: "track 140, sector C 70 H 0 R 3 N 1".
std::string SectorName(const d88::SectorAddress& sector);
std::string SectorName(int track, const d88::RecordInfo& record);

// A record's status byte: "status 0xB0 (data CRC error)", or for a value that is no result code
// "status 0x55 (unknown result code)".
std::string StatusText(std::uint8_t status);

// Why the input could not be read, as the reader's Error() has it: "read error: Input/output
// error", or for an input that cannot seek and is too long to be read whole, "more than 256 MiB,
// the most that is read from an input that cannot seek".
std::string InputErrorText(std::error_code error);

// "1st", "2nd", "3rd", "11th", "21st", ...
std::string Ordinal(int number);

// The items as a list in a sentence: "a", "a and b", "a, b and c".
std::string ListText(const std::vector<std::string>& items);

// Clauses one after another in a sentence: "a; b; c".
std::string ClauseList(const std::vector<std::string>& clauses);

// Ascending numbers as runs, in a list (see ListText): "3, 4, 7 to 9 and 12". A run of three or
// more is "first to last"; a run of two is its two numbers. With `most` above 0, at most that
// many runs are named, and the list ends with how many more there are: "1, 5 and 3 more".
std::string NumberRuns(const std::vector<int>& numbers, std::size_t most = 0);

// How many columns `text` (UTF-8) takes on a terminal: two for a wide character (CJK, kana,
// full-width forms), one for any other.
std::size_t DisplayWidth(std::string_view text);

// `text` broken at blanks into lines of at most `width` columns (see DisplayWidth), each line
// after the first starting with `indent`; a word wider than a line stands on a line of its own.
// A text of Japanese, which has no blanks, may also break between two wide characters. A word
// of one character is never put at the start of a line ("disk 1" stays together).
std::vector<std::string> WrapText(std::string_view text, std::size_t width,
                                  std::string_view indent = "");

// `text` as one word of a POSIX shell command: as it is when it holds nothing the shell would
// take apart or read as its own (letters, digits and "%+,-./:=@_" only), else between single
// quotes, a quote itself written as '\'' ("it's" becomes 'it'\''s').
std::string ShellQuoted(std::string_view text);

// `text` as one word of a bash command (zsh, ksh and the POSIX shell of 2024 read it the same):
// between $' and ', each byte that DisplayPath would escape written as \xNN, a quote as \' and
// a backslash doubled ("a\x1Bb's" becomes $'a\x1Bb\'s').
std::string DollarQuoted(std::string_view text);

// `text` as one word of a command for Windows' cmd and the program it starts: as it is when it
// holds nothing either would take apart or read as its own (letters, digits and "+,-./:=@_\"
// only), else between double quotes, with the backslashes before the closing quote doubled so
// that the program's own reading of its command line keeps them. cmd still expands a %NAME% of
// an environment variable between quotes, and no file name on Windows holds a '"'.
std::string CmdQuoted(std::string_view text);

// A file name as a word of a command that a message suggests, after "./" when it starts with
// '-', which would make it an option. On Windows it is shown as every name is (see DisplayPath)
// and quoted for cmd (CmdQuoted); elsewhere it is quoted for the shell (ShellQuoted), or, where
// it holds bytes that DisplayPath escapes (control bytes, bytes that are not UTF-8), written
// with $'...' (DollarQuoted), so that the command names the file itself, not its escaped form.
std::string CommandWord(std::string_view path);

// A table of text: columns two blanks apart, each as wide as its title and as the widest cell of
// the rows it was fitted to (a wider cell widens only its own row), in columns on a terminal
// (see DisplayWidth). Numbers are right-aligned; the
// last column is not padded, so a row ends with its last cell.
class Table {
  public:
    struct Column {
        std::string title;
        bool rightAligned = false;
    };

    explicit Table(std::vector<Column> columns);

    void Fit(const std::vector<std::string>& cells);
    void PrintTitles(std::ostream& out) const;
    void PrintRow(const std::vector<std::string>& cells, std::ostream& out) const;

    // Fits the table to all of `rows`, then prints the titles and the rows.
    void Print(const std::vector<std::vector<std::string>>& rows, std::ostream& out);

  private:
    std::vector<Column> columns_;
    std::vector<std::size_t> widths_;
};

}  // namespace common
