#include "tool/d88info/print.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace d88info {
namespace {

// ---- The listing

std::string HexByte(int value) {
    char text[4];
    (void)std::snprintf(text, sizeof text, "%02X", value & 0xFF);  // always fits
    return text;
}

std::string DiskText(int disk) {
    return disk == 0 ? "not recognised" : "disk " + std::to_string(disk);
}

// A table whose columns are as wide as their widest cell. Numbers are right-aligned; the last
// column is not padded, so a row ends with its last cell.
class Table {
  public:
    struct Column {
        const char* title;
        bool rightAligned;
    };

    explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}

    void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    void Print(std::ostream& out) const {
        std::vector<std::size_t> widths;
        std::vector<std::string> titles;
        for (const Column& column : columns_) {
            widths.push_back(std::string_view(column.title).size());
            titles.emplace_back(column.title);
        }
        for (const auto& row : rows_) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                widths[i] = std::max(widths[i], row[i].size());
            }
        }
        PrintRow(out, titles, widths);
        for (const auto& row : rows_) {
            PrintRow(out, row, widths);
        }
    }

  private:
    void PrintRow(std::ostream& out, const std::vector<std::string>& cells,
                  const std::vector<std::size_t>& widths) const {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string padding(widths[i] - cells[i].size(), ' ');
            const bool last = i + 1 == cells.size();
            if (i > 0) {
                line += "  ";
            }
            if (columns_[i].rightAligned) {
                line += padding + cells[i];
            } else {
                line += last ? cells[i] : cells[i] + padding;
            }
        }
        // An empty last cell leaves no trailing blanks.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }

    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

void PrintImageTable(const FileReport& report, std::ostream& out) {
    Table table({{"IMAGE", true},
                 {"OFFSET", true},
                 {"MEDIA", false},
                 {"DISK SIZE", true},
                 {"TRACKS", true},
                 {"SIGNATURE", false},
                 {"D88CUT", false},
                 {"NAME", false}});
    for (const ImageReport& image : report.images) {
        table.AddRow({std::to_string(image.index), std::to_string(image.offset),
                      "0x" + HexByte(image.mediaType) + " " + MediaName(image.mediaType),
                      std::to_string(image.diskSize), std::to_string(image.tracksPresent),
                      image.signature ? "0x" + HexByte(*image.signature) : "-",
                      DiskText(image.disk), DisplayName(image.nameBytes)});
    }
    table.Print(out);
}

void PrintNotes(const std::string& where, const std::vector<std::string>& notes,
                std::ostream& out) {
    for (const std::string& note : notes) {
        out << "note: " << where << ": " << note << '\n';
    }
}

std::string SectorIds(const std::vector<d88::RecordInfo>& records) {
    std::string text;
    for (const d88::RecordInfo& record : records) {
        if (!text.empty()) {
            text += "  ";
        }
        text += HexByte(record.c) + " " + HexByte(record.h) + " " + HexByte(record.r) + " " +
                HexByte(record.n);
        if (!DataLengthMatchesSizeCode(record)) {
            text += " (" + std::to_string(record.dataLength) + " bytes)";
        }
    }
    return text;
}

void PrintTracks(const ImageReport& image, std::ostream& out) {
    out << "\ntracks of image " << image.index << ": " << image.tracks.size()
        << "; sector IDs in hexadecimal, in stored order, \"(N bytes)\" where the data length "
           "is not what the size code says\n";
    Table table({{"TRACK", true}, {"OFFSET", true}, {"SECTORS", true}, {"C H R N", false}});
    for (const TrackReport& track : image.tracks) {
        table.AddRow({std::to_string(track.track), std::to_string(track.offset),
                      std::to_string(track.records.size()), SectorIds(track.records)});
    }
    table.Print(out);
    for (const TrackReport& track : image.tracks) {
        PrintNotes(
            "image " + std::to_string(image.index) + ": track " + std::to_string(track.track),
            track.notes, out);
    }
}

// ---- JSON

// Writes JSON values one after another, placing the commas, line breaks and indents. A
// compact container keeps its contents on one line.
class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void BeginObject(bool compact = false) { Open('{', compact); }
    void EndObject() { Close('}'); }
    void BeginArray(bool compact = false) { Open('[', compact); }
    void EndArray() { Close(']'); }

    void Key(std::string_view key) {
        Separate();
        WriteString(key);
        out_ << ": ";
        afterKey_ = true;
    }

    void String(std::string_view text) {
        Separate();
        WriteString(text);
    }
    void Number(std::int64_t value) {
        Separate();
        out_ << value;
    }
    void Bool(bool value) {
        Separate();
        out_ << (value ? "true" : "false");
    }
    void Null() {
        Separate();
        out_ << "null";
    }

  private:
    struct Level {
        bool compact;
        bool empty;
    };

    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (levels_.empty()) {
            return;
        }
        Level& level = levels_.back();
        if (!level.empty) {
            out_ << (level.compact ? ", " : ",");
        }
        if (!level.compact) {
            NewLine();
        }
        level.empty = false;
    }

    void Open(char bracket, bool compact) {
        Separate();
        const bool insideCompact = !levels_.empty() && levels_.back().compact;
        out_ << bracket;
        levels_.push_back({compact || insideCompact, true});
    }

    void Close(char bracket) {
        const Level level = levels_.back();
        levels_.pop_back();
        if (!level.empty && !level.compact) {
            NewLine();
        }
        out_ << bracket;
        if (levels_.empty()) {
            out_ << '\n';
        }
    }

    void NewLine() { out_ << '\n' << std::string(2 * levels_.size(), ' '); }

    // The text is UTF-8 already; only quotes, backslashes and control characters need escapes.
    void WriteString(std::string_view text) {
        out_ << '"';
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            if (ch == '"' || ch == '\\') {
                out_ << '\\' << ch;
            } else if (byte < 0x20) {
                char escape[8];
                (void)std::snprintf(escape, sizeof escape, "\\u%04x", byte);  // always fits
                out_ << escape;
            } else {
                out_ << ch;
            }
        }
        out_ << '"';
    }

    std::ostream& out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

std::string HexBytes(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        text += HexByte(static_cast<unsigned char>(byte));
    }
    return text;
}

void WriteNotes(JsonWriter& json, const std::vector<std::string>& notes) {
    json.Key("notes");
    json.BeginArray();
    for (const std::string& note : notes) {
        json.String(note);
    }
    json.EndArray();
}

void WriteRecord(JsonWriter& json, const d88::RecordInfo& record) {
    json.BeginObject(true);
    json.Key("c");
    json.Number(record.c);
    json.Key("h");
    json.Number(record.h);
    json.Key("r");
    json.Number(record.r);
    json.Key("n");
    json.Number(record.n);
    json.Key("sector_count");
    json.Number(record.sectorCount);
    json.Key("data_length");
    json.Number(record.dataLength);
    json.Key("length_matches_size_code");
    json.Bool(DataLengthMatchesSizeCode(record));
    json.EndObject();
}

void WriteTrack(JsonWriter& json, const TrackReport& track) {
    json.BeginObject();
    json.Key("track");
    json.Number(track.track);
    json.Key("offset");
    json.Number(track.offset);
    json.Key("sectors");
    json.Number(static_cast<std::int64_t>(track.records.size()));
    json.Key("records");
    json.BeginArray();
    for (const d88::RecordInfo& record : track.records) {
        WriteRecord(json, record);
    }
    json.EndArray();
    WriteNotes(json, track.notes);
    json.EndObject();
}

void WriteImage(JsonWriter& json, const ImageReport& image) {
    json.BeginObject();
    json.Key("index");
    json.Number(image.index);
    json.Key("offset");
    json.Number(image.offset);
    json.Key("name");
    json.String(DisplayName(image.nameBytes));
    json.Key("name_hex");
    json.String(HexBytes(image.nameBytes));
    json.Key("media_type");
    json.Number(image.mediaType);
    json.Key("media");
    json.String(MediaName(image.mediaType));
    json.Key("disk_size");
    json.Number(image.diskSize);
    json.Key("tracks_present");
    json.Number(image.tracksPresent);
    json.Key("id_sector_bytes");
    json.Number(image.idBytes);
    json.Key("signature");
    if (image.signature) {
        json.Number(*image.signature);
    } else {
        json.Null();
    }
    json.Key("disk");
    if (image.disk != 0) {
        json.Number(image.disk);
    } else {
        json.Null();
    }
    WriteNotes(json, image.notes);
    if (image.tracksListed) {
        json.Key("tracks");
        json.BeginArray();
        for (const TrackReport& track : image.tracks) {
            WriteTrack(json, track);
        }
        json.EndArray();
    }
    json.EndObject();
}

}  // namespace

void PrintListing(const FileReport& report, std::ostream& out) {
    const std::size_t count = report.images.size();
    out << report.path << ": " << report.fileSize << " bytes, " << count
        << (count == 1 ? " image" : " images") << '\n';
    PrintImageTable(report, out);
    PrintNotes("file", report.notes, out);
    for (const ImageReport& image : report.images) {
        PrintNotes("image " + std::to_string(image.index), image.notes, out);
    }
    if (report.d88cutImage >= 0) {
        const ImageReport& image = report.images[static_cast<std::size_t>(report.d88cutImage)];
        out << "d88cut takes image " << image.index << " as " << DiskText(image.disk) << ".\n";
    } else {
        out << "d88cut recognises no image.\n";
    }
    for (const ImageReport& image : report.images) {
        if (image.tracksListed) {
            PrintTracks(image, out);
        }
    }
}

void PrintJson(const FileReport& report, std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("file");
    json.String(report.path);
    json.Key("file_size");
    json.Number(report.fileSize);
    WriteNotes(json, report.notes);
    json.Key("d88cut_image");
    if (report.d88cutImage >= 0) {
        json.Number(report.d88cutImage);
    } else {
        json.Null();
    }
    json.Key("images");
    json.BeginArray();
    for (const ImageReport& image : report.images) {
        WriteImage(json, image);
    }
    json.EndArray();
    json.EndObject();
}

}  // namespace d88info
