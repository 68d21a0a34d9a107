#include "tool/d88cut/extraction.h"

#include <string>
#include <vector>

#include "tool/common/output_file.h"
#include "tool/common/same_file.h"
#include "tool/common/text.h"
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
    err << kErrorPrefix << name << ": warning: ";
    if (faulty.size() == 1) {
        err << diskset::RecordedErrorWarning(faulty[0]) << '\n';
        return;
    }
    err << faulty.size()
        << " sectors were recorded with an error status, so their bytes may be wrong: ";
    for (std::size_t i = 0; i < faulty.size(); ++i) {
        err << (i > 0 ? "; " : "") << common::SectorName(faulty[i].track, faulty[i].record)
            << " with " << common::StatusText(faulty[i].record.status);
    }
    err << '\n';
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
    context.out << kCuttingPrefix << name << '\n';
    const bool whole = outcome == diskset::CutOutcome::kWhole;
    if (!whole) {
        context.err << kErrorPrefix << name << ": " << diskset::CutShortfall(file, report) << '\n';
    }
    WarnOfRecordedErrors(context.err, name, report);
    const std::uint8_t* const bytes = context.buffer.data() + file.skip;
    if (common::IsSameFile(name, context.inputPath)) {
        context.err << kErrorPrefix << name << ": not written: that name is the input file\n";
        return FileOutcome::kIsTheInput;
    }
    const common::OutputResult written = common::WriteOutput(
        name, bytes, static_cast<std::size_t>(file.length), common::OutputKinds::kFiles);
    if (!written.Written()) {
        const bool refused = written.outcome == common::OutputResult::Outcome::kRefused;
        context.err << kErrorPrefix << name << (refused ? ": not written: " : ": cannot write: ")
                    << written.reason << '\n';
        return FileOutcome::kNotWritten;
    }
    return whole ? FileOutcome::kWhole : FileOutcome::kBrokenOff;
}

}  // namespace

std::vector<FileResult> ExtractDisk1(CutContext& context) {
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
