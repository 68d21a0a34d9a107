// Reading a table of the programs' listings back into its cells, so that a test looks at what a
// cell says rather than at how wide its column happens to be.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace d88test {

// d88info's listing with each note on one line again: a note ("note: ...") is wrapped within 80
// columns, its lines after the first indented by two blanks.
inline std::string UnwrappedNotes(const std::string& text) {
    const std::string end = kConsoleLineEnd;
    const std::string continuation = end + "  ";
    std::string joined;
    bool inNote = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find(end, start);
        stop = stop == std::string::npos ? text.size() : stop;
        const std::string line = text.substr(start, stop - start);
        if (inNote && line.rfind("  ", 0) == 0) {
            joined += " " + line.substr(2);
        } else {
            joined += (start == 0 ? "" : end) + line;
            inNote = line.rfind("note: ", 0) == 0;
        }
        start = stop + end.size();
    }
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0
               ? joined + end
               : joined;
}

// The text up to each line end as one line, without the line end.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::string end = kConsoleLineEnd;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

// `line` split where two blanks or more part its cells, into at most `most` cells (the last one
// runs to the end of the line, blanks and all); blanks before the first cell are left out.
inline std::vector<std::string> SplitCells(const std::string& line, std::size_t most) {
    std::vector<std::string> cells;
    std::size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos && cells.size() + 1 < most) {
        const std::size_t gap = line.find("  ", at);
        if (gap == std::string::npos) {
            break;
        }
        cells.push_back(line.substr(at, gap - at));
        at = line.find_first_not_of(' ', gap);
    }
    if (at != std::string::npos) {
        cells.push_back(line.substr(at));
    }
    return cells;
}

// A table of a listing: its title line is the first line of `text` that starts with
// `firstTitle` (from the line `fromLine` that starts so, counting from 0), and its rows are the
// lines after it, up to an empty line.
class ListedTable {
  public:
    ListedTable(const std::string& text, const std::string& firstTitle, int fromLine = 0) {
        const std::vector<std::string> lines = SplitLines(text);
        std::size_t i = 0;
        for (int seen = -1; i < lines.size(); ++i) {
            if (lines[i].rfind(firstTitle, 0) == 0 && ++seen == fromLine) {
                break;
            }
        }
        if (i == lines.size()) {
            return;
        }
        titles_ = SplitCells(lines[i], std::string::npos);
        for (++i; i < lines.size() && !lines[i].empty(); ++i) {
            rows_.push_back(SplitCells(lines[i], titles_.size()));
        }
    }

    const std::vector<std::string>& Titles() const { return titles_; }

    // The lines after the title line, as cells; those with as many cells as there are titles
    // are the table's own rows.
    const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

    // The cells of the first row whose first cell is `first`; empty when there is none.
    std::vector<std::string> Row(const std::string& first) const {
        for (const auto& row : rows_) {
            if (!row.empty() && row[0] == first) {
                return row;
            }
        }
        return {};
    }

    // The cell under the title `title` of that row; "(none)" when there is no such cell.
    std::string Cell(const std::string& first, const std::string& title) const {
        const std::vector<std::string> row = Row(first);
        for (std::size_t i = 0; i < titles_.size() && i < row.size(); ++i) {
            if (titles_[i] == title) {
                return row[i];
            }
        }
        return "(none)";
    }

  private:
    std::vector<std::string> titles_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace d88test
