#include "tool/d88info/print.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88info/json_stream.h"
#include "tool/d88info/texts.h"

namespace d88info {
namespace {

// ---- What the listing and the document share

// The prose of the listing (its legend) wraps within this many columns.
constexpr std::size_t kProseWidth = 80;

std::string DiskText(int disk) {
    return disk == 0 ? common::Tr("not recognised") : common::Tr("disk {disk}", {{"disk", disk}});
}

std::string ImagesText(const FileReport& report) {
    const auto count = static_cast<std::int64_t>(report.images.size());
    if (report.moreThan64Images) {
        return common::Tr("{count} of at least {least} images",
                          {{"count", count}, {"least", count + 1}});
    }
    return common::TrPlural("{n} image", "{n} images", count);
}

// The notes on one track: that its walk was cut short, what is wrong with it, the records whose
// headers look damaged, and each record recorded with an error status. Kept until the track's
// table is written, so only what is needed for them.
struct TrackNotes {
    int track = 0;
    std::string cutShort;
    std::vector<Note> general;
    std::vector<std::string> damage;
    std::vector<d88::RecordInfo> errors;

    bool Empty() const {
        return cutShort.empty() && general.empty() && damage.empty() && errors.empty();
    }

    // The notes; those on the records only, without what is wrong with the track itself,
    // unless `withGeneral`.
    std::vector<Note> All(bool withGeneral) const {
        std::vector<Note> all;
        if (!cutShort.empty()) {
            all.push_back({"walk_cut_short", cutShort});
        }
        if (withGeneral) {
            all.insert(all.end(), general.begin(), general.end());
        }
        for (const std::string& text : damage) {
            all.push_back({"damaged_record_header", text});
        }
        for (const d88::RecordInfo& record : errors) {
            all.push_back({"error_status", ErrorStatusNote(record)});
        }
        return all;
    }
};

TrackNotes NotesOf(const TrackReport& report, const TrackWalker& walker) {
    TrackNotes notes;
    notes.track = report.track;
    if (report.cutShort) {
        notes.cutShort = common::TrPlural("only the first {n} record was read: {bound}",
                                          "only the first {n} records were read: {bound}",
                                          static_cast<std::int64_t>(report.records.size()),
                                          {{"bound", BoundText(walker.Budget())}});
    }
    notes.general = report.notes;
    notes.damage = report.damageNotes;
    notes.errors = ErrorStatusRecords(report);
    return notes;
}

// ---- The listing

std::string ProtectText(int writeProtect) {
    if (writeProtect == 0x00) {
        return common::Tr("no");
    }
    return writeProtect == 0x10
               ? common::Tr("yes")
               : common::Tr("yes ({byte})", {{"byte", common::HexByte(writeProtect)}});
}

void PrintImageTable(const FileReport& report, std::ostream& out) {
    common::Table table({{common::Tr("IMAGE"), true},
                         {common::Tr("OFFSET IN FILE"), true},
                         {common::Tr("MEDIA"), false},
                         {common::Tr("PROTECTED"), false},
                         {common::Tr("DISK SIZE"), true},
                         {common::Tr("TRACKS"), true},
                         {common::Tr("SIGNATURE"), false},
                         {common::Tr("D88CUT"), false},
                         {common::Tr("NAME"), false}});
    std::vector<std::vector<std::string>> rows;
    for (const ImageReport& image : report.images) {
        // Quoted, so that blanks at the ends of the name show.
        rows.push_back({std::to_string(image.index), std::to_string(image.offset),
                        MediaText(image.mediaType), ProtectText(image.writeProtect),
                        std::to_string(image.diskSize), std::to_string(image.tracksPresent),
                        image.id.signature ? common::HexByte(*image.id.signature) : "-",
                        DiskText(image.disk), '"' + DisplayName(image.nameBytes) + '"'});
    }
    table.Print(rows, out);
}

// Each note on lines of its own, wrapped within kProseWidth columns, the lines after its first
// indented.
void PrintNotes(const std::string& where, const std::vector<Note>& notes, std::ostream& out) {
    for (const Note& note : notes) {
        const std::string text =
            common::Tr("note: {where}: {note}", {{"where", where}, {"note", note.text}});
        for (const std::string& line : common::WrapText(text, kProseWidth, "  ")) {
            out << line << '\n';
        }
    }
}

std::string ImageWhere(int image) {
    return common::Tr("image {image}", {{"image", image}});
}

std::string TrackWhere(int image, int track) {
    return common::Tr("image {image}: track {track}", {{"image", image}, {"track", track}});
}

// The density that most of the track's records have (the lowest value of a tie).
std::uint8_t UsualDensity(const std::vector<d88::RecordInfo>& records) {
    std::array<std::size_t, 256> counts{};
    for (const d88::RecordInfo& record : records) {
        ++counts[record.density];
    }
    return static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) -
                                     counts.begin());
}

bool DensitiesAgree(const std::vector<d88::RecordInfo>& records) {
    return std::all_of(records.begin(), records.end(), [&](const d88::RecordInfo& record) {
        return record.density == records.front().density;
    });
}

// The density of the track's records when they all agree; "mixed" when they do not.
std::string TrackDensity(const std::vector<d88::RecordInfo>& records) {
    if (records.empty()) {
        return "-";
    }
    return DensitiesAgree(records) ? DensityText(records.front().density) : common::Tr("mixed");
}

// What is odd about a record, for the brackets after its ID; `usualDensity` is the density of
// most records of its track. A header that looks damaged says nothing of the sector: that is
// its one mark.
std::vector<std::string> RecordMarks(const d88::RecordInfo& record, std::uint8_t usualDensity,
                                     bool damaged) {
    if (damaged) {
        return {common::Tr("looks damaged")};
    }
    std::vector<std::string> marks;
    if (!d88::DataLengthMatchesSizeCode(record)) {
        marks.push_back(common::TrPlural("{n} byte", "{n} bytes", record.dataLength));
    }
    if (record.density != usualDensity) {
        marks.push_back(DensityText(record.density));
    }
    if (record.deleted != d88::kDataMarkNormal) {
        marks.push_back(DeletedDataText(record.deleted));
    }
    if (d88::IsErrorStatus(record.status)) {
        marks.push_back(common::StatusText(record.status));
    }
    return marks;
}

// The records of a regular track in one: "C 20 H 0 R 1-26 N 1, 256 bytes".
std::string RegularTrackText(const std::vector<d88::RecordInfo>& records) {
    const d88::RecordInfo& first = records.front();
    return common::TrPlural(
        "{ids}, {n} byte", "{ids}, {n} bytes", first.dataLength,
        {{"ids", common::SectorRange(first.c, first.h, first.r, records.back().r, first.n)}});
}

std::string SectorIds(const TrackReport& report) {
    const std::vector<d88::RecordInfo>& records = report.records;
    if (IsRegular(report)) {
        return RegularTrackText(records);
    }
    const std::uint8_t usualDensity = UsualDensity(records);
    std::string text;
    for (std::size_t place = 0; place < records.size(); ++place) {
        const d88::RecordInfo& record = records[place];
        if (!text.empty()) {
            text += "  ";
        }
        text += common::SectorId(record);
        const std::vector<std::string> marks =
            RecordMarks(record, usualDensity, LooksDamaged(report, place));
        if (!marks.empty()) {
            text += common::Tr(" [{marks}]", {{"marks", common::ListText(marks)}});
        }
    }
    return text;
}

std::vector<std::string> TrackRow(const TrackReport& report, int image) {
    std::vector<std::string> row = {std::to_string(report.track), std::to_string(report.offset)};
    switch (report.kind) {
        case TrackReport::Kind::kListed:
            row.insert(row.end(), {std::to_string(report.records.size()),
                                   TrackDensity(report.records), SectorIds(report)});
            break;
        case TrackReport::Kind::kListedAt:
            row.insert(row.end(),
                       {report.listedAt.count < 0 ? "-" : std::to_string(report.listedAt.count),
                        "-", ListedAtText(report.listedAt, image)});
            break;
        case TrackReport::Kind::kNotRead:
            row.insert(row.end(), {"-", "-", common::Tr("not read")});
            break;
    }
    return row;
}

bool PrintTracks(const ImageReport& image, TrackWalker& walker, std::ostream& out) {
    const std::string legend = common::Tr(
        "tracks of image {image}: {tracks}; sector IDs in stored order, those of a regular track "
        "as one range; in brackets: a data length other than the size code gives, a density "
        "unlike that of most of the track, a deleted-data mark, an error status, a header that "
        "looks damaged",
        {{"image", image.index}, {"tracks", image.tracksInTable}});
    out << '\n';
    for (const std::string& line : common::WrapText(legend, kProseWidth)) {
        out << line << '\n';
    }
    const common::Table table({{common::Tr("TRACK"), true},
                               {common::Tr("OFFSET IN IMAGE"), true},
                               {common::Tr("SECTORS"), true},
                               {common::Tr("DENSITY"), false},
                               {common::Tr("SECTOR IDS"), false}});
    table.PrintTitles(out);
    std::vector<TrackNotes> notes;
    std::vector<int> notRead;
    const bool walked = walker.WalkImage(image, [&](const TrackReport& report) {
        table.PrintRow(TrackRow(report, image.index), out);
        if (report.kind == TrackReport::Kind::kNotRead) {
            notRead.push_back(report.track);
        }
        TrackNotes trackNotes = NotesOf(report, walker);
        if (!trackNotes.Empty()) {
            notes.push_back(std::move(trackNotes));
        }
        return static_cast<bool>(out);
    });
    if (!walked) {
        return false;
    }
    for (const TrackNotes& track : notes) {
        PrintNotes(TrackWhere(image.index, track.track), track.All(true), out);
    }
    if (!notRead.empty()) {
        PrintNotes(ImageWhere(image.index),
                   {{"tracks_not_read", NotReadText(notRead, walker.Budget())}}, out);
    }
    return static_cast<bool>(out);
}

// Walks `image` for the notes on its records alone, as its tracks are not listed: hands each to
// `note` as "track 140: ...", and after them the tracks that the bound left unread. False as for
// PrintListing.
bool WalkForRecordNotes(const ImageReport& image, TrackWalker& walker, std::ostream& out,
                        const std::function<void(const Note&)>& note) {
    std::vector<int> notRead;
    const bool walked = walker.WalkImage(image, [&](const TrackReport& report) {
        if (report.kind == TrackReport::Kind::kNotRead) {
            notRead.push_back(report.track);
        }
        for (const Note& trackNote : NotesOf(report, walker).All(false)) {
            note({trackNote.code, common::Tr("track {track}: {note}",
                                             {{"track", report.track}, {"note", trackNote.text}})});
        }
        return static_cast<bool>(out);
    });
    if (walked && !notRead.empty()) {
        note({"tracks_not_read", NotReadText(notRead, walker.Budget())});
    }
    return walked && out;
}

bool Listed(int image, int tracksOf) {
    return tracksOf == kAllImages || tracksOf == image;
}

// ---- JSON

// The notes as two members: "notes", their texts, and "note_codes", the code of each in turn.
void WriteNotes(JsonStream& json, const std::vector<Note>& notes) {
    std::vector<std::string> texts;
    std::vector<std::string> codes;
    for (const Note& note : notes) {
        texts.push_back(note.text);
        codes.emplace_back(note.code);
    }
    json.Member("notes", texts);
    json.Member("note_codes", codes);
}

// Sets the members of one record's object. Set again for the next record, the object keeps
// its members and only takes the new values: a track may hold thousands of records, and making
// each object anew would be most of the work of the document.
void SetRecordJson(Json& json, const d88::RecordInfo& record, bool damaged) {
    json["c"] = record.c;
    json["h"] = record.h;
    json["r"] = record.r;
    json["n"] = record.n;
    json["sector_count"] = record.sectorCount;
    json["data_length"] = record.dataLength;
    json["length_matches_size_code"] = d88::DataLengthMatchesSizeCode(record);
    json["density"] = record.density;
    json["density_name"] = OrNull(d88::DensityName(record.density));
    json["deleted"] = record.deleted;
    json["deleted_data"] = record.deleted == d88::kDataMarkDeleted;
    json["status"] = record.status;
    json["status_name"] = OrNull(d88::StatusName(record.status));
    json["error_status"] = d88::IsErrorStatus(record.status);
    json["looks_damaged"] = damaged;
}

void WriteTrack(JsonStream& json, const TrackReport& report, const TrackWalker& walker) {
    const bool listed = report.kind == TrackReport::Kind::kListed;
    const bool listedAt = report.kind == TrackReport::Kind::kListedAt;
    const RecordPlace& place = report.listedAt;
    json.OpenObject();
    json.Member("track", report.track);
    json.Member("offset", report.offset);
    json.Member("sectors", listedAt
                               ? OrNull(place.count >= 0, place.count)
                               : OrNull(listed, static_cast<std::int64_t>(report.records.size())));
    if (listedAt) {
        json.Member("records_of", {{"image", place.image},
                                   {"track", place.track},
                                   {"record", place.record},
                                   {"count", OrNull(place.count >= 0, place.count)}});
    } else {
        json.Member("records_of", nullptr);
    }
    if (listed) {
        json.OpenArray("records");
        Json recordJson;
        for (std::size_t i = 0; i < report.records.size(); ++i) {
            SetRecordJson(recordJson, report.records[i], LooksDamaged(report, i));
            json.Item(recordJson, true);
        }
        json.Close();
    } else {
        json.Member("records", nullptr);
    }
    std::vector<Note> notes = NotesOf(report, walker).All(true);
    if (report.kind == TrackReport::Kind::kNotRead) {
        notes.push_back(
            {"not_read", common::Tr("not read: {bound}", {{"bound", BoundText(walker.Budget())}})});
    }
    WriteNotes(json, notes);
    json.Close();
}

// The image's facts from its header and identification sector, and its notes; the notes on the
// records of its tracks too, as they are walked, unless its tracks are listed.
bool WriteImageHead(JsonStream& json, const ImageReport& image, TrackWalker& walker,
                    bool tracksListed, std::ostream& out) {
    json.Member("index", image.index);
    json.Member("offset", image.offset);
    json.Member("name", DisplayName(image.nameBytes));
    json.Member("name_hex", common::HexDigits(image.nameBytes));
    json.Member("media_type", image.mediaType);
    json.Member("media", MediaName(image.mediaType));
    json.Member("write_protect", image.writeProtect);
    json.Member("write_protected", image.writeProtect != 0);
    json.Member("disk_size", image.diskSize);
    json.Member("tracks_present", image.tracksPresent);
    json.Member("tracks_cut_off", image.tracksCutOff);
    json.Member("id_sector_bytes", image.id.bytes);
    json.Member("signature",
                OrNull(image.id.signature.has_value(), image.id.signature.value_or(0)));
    json.Member("disk", OrNull(image.disk != 0, image.disk));
    json.OpenArray("notes");
    std::vector<std::string> codes;
    const auto write = [&](const Note& note) {
        json.Item(note.text);
        codes.emplace_back(note.code);
    };
    for (const Note& note : image.notes) {
        write(note);
    }
    const bool walked = tracksListed || WalkForRecordNotes(image, walker, out, write);
    json.Close();
    json.Member("note_codes", codes);
    return walked && out;
}

bool WriteImage(JsonStream& json, const ImageReport& image, TrackWalker& walker, bool tracksListed,
                std::ostream& out) {
    json.OpenObject();
    if (!WriteImageHead(json, image, walker, tracksListed, out)) {
        return false;
    }
    if (tracksListed) {
        json.OpenArray("tracks");
        const bool walked = walker.WalkImage(image, [&](const TrackReport& report) {
            WriteTrack(json, report, walker);
            return static_cast<bool>(out);
        });
        if (!walked) {
            return false;
        }
        json.Close();
    }
    json.Close();
    return static_cast<bool>(out);
}

}  // namespace

bool PrintListing(const FileReport& report, TrackWalker& walker, int tracksOf, std::ostream& out) {
    const std::string path = common::DisplayPath(report.path);
    const Verdict& verdict = report.verdict;
    if (!verdict.notD88Reason.empty()) {
        // The command on a line of its own, to be copied as it stands.
        out << (verdict.unpackCommand.empty()
                    ? common::Tr("{file}: does not look like a D88 file: {reason}",
                                 {{"file", path}, {"reason", verdict.notD88Reason}})
                    : common::Tr("{file}: does not look like a D88 file: {reason}:",
                                 {{"file", path}, {"reason", verdict.notD88Reason}}) +
                          "\n  " + verdict.unpackCommand)
            << '\n';
    }
    out << common::TrPlural("{file}: {n} byte, {images}", "{file}: {n} bytes, {images}",
                            report.fileSize, {{"file", path}, {"images", ImagesText(report)}})
        << '\n';
    PrintImageTable(report, out);
    PrintNotes(common::Tr("file"), report.notes, out);
    for (const ImageReport& image : report.images) {
        PrintNotes(ImageWhere(image.index), image.notes, out);
        const auto print = [&](const Note& note) {
            PrintNotes(ImageWhere(image.index), {note}, out);
        };
        if (tracksOf == kNoImage && !WalkForRecordNotes(image, walker, out, print)) {
            return false;
        }
    }
    if (report.d88cut.image >= 0) {
        out << common::Tr("d88cut takes image {image} as {disk}.",
                          {{"image", report.d88cut.image}, {"disk", DiskText(report.d88cut.disk)}})
            << '\n';
    } else {
        out << common::Tr("d88cut recognises no image.") << '\n';
    }
    for (const ImageReport& image : report.images) {
        if (Listed(image.index, tracksOf) && !PrintTracks(image, walker, out)) {
            return false;
        }
    }
    return static_cast<bool>(out);
}

bool PrintJson(const FileReport& report, TrackWalker& walker, int tracksOf, std::ostream& out) {
    JsonStream json(out);
    json.OpenObject();
    json.Member("file", common::DisplayPath(report.path));
    json.Member("file_hex", common::HexDigits(report.path));
    json.Member("file_size", report.fileSize);
    const Verdict& verdict = report.verdict;
    json.Member("looks_like_d88", verdict.notD88Reason.empty());
    json.Member("not_d88_reason", OrNull(!verdict.notD88Reason.empty(), verdict.notD88Reason));
    json.Member("archive", OrNull(!verdict.archive.empty(), verdict.archive));
    json.Member("unpack_command", OrNull(!verdict.unpackCommand.empty(), verdict.unpackCommand));
    json.Member("more_than_64_images", report.moreThan64Images);
    WriteNotes(json, report.notes);
    json.Member("d88cut_image", OrNull(report.d88cut.image >= 0, report.d88cut.image));
    json.OpenArray("images");
    for (const ImageReport& image : report.images) {
        if (!WriteImage(json, image, walker, Listed(image.index, tracksOf), out)) {
            return false;
        }
    }
    json.Close();
    json.Close();
    return static_cast<bool>(out);
}

}  // namespace d88info
