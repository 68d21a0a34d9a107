#include "tool/d88info/cut_plan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/d88cut/identification.h"
#include "tool/d88info/d88info.h"
#include "tool/d88info/report.h"

namespace d88info {
namespace {

using Json = nlohmann::ordered_json;
using Outcome = PlannedCut::Outcome;

// How many records of a track are looked through for the records that share a missing
// sector's R, and how many of those are named.
constexpr int kRecordsLookedThrough = 1024;
constexpr std::size_t kSameRNamed = 3;

// The records of `track` whose R is that of the sector `run` stopped at but whose ID is another
// (see PlannedCut::sameR).
std::vector<d88::RecordInfo> RecordsOfR(d88::D88Image& reader, const d88::RunReport& run) {
    std::vector<d88::RecordInfo> records(kRecordsLookedThrough);
    records.resize(static_cast<std::size_t>(
        reader.ListRecords(run.stop.track, records.data(), kRecordsLookedThrough)));
    std::vector<d88::RecordInfo> found;
    const d88::SectorAddress& stop = run.stop;
    for (const d88::RecordInfo& record : records) {
        const bool sameId = record.c == stop.c && record.h == stop.h && record.n == stop.n;
        if (record.r == stop.r && !sameId && found.size() < kSameRNamed) {
            found.push_back(record);
        }
    }
    return found;
}

// Reads the cut exactly as d88cut does, with its own call.
PlannedCut PlanCut(d88::D88Image& reader, const d88cut::Disk1File& file,
                   d88cut::WorkBuffer& buffer) {
    PlannedCut cut;
    cut.file = file;
    cut.runLength = file.skip + file.length;
    cut.sectors = static_cast<int>(RunPlaces(file).size());
    d88cut::ReadCut(reader, file.first, cut.runLength, buffer, cut.run);
    cut.stopTrackAbsent = cut.run.done < cut.runLength && !reader.HasTrack(cut.run.stop.track);
    if (cut.run.end == d88::RunReport::End::kMissing && !cut.stopTrackAbsent) {
        cut.sameR = RecordsOfR(reader, cut.run);
    }
    if (cut.run.done == 0) {
        cut.outcome = Outcome::kNotWritten;
        return cut;
    }
    cut.outcome = cut.run.done < cut.runLength ? Outcome::kBrokenOff : Outcome::kWhole;
    cut.bytesRead = d88cut::FileBytesRead(cut.run, file.skip, file.length);
    for (const d88::RunSector& sector : cut.run.sectors) {
        if (d88::IsErrorStatus(sector.record.status)) {
            cut.errorSectors.push_back(sector);
        }
    }
    return cut;
}

// ---- The listing

std::string StopSector(const d88::RunReport& run) {
    return d88cut::SectorName(run.stop);
}

// Why the run of `cut` stopped at its stop sector, as d88cut says it ("is missing", "is short:
// ..."), and for a missing sector what the track holds instead.
std::string StopReason(const PlannedCut& cut) {
    const d88::RunReport& run = cut.run;
    std::string reason = d88cut::StopReason(run);
    if (run.end != d88::RunReport::End::kMissing) {
        return reason;
    }
    if (cut.stopTrackAbsent) {
        return reason + " (the track is absent)";
    }
    if (cut.sameR.empty()) {
        return reason;
    }
    std::string ids;
    for (const d88::RecordInfo& record : cut.sameR) {
        ids += (ids.empty() ? "" : ", ") + d88cut::SectorId(record.c, record.h, record.r, record.n);
    }
    return reason + " (the track holds R " + std::to_string(run.stop.r) + " only as " + ids + ")";
}

// Rows of cells in columns as wide as their widest cell, two blanks apart; the columns marked
// in `right` are right-aligned, and the last one is not padded.
void PrintColumns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right,
                  std::ostream& out) {
    std::vector<std::size_t> widths(right.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string padding(widths[i] - row[i].size(), ' ');
            line += i == 0 ? "" : "  ";
            if (right[i]) {
                line += padding + row[i];
            } else {
                line += row[i] + (i + 1 == row.size() ? "" : padding);
            }
        }
        out << line << '\n';
    }
}

// The lines before the table: which image d88cut takes, or why the cuts come from another.
std::vector<std::string> ChoiceLines(const ImageChoice& choice, const std::string& path) {
    const std::string image = "image " + std::to_string(choice.image);
    const std::string extract =
        "d88info --extract=" + std::to_string(choice.image) + " DISK1.d88 " + path;
    const bool d88cutTakesIt = choice.d88cutDisk == 1 && choice.d88cutImage == choice.image;
    if (d88cutTakesIt) {
        return {path + ": d88cut takes " + image + " as disk 1 and cuts these files from it:"};
    }
    if (choice.asked) {
        if (choice.image == 0) {
            return {path + ": image 0 taken as disk 1, as 'd88cut " + path +
                    " 1' takes it; the files it cuts:"};
        }
        return {path + ": " + image + " taken as disk 1, as d88cut takes it from a file of its " +
                "own (" + extract + ", then d88cut DISK1.d88 1); the files it cuts:"};
    }
    if (choice.d88cutImage < 0) {
        return {path + ": d88cut recognises no image and cuts nothing."};
    }
    const std::string stops = path + ": d88cut stops at image " +
                              std::to_string(choice.d88cutImage) + ", which it takes for disk " +
                              std::to_string(choice.d88cutDisk) + ", and cuts nothing";
    if (choice.image < 0) {
        return {stops + "; no image after it holds disk 1."};
    }
    return {stops + ".",
            "Image " + std::to_string(choice.image) + " holds disk 1. To cut it, make it a file " +
                "of its own: " + extract + ", then d88cut DISK1.d88. The files it cuts:"};
}

// "11 of the 13 files would be written whole, 1 broken off and 1 not written."
std::string Summary(const std::vector<PlannedCut>& cuts) {
    int counts[3] = {0, 0, 0};
    for (const PlannedCut& cut : cuts) {
        ++counts[static_cast<int>(cut.outcome)];
    }
    std::vector<std::string> others;
    if (counts[1] != 0) {
        others.push_back(std::to_string(counts[1]) + " broken off");
    }
    if (counts[2] != 0) {
        others.push_back(std::to_string(counts[2]) + " not written");
    }
    std::string text = std::to_string(counts[0]) + " of the " + std::to_string(cuts.size()) +
                       " files would be written whole";
    for (std::size_t i = 0; i < others.size(); ++i) {
        text += (i + 1 == others.size() ? " and " : ", ") + others[i];
    }
    return text + ".";
}

void PrintPlan(const ImageChoice& choice, const std::vector<PlannedCut>& cuts,
               const std::string& path, std::ostream& out) {
    for (const std::string& line : ChoiceLines(choice, path)) {
        out << line << '\n';
    }
    if (cuts.empty()) {
        return;
    }
    std::vector<std::vector<std::string>> rows = {
        {"FILE", "LENGTH", "FIRST SECTOR", "SECTORS", "D88CUT GETS"}};
    for (const PlannedCut& cut : cuts) {
        const d88cut::Disk1File& file = cut.file;
        rows.push_back(
            {file.name, std::to_string(file.length),
             "track " + std::to_string(file.first.track) + ", " +
                 d88cut::SectorId(file.first.c, file.first.h, file.first.r, file.first.n),
             std::to_string(cut.sectors), OutcomeText(cut)});
    }
    PrintColumns(rows, {false, true, false, true, false}, out);
    for (const PlannedCut& cut : cuts) {
        for (const d88::RunSector& sector : cut.errorSectors) {
            const d88::RecordInfo& id = sector.record;
            out << "note: " << cut.file.name << ": "
                << d88cut::SectorName({sector.track, id.c, id.h, id.r, id.n})
                << " was recorded with " << StatusText(id.status) << "; its bytes may be wrong\n";
        }
    }
    out << Summary(cuts) << '\n';
}

// ---- JSON

Json IndexOrNull(int index) {
    return index >= 0 ? Json(index) : Json(nullptr);
}

Json SectorJson(const d88::SectorAddress& sector) {
    return {{"track", sector.track},
            {"c", sector.c},
            {"h", sector.h},
            {"r", sector.r},
            {"n", sector.n}};
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::kWhole:
            return "whole";
        case Outcome::kBrokenOff:
            return "broken off";
        case Outcome::kNotWritten:
            break;
    }
    return "not written";
}

Json CutJson(const PlannedCut& cut) {
    const d88cut::Disk1File& file = cut.file;
    const d88::RunReport& run = cut.run;
    Json stop = nullptr;
    if (run.done < cut.runLength) {
        stop = SectorJson(run.stop);
        stop["reason"] = run.end == d88::RunReport::End::kMissing ? "missing" : "short";
        stop["track_absent"] = cut.stopTrackAbsent;
        Json sameR = Json::array();
        for (const d88::RecordInfo& record : cut.sameR) {
            sameR.push_back({{"c", record.c}, {"h", record.h}, {"r", record.r}, {"n", record.n}});
        }
        stop["same_r"] = sameR;
        stop["step_length"] = run.stepLength;
        stop["arrived"] = run.arrived;
    }
    Json errors = Json::array();
    for (const d88::RunSector& sector : cut.errorSectors) {
        const d88::RecordInfo& id = sector.record;
        Json error = SectorJson({sector.track, id.c, id.h, id.r, id.n});
        error["status"] = id.status;
        const char* name = d88::StatusName(id.status);
        error["status_name"] = name != nullptr ? Json(name) : Json(nullptr);
        errors.push_back(std::move(error));
    }
    return {{"name", file.name},
            {"length", file.length},
            {"first_sector", SectorJson(file.first)},
            {"skip", file.skip},
            {"sectors", cut.sectors},
            {"run_length", cut.runLength},
            {"run_bytes_read", run.done},
            {"result", OutcomeName(cut.outcome)},
            {"bytes_read", cut.bytesRead},
            {"stop", stop},
            {"error_sectors", errors}};
}

void PrintPlanJson(const ImageChoice& choice, const std::vector<PlannedCut>& cuts,
                   const std::string& path, std::ostream& out) {
    Json files = Json::array();
    int whole = 0;
    for (const PlannedCut& cut : cuts) {
        files.push_back(CutJson(cut));
        whole += cut.outcome == Outcome::kWhole ? 1 : 0;
    }
    const bool d88cutTakesIt = choice.d88cutDisk == 1 && choice.d88cutImage == choice.image;
    const Json document = {
        {"file", d88cut::DisplayPath(path)},
        {"d88cut_image", IndexOrNull(choice.d88cutImage)},
        {"d88cut_disk", choice.d88cutDisk != 0 ? Json(choice.d88cutDisk) : Json(nullptr)},
        {"image", IndexOrNull(choice.image)},
        {"image_asked", choice.asked},
        // Whether `d88cut FILE` (`d88cut FILE 1` for an image 0 asked for) cuts these files, or
        // the image must first be made a file of its own.
        {"cut_from_this_file", d88cutTakesIt || (choice.asked && choice.image == 0)},
        {"files", files},
        {"whole", whole}};
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

// The disk that d88cut takes image `index` for by its signature byte, 1 to 3, or 0. The sector
// is read into a zeroed buffer: one too short to reach the signature leaves a 0 there, which
// is no disk's signature, as in d88cut, whose buffer holds there only what matched nothing.
int DiskBySignature(d88::D88Image& reader, int index) {
    std::uint8_t sector[d88cut::kIdReadLength] = {};
    reader.SelectImage(index);
    reader.SetSectorRange(d88cut::kFirstSector, d88cut::kLastSector);
    reader.ReadSector(d88cut::kIdTrack, d88cut::kIdCylinder, d88cut::kIdHead, d88cut::kIdSector,
                      d88cut::kIdSizeCode, sector, d88cut::kIdReadLength);
    return d88cut::IdentifyDisk(sector[d88cut::kSignatureOffset], d88cut::kNoForcedDisk);
}

std::string OutcomeText(const PlannedCut& cut) {
    switch (cut.outcome) {
        case Outcome::kWhole:
            return "whole";
        case Outcome::kBrokenOff:
            return "broken off after " + std::to_string(cut.bytesRead) + " of " +
                   std::to_string(cut.file.length) + " bytes: " + StopSector(cut.run) + " " +
                   StopReason(cut);
        case Outcome::kNotWritten:
            break;
    }
    return "not written: its first sector " + StopReason(cut);
}

ImageChoice ChooseImage(d88::D88Image& reader, int askedImage) {
    ImageChoice choice;
    for (int index = 0; index < reader.ImageCount() && choice.d88cutImage < 0; ++index) {
        const int disk = DiskBySignature(reader, index);
        if (disk != 0) {
            choice.d88cutImage = index;
            choice.d88cutDisk = disk;
        }
    }
    if (askedImage >= 0) {
        choice.image = askedImage;
        choice.asked = true;
    } else if (choice.d88cutDisk == 1) {
        choice.image = choice.d88cutImage;
    } else if (choice.d88cutImage >= 0) {
        for (int index = choice.d88cutImage + 1; index < reader.ImageCount(); ++index) {
            if (DiskBySignature(reader, index) == 1) {
                choice.image = index;
                break;
            }
        }
    }
    return choice;
}

std::vector<PlannedCut> PlanCuts(d88::D88Image& reader, int image) {
    reader.SelectImage(image);
    reader.SetSectorRange(d88cut::kFirstSector, d88cut::kLastSector);
    const auto& files = d88cut::Disk1Files();
    const auto buffer = std::make_unique<d88cut::WorkBuffer>();
    std::vector<PlannedCut> cuts;
    cuts.reserve(files.size());
    for (const d88cut::Disk1File& file : files) {
        cuts.push_back(PlanCut(reader, file, *buffer));
    }
    return cuts;
}

std::vector<d88::SectorAddress> RunPlaces(const d88cut::Disk1File& file) {
    std::vector<d88::SectorAddress> places;
    const std::int64_t step = d88::SectorBytes(file.first.n);
    d88::SectorAddress place = file.first;
    for (std::int64_t done = 0; step > 0 && done < file.skip + file.length; done += step) {
        places.push_back(place);
        place = place.Next(d88cut::kFirstSector, d88cut::kLastSector);
    }
    return places;
}

int RunCuts(d88::D88Image& reader, const std::string& path, int askedImage, bool json,
            std::ostream& out) {
    const ImageChoice choice = ChooseImage(reader, askedImage);
    std::vector<PlannedCut> cuts;
    if (choice.image >= 0) {
        cuts = PlanCuts(reader, choice.image);
    }
    if (json) {
        PrintPlanJson(choice, cuts, path, out);
    } else {
        PrintPlan(choice, cuts, path, out);
    }
    return kDescribed;
}

}  // namespace d88info
