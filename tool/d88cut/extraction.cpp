#include "tool/d88cut/extraction.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tool/common/console.h"
#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/common/same_file.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88cut/messages.h"
#include "tool/diskset/disk1_files.h"

namespace d88cut {
namespace {

// One line for the sectors of the run that the dump recorded as read with an error, if any.
void WarnOfRecordedErrors(std::ostream& err, const std::string& name,
                          const d88::RunReport& report) {
    const std::vector<d88::RunSector> faulty = diskset::RecordedErrorSectors(report);
    if (faulty.empty()) {
        return;
    }
    std::string warning;
    if (faulty.size() == 1) {
        warning = diskset::RecordedErrorWarning(faulty[0]);
    } else {
        std::string sectors;
        for (const d88::RunSector& sector : faulty) {
            sectors += (sectors.empty() ? "" : "; ") +
                       common::Tr("{sector} with {status}",
                                  {{"sector", common::SectorName(sector.track, sector.record)},
                                   {"status", common::StatusText(sector.record.status)}});
        }
        warning = common::TrPlural(
            "{n} sector was recorded with an error status, so its bytes may be wrong: {sectors}",
            "{n} sectors were recorded with an error status, so their bytes may be wrong: "
            "{sectors}",
            static_cast<std::int64_t>(faulty.size()), {{"sectors", sectors}});
    }
    err << kErrorPrefix << name << ": " << common::Tr("warning: {warning}", {{"warning", warning}})
        << '\n';
}

// The folder the files are cut into, as the lines about it name it: in full, escaped as every
// name is.
std::string OutputFolderText() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return common::DisplayPath(error ? std::string(".") : folder.u8string());
}

// Why the file `name` was not written, on the error stream. Where no file can be made in the
// folder at all, the first file says so for the rest, which then say nothing more.
void SayNotWritten(CutContext& context, const std::string& name,
                   const common::OutputResult& written) {
    std::string says;
    if (written.outcome == common::OutputResult::Outcome::kRefused) {
        says = common::Tr("not written: {reason}", {{"reason", written.reason}});
    } else if (!written.folderDenies) {
        says = common::Tr("cannot write: {reason}", {{"reason", written.reason}});
    } else if (!context.folderDenySaid) {
        context.folderDenySaid = true;
        says = common::Tr(
            "cannot write: {reason}; no file can be made in the folder {folder}, so none of the "
            "files after it are written either",
            {{"reason", written.reason}, {"folder", OutputFolderText()}});
    } else {
        return;
    }
    context.err << kErrorPrefix << name << ": " << says << '\n';
}

// Cuts one file.
FileOutcome CutFile(CutContext& context, const diskset::Disk1File& file) {
    const std::string& name = file.name;
    d88::RunReport report;
    diskset::ReadCut(context.reader, file, context.buffer, report);
    if (context.reader.Error()) {
        return FileOutcome::kUnreadable;
    }
    const diskset::CutOutcome outcome = diskset::OutcomeOf(file, report);
    if (outcome == diskset::CutOutcome::kNotWritten) {
        context.err << kErrorPrefix << name << ": " << diskset::CutShortfall(file, report) << '\n';
        return FileOutcome::kMissing;
    }
    common::console::WriteBytes(context.out, kCuttingPrefix + name + '\n');
    const bool whole = outcome == diskset::CutOutcome::kWhole;
    if (!whole) {
        context.err << kErrorPrefix << name << ": " << diskset::CutShortfall(file, report) << '\n';
    }
    WarnOfRecordedErrors(context.err, name, report);
    const std::uint8_t* const bytes = context.buffer.data() + file.skip;
    if (common::IsSameFile(name, context.inputPath)) {
        context.err << kErrorPrefix << name << ": "
                    << common::Tr("not written: that name is the input file") << '\n';
        return FileOutcome::kIsTheInput;
    }
    const common::OutputResult written = common::WriteOutput(
        name, bytes, static_cast<std::size_t>(file.length), common::OutputKinds::kFiles);
    if (!written.Written()) {
        SayNotWritten(context, name, written);
        return FileOutcome::kNotWritten;
    }
    return whole ? FileOutcome::kWhole : FileOutcome::kBrokenOff;
}

}  // namespace

std::vector<FileResult> ExtractDisk1(CutContext& context) {
    // Held until the last file is written: a run that comes while this one writes waits.
    const common::OutputFolderHold hold("", [&context] {
        context.err << kErrorPrefix
                    << common::Tr(
                           "another run is writing its files into the folder {folder}; "
                           "this one waits until that one is done",
                           {{"folder", OutputFolderText()}})
                    << '\n';
        context.err.flush();
    });
    std::vector<FileResult> results;
    for (const diskset::Disk1File& file : diskset::Disk1Files()) {
        results.push_back({file.name, CutFile(context, file)});
        if (context.reader.Error()) {
            break;  // the input can no longer be trusted; the caller reports it
        }
    }
    return results;
}

}  // namespace d88cut
