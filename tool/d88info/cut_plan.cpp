#include "tool/d88info/cut_plan.h"

#include <cstdint>

#include "d88/record_fields.h"
#include "tool/common/display.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88info/exit_status.h"
#include "tool/d88info/json_stream.h"
#include "tool/d88info/write_output.h"
#include "tool/diskset/identification.h"

namespace d88info {
namespace {

using Outcome = PlannedCut::Outcome;

// The outcomes of a cut, in the order of PlannedCut::Outcome, as the JSON document names them.
constexpr const char* kOutcomeNames[] = {"whole", "broken off", "not written"};

// The notes after the table wrap within this many columns.
constexpr std::size_t kProseWidth = 80;

// How many of the records that share a missing sector's R are named.
constexpr std::size_t kSameRNamed = 3;

// The records of the stop track that a search for the sector `run` stopped at passes over, whose
// R is that sector's but whose ID is another (see PlannedCut::sameR).
std::vector<d88::RecordInfo> RecordsOfR(d88::D88Image& reader, const d88::RunReport& run) {
    std::vector<d88::RecordInfo> found;
    const d88::SectorAddress& stop = run.stop;
    const d88::TrackWalk walk = reader.Walk(stop.track);
    for (std::size_t i = 0; i < walk.searchEnd && found.size() < kSameRNamed; ++i) {
        const d88::RecordInfo& record = walk.records[i].info;
        const bool sameId = record.c == stop.c && record.h == stop.h && record.n == stop.n;
        if (record.r == stop.r && !sameId) {
            found.push_back(record);
        }
    }
    return found;
}

// Reads the cut exactly as d88cut does, with its own call.
PlannedCut PlanCut(d88::D88Image& reader, const diskset::Disk1File& file,
                   diskset::WorkBuffer& buffer) {
    PlannedCut cut;
    cut.file = file;
    cut.sectors = static_cast<int>(diskset::RunPlaces(file).size());
    diskset::ReadCut(reader, file, buffer, cut.run);
    cut.outcome = diskset::OutcomeOf(file, cut.run);
    if (cut.outcome != Outcome::kWhole) {
        cut.stopTrackAbsent = !reader.HasTrack(cut.run.stop.track);
        if (cut.run.end == d88::RunReport::End::kMissing && !cut.stopTrackAbsent) {
            cut.sameR = RecordsOfR(reader, cut.run);
        }
    }
    if (cut.outcome == Outcome::kNotWritten) {
        return cut;
    }
    cut.bytesRead = diskset::FileBytesRead(file, cut.run);
    cut.errorSectors = diskset::RecordedErrorSectors(cut.run);
    return cut;
}

// ---- The listing

// The lines before the table: which image d88cut takes, or why the cuts come from another, and
// then how to cut it, a command on a line of its own.
std::vector<std::string> ChoiceLines(const ImageChoice& choice, const std::string& path) {
    const std::string shown = common::DisplayPath(path);
    // Standard input stays standard input: the commands are to be given the same input again.
    const bool standardInput = path == kStandardInputName;
    const std::string word = standardInput ? path : common::CommandWord(path);
    const std::string extract = "  " + diskset::CutImageCommand(choice.image, word);
    const std::string filesItCuts = common::Tr("The files it cuts:");
    if (choice.D88cutTakesIt()) {
        return {
            common::Tr("{file}: d88cut takes image {image} as disk 1 and cuts these files "
                       "from it:",
                       {{"file", shown}, {"image", choice.image}})};
    }
    if (choice.asked && choice.image == 0) {
        return {common::Tr("{file}: image 0 taken as disk 1, as d88cut takes it with the disk "
                           "number 1:",
                           {{"file", shown}}),
                "  d88cut " + (standardInput ? std::string("/dev/stdin") : word) + " 1",
                filesItCuts};
    }
    if (choice.asked) {
        return {common::Tr("{file}: image {image} taken as disk 1, as d88cut takes it from a "
                           "file of its own:",
                           {{"file", shown}, {"image", choice.image}}),
                extract + " 1", filesItCuts};
    }
    if (choice.d88cut.image < 0) {
        return {
            common::Tr("{file}: d88cut recognises no image and cuts nothing.", {{"file", shown}})};
    }
    const common::TextArg file("file", shown);
    const common::TextArg stop("stop", choice.d88cut.image);
    const common::TextArg disk("disk", choice.d88cut.disk);
    if (choice.image < 0) {
        return {
            common::Tr("{file}: d88cut stops at image {stop}, which it takes for disk "
                       "{disk}, and cuts nothing; no image after it holds disk 1.",
                       {file, stop, disk})};
    }
    return {common::Tr("{file}: d88cut stops at image {stop}, which it takes for disk {disk}, "
                       "and cuts nothing.",
                       {file, stop, disk}),
            common::Tr("Image {image} holds disk 1. To cut it, make it a file of its own and "
                       "cut that:",
                       {{"image", choice.image}}),
            extract, filesItCuts};
}

// "11 of the 13 files would be written whole, 1 broken off and 1 not written."
std::string Summary(const std::vector<PlannedCut>& cuts) {
    int counts[3] = {0, 0, 0};
    for (const PlannedCut& cut : cuts) {
        ++counts[static_cast<int>(cut.outcome)];
    }
    std::vector<std::string> phrases = {
        common::TrPlural("{whole} of the {n} file would be written whole",
                         "{whole} of the {n} files would be written whole",
                         static_cast<std::int64_t>(cuts.size()), {{"whole", counts[0]}})};
    if (counts[1] != 0) {
        phrases.push_back(common::Tr("{count} broken off", {{"count", counts[1]}}));
    }
    if (counts[2] != 0) {
        phrases.push_back(common::Tr("{count} not written", {{"count", counts[2]}}));
    }
    return common::Tr("{summary}.", {{"summary", common::ListText(phrases)}});
}

void PrintPlan(const ImageChoice& choice, const std::vector<PlannedCut>& cuts,
               const std::string& path, std::ostream& out) {
    for (const std::string& line : ChoiceLines(choice, path)) {
        out << line << '\n';
    }
    if (cuts.empty()) {
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const PlannedCut& cut : cuts) {
        const diskset::Disk1File& file = cut.file;
        rows.push_back({file.name, std::to_string(file.length), common::SectorName(file.first),
                        std::to_string(file.skip), std::to_string(cut.sectors), OutcomeText(cut)});
    }
    // SKIP: the bytes of the first sector before the file's first byte.
    common::Table({{common::Tr("FILE"), false},
                   {common::Tr("LENGTH"), true},
                   {common::Tr("FIRST SECTOR"), false},
                   {common::Tr("SKIP"), true},
                   {common::Tr("SECTORS"), true},
                   {common::Tr("D88CUT GETS"), false}})
        .Print(rows, out);
    for (const PlannedCut& cut : cuts) {
        for (const d88::RunSector& sector : cut.errorSectors) {
            const std::string note = common::Tr(
                "note: {where}: {note}",
                {{"where", cut.file.name}, {"note", diskset::RecordedErrorWarning(sector)}});
            for (const std::string& line : common::WrapText(note, kProseWidth, "  ")) {
                out << line << '\n';
            }
        }
    }
    out << Summary(cuts) << '\n';
}

// ---- JSON

Json SectorJson(const d88::SectorAddress& sector) {
    return {{"track", sector.track},
            {"c", sector.c},
            {"h", sector.h},
            {"r", sector.r},
            {"n", sector.n}};
}

Json CutJson(const PlannedCut& cut) {
    const diskset::Disk1File& file = cut.file;
    const d88::RunReport& run = cut.run;
    Json stop = nullptr;
    if (cut.outcome != Outcome::kWhole) {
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
        error["status_name"] = OrNull(d88::StatusName(id.status));
        errors.push_back(std::move(error));
    }
    return {{"name", file.name},
            {"length", file.length},
            {"first_sector", SectorJson(file.first)},
            {"skip", file.skip},
            {"sectors", cut.sectors},
            {"run_length", file.skip + file.length},
            {"run_bytes_read", run.done},
            {"result", kOutcomeNames[static_cast<int>(cut.outcome)]},
            {"bytes_read", cut.bytesRead},
            {"stop", stop},
            {"error_sectors", errors}};
}

void PrintPlanJson(const ImageChoice& choice, const std::vector<PlannedCut>& cuts,
                   const std::string& path, std::ostream& out) {
    JsonStream json(out);
    json.OpenObject();
    json.Member("file", common::DisplayPath(path));
    json.Member("d88cut_image", OrNull(choice.d88cut.image >= 0, choice.d88cut.image));
    json.Member("d88cut_disk", OrNull(choice.d88cut.disk != 0, choice.d88cut.disk));
    json.Member("image", OrNull(choice.image >= 0, choice.image));
    json.Member("image_asked", choice.asked);
    // Whether `d88cut FILE` (`d88cut FILE 1` for an image 0 asked for) cuts these files, or the
    // image must first be made a file of its own.
    json.Member("cut_from_this_file",
                choice.D88cutTakesIt() || (choice.asked && choice.image == 0));
    json.OpenArray("files");
    int whole = 0;
    for (const PlannedCut& cut : cuts) {
        json.Item(CutJson(cut));
        whole += cut.outcome == Outcome::kWhole ? 1 : 0;
    }
    json.Close();
    json.Member("whole", whole);
    json.Close();
}

}  // namespace

std::string OutcomeText(const PlannedCut& cut) {
    if (cut.outcome == Outcome::kWhole) {
        return common::Tr("whole");
    }
    std::string says = diskset::CutShortfall(cut.file, cut.run);
    if (cut.run.end != d88::RunReport::End::kMissing) {
        return says;
    }
    if (cut.stopTrackAbsent) {
        return common::Tr("{says} (the track is absent)", {{"says", says}});
    }
    if (cut.sameR.empty()) {
        return says;
    }
    std::vector<std::string> ids;
    for (const d88::RecordInfo& record : cut.sameR) {
        ids.push_back(common::SectorId(record));
    }
    return common::Tr("{says} (the track holds R {r} only as {ids})",
                      {{"says", says}, {"r", cut.run.stop.r}, {"ids", common::ListText(ids)}});
}

ImageChoice ChooseImage(const FileReport& report, int askedImage) {
    ImageChoice choice;
    choice.d88cut = report.d88cut;
    if (askedImage >= 0) {
        choice.image = askedImage;
        choice.asked = true;
    } else {
        choice.image = choice.d88cut.disk == 1 ? choice.d88cut.image : choice.d88cut.laterDisk1;
    }
    return choice;
}

std::vector<PlannedCut> PlanCuts(d88::D88Image& reader, int image) {
    reader.SelectImage(image);
    const auto buffer = diskset::MakeZeroedWorkBuffer();
    std::vector<PlannedCut> cuts;
    for (const diskset::Disk1File& file : diskset::Disk1Files()) {
        cuts.push_back(PlanCut(reader, file, *buffer));
    }
    return cuts;
}

int RunCuts(d88::D88Image& reader, const FileReport& report, int askedImage, bool json,
            std::ostream& out) {
    const ImageChoice choice = ChooseImage(report, askedImage);
    std::vector<PlannedCut> cuts;
    if (choice.image >= 0) {
        cuts = PlanCuts(reader, choice.image);
        if (reader.Error()) {
            return kCannotRead;
        }
    }
    if (json) {
        PrintPlanJson(choice, cuts, report.path, out);
    } else {
        PrintPlan(choice, cuts, report.path, out);
    }
    return kDescribed;
}

}  // namespace d88info
