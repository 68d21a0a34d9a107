#include "tool/d88cut/explorer.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "d88/native_path.h"
#include "tool/common/display.h"
#include "tool/common/platform.h"
#include "tool/common/translate.h"
#include "tool/d88cut/d88cut.h"
#include "tool/diskset/disk1_files.h"

namespace d88cut {
namespace {

// Why a disk 1 was not cut into its folder.
enum class FolderProblem {
    kNone,
    kSomethingElseStands,  // a file (or anything but a folder) has the folder's name
    kCannotMake,           // the system would not make it
    kTakenByEarlier,       // an earlier file of the same run is cut there
};

// One dropped file and what came of it.
struct Dropped {
    std::string path;    // full path
    std::string folder;  // full path of the folder its files go to
    RunResult result;
    FolderProblem problem = FolderProblem::kNone;
    std::string reason;   // kCannotMake: the system's reason
    std::string earlier;  // kTakenByEarlier: the file cut there before
};

std::string FullPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(d88::NativePath(path), error);
    return error ? path : full.u8string();
}

// The part of `path` after its last folder separator.
std::string NameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(common::platform::kFolderSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The folder beside `path` named after the file without its extension. Windows drops the
// spaces and dots that end a name, so they are dropped here too, for the name to be the one
// that the folder gets; a name that is nothing else keeps them (and then names no folder that
// can be made).
std::string FolderFor(const std::string& path) {
    const std::string name = NameOf(path);
    std::string stem = name;
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
    }
    const std::size_t last = stem.find_last_not_of(". ");
    if (last != std::string::npos) {
        stem.erase(last + 1);
    }
    return path.substr(0, path.size() - name.size()) + stem;
}

// Makes `dropped`'s folder the current one, ready for its files; false, with the problem noted,
// when it cannot be.
bool EnterFolder(Dropped& dropped, const std::vector<Dropped>& before) {
    // The same folder, whatever the case of its letters (on Windows) or the way to it.
    const auto earlier = std::find_if(before.begin(), before.end(), [&](const Dropped& other) {
        std::error_code error;
        return !other.result.files.empty() &&
               std::filesystem::equivalent(d88::NativePath(other.folder),
                                           d88::NativePath(dropped.folder), error);
    });
    if (earlier != before.end()) {
        dropped.problem = FolderProblem::kTakenByEarlier;
        dropped.earlier = earlier->path;
        return false;
    }
    bool blocked = false;
    if (!common::platform::MakeFolder(dropped.folder, blocked, dropped.reason)) {
        dropped.problem =
            blocked ? FolderProblem::kSomethingElseStands : FolderProblem::kCannotMake;
        return false;
    }
    std::error_code error;
    std::filesystem::current_path(d88::NativePath(dropped.folder), error);
    if (error) {
        dropped.problem = FolderProblem::kCannotMake;
        dropped.reason = error.message();
        return false;
    }
    return true;
}

std::string Shown(const std::string& text) {
    return common::DisplayPath(text);
}

// Why a file of disk 1 did not come out whole.
std::string WhyNotWhole(const FileResult& file) {
    const std::string name = Shown(file.name);
    switch (file.outcome) {
        case FileOutcome::kBrokenOff:
            return common::Tr("{name}: written, with zeros for the bytes that could not be read",
                              {{"name", name}});
        case FileOutcome::kMissing:
            return common::Tr("{name}: not written: its first sector is missing or short",
                              {{"name", name}});
        case FileOutcome::kIsTheInput:
            return common::Tr("{name}: not written: that name is the dropped file's",
                              {{"name", name}});
        case FileOutcome::kNotWritten:
            return common::Tr("{name}: could not be written into the folder (why is said above)",
                              {{"name", name}});
        case FileOutcome::kUnreadable:
        case FileOutcome::kWhole:
            break;
    }
    return common::Tr("{name}: not written: the dropped file could not be read", {{"name", name}});
}

// What came of the cut of a disk 1 into its folder.
void SayOfCut(const Dropped& dropped, std::ostream& text) {
    const std::vector<FileResult>& files = dropped.result.files;
    const auto whole = std::count_if(files.begin(), files.end(), [](const FileResult& file) {
        return file.outcome == FileOutcome::kWhole;
    });
    text << "  " << common::TrPlural("{n} file written whole", "{n} files written whole", whole)
         << '\n';
    // Files that a read error kept from being cut at all count as not written.
    std::vector<FileResult> notWhole;
    for (const FileResult& file : files) {
        if (file.outcome != FileOutcome::kWhole) {
            notWhole.push_back(file);
        }
    }
    const std::vector<diskset::Disk1File>& all = diskset::Disk1Files();
    for (std::size_t i = files.size(); i < all.size(); ++i) {
        notWhole.push_back({all[i].name, FileOutcome::kUnreadable});
    }
    if (!notWhole.empty()) {
        text << "  "
             << common::TrPlural(
                    "{n} file not whole or not written:", "{n} files not whole or not written:",
                    static_cast<std::int64_t>(notWhole.size()))
             << '\n';
        for (const FileResult& file : notWhole) {
            text << "    " << WhyNotWhole(file) << '\n';
        }
    }
    text << "  " << common::Tr("Folder: {folder}", {{"folder", Shown(dropped.folder)}}) << '\n';
}

// Why a disk 1 was not cut into its folder.
std::string WhyNoFolder(const Dropped& dropped) {
    const std::string folder = Shown(dropped.folder);
    switch (dropped.problem) {
        case FolderProblem::kSomethingElseStands:
            return common::Tr(
                "Nothing was cut: a file named {name} stands where its folder would be made "
                "({folder}). Rename or move that file, then drop the image again.",
                {{"name", Shown(NameOf(dropped.folder))}, {"folder", folder}});
        case FolderProblem::kTakenByEarlier:
            return common::Tr(
                "Nothing was cut: its folder {folder} holds the files of {other}, dropped with "
                "it. Drop it again on its own, once those files are moved.",
                {{"folder", folder}, {"other", Shown(NameOf(dropped.earlier))}});
        case FolderProblem::kCannotMake:
        case FolderProblem::kNone:
            break;
    }
    return common::Tr(
        "Nothing was cut: the folder {folder} cannot be made: {reason}. Copy the image to a "
        "folder where you can make files, and drop it from there.",
        {{"folder", folder}, {"reason", dropped.reason}});
}

// What one dropped file held, and what came of it.
void Summarise(const Dropped& dropped, std::ostream& text) {
    using Stop = RunResult::Stop;
    const std::string file = Shown(NameOf(dropped.path));
    const RunResult& result = dropped.result;
    switch (result.stop) {
        case Stop::kUsage:
        case Stop::kCannotOpen:
            text << common::Tr("{file}: cannot be opened; nothing was cut", {{"file", file}})
                 << '\n';
            return;
        case Stop::kNoDisk:
            text << common::Tr("{file}: no disk of the set was recognised; nothing was cut",
                               {{"file", file}})
                 << '\n';
            return;
        case Stop::kUnreadable:
            if (result.disk != 1 || result.files.empty()) {
                text << common::Tr("{file}: cannot be read; nothing was cut", {{"file", file}})
                     << '\n';
                return;
            }
            break;
        case Stop::kNoOutputFolder:
            text << common::Tr("{file}: disk 1", {{"file", file}}) << '\n'
                 << "  " << WhyNoFolder(dropped) << '\n';
            return;
        case Stop::kNone:
            break;
    }
    if (result.disk != 1) {
        text << common::Tr("{file}: disk {disk}: it holds no files to cut; disk 1 holds them",
                           {{"file", file}, {"disk", result.disk}})
             << '\n';
        return;
    }
    text << common::Tr("{file}: disk 1", {{"file", file}}) << '\n';
    SayOfCut(dropped, text);
}

// Makes sure that what the recorded lines wrote so far stands above what comes next.
void FlushRecorded(ExplorerConsole& console) {
    console.out.flush();
    console.err.flush();
}

int ExplainUse(int argc, const char* const* argv, ExplorerConsole& console) {
    // The usage line, as d88cut always gives it.
    const int status = RunD88Cut(argc, argv, console.out, console.err);
    FlushRecorded(console);
    console.text << '\n'
                 << common::Tr(
                        "To cut the files of a disk image, drop its D88 file onto d88cut.exe: "
                        "they go into a folder beside the file, named after it. Or open "
                        "d88cut.html in a web browser, which cuts them without this program.")
                 << "\n\n";
    return status;
}

// Cuts each of the files that argv[1] onwards name, in turn, each into its folder.
std::vector<Dropped> CutEach(int argc, const char* const* argv, ExplorerConsole& console) {
    // Each run makes the file's folder the current one, for its files: the full paths are taken
    // first, and the working folder is the current one again after each run, so that the
    // window does not hold the folder (which Windows would then let no one remove or rename)
    // while it waits.
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        paths.push_back(FullPath(argv[i]));
    }
    std::vector<Dropped> dropped;
    for (const std::string& path : paths) {
        Dropped file;
        file.path = path;
        file.folder = FolderFor(file.path);
        console.text << common::Tr("Reading {file}", {{"file", Shown(file.path)}}) << '\n';
        console.text.flush();
        const char* const fileArgv[] = {argv[0], file.path.c_str(), nullptr};
        file.result = RunD88CutFor(2, fileArgv, console.out, console.err,
                                   [&] { return EnterFolder(file, dropped); });
        FlushRecorded(console);
        if (!working.empty()) {
            std::filesystem::current_path(working, error);
        }
        dropped.push_back(std::move(file));
    }
    return dropped;
}

}  // namespace

int RunFromExplorer(int argc, const char* const* argv, ExplorerConsole& console) {
    int status = 0;
    if (argc < 2) {
        status = ExplainUse(argc, argv, console);
    } else {
        const std::vector<Dropped> dropped = CutEach(argc, argv, console);
        console.text << '\n';
        for (const Dropped& file : dropped) {
            Summarise(file, console.text);
            status = std::max(status, file.result.status);
        }
        console.text << '\n';
    }
    console.text << common::Tr("Press any key to close.") << '\n';
    console.text.flush();
    console.waitForKey();
    return status;
}

}  // namespace d88cut
