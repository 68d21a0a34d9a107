// The page's one way into the C++ code: it runs d88cut and d88info in process, with command lines
// as the shell would give them, on files in Emscripten's in-memory file system (MEMFS), and hands
// the page what they wrote.
//
// Everything the page shows or offers for download comes through here from the programs' own
// entry points, so it is what the native programs give for the same file. D88WebDescribe does,
// in one call for a file put in /input:
//   the listing   d88info --json FILE and d88info FILE, its text
//   the plan      d88info --cuts --json FILE and d88info --cuts FILE
//   the cuts      d88cut /input/FILE in the empty folder /cut
//   a later disk 1, where d88cut stops at disk 2 or 3 and the plan names a later image that
//                 holds disk 1: d88info --extract=IMAGE /out/DISK1.d88 FILE, then
//                 d88cut /out/DISK1.d88 in the empty folder /later
//   the map       d88info --map=/out/map.svg FILE [IMAGE], of the image that is cut
// and gives back one JSON document of it all. The files stay in MEMFS for the page to read: the
// cuts in their folders, d88cut's messages (Shift_JIS bytes, which JSON cannot hold) in /out.
// D88WebRun runs any one command line, for what the user asks for later (an image as a file of
// its own, the map of another image). The texts of the page come from the programs' catalogue
// through D88WebText and D88WebTextPlural. The functions are exported by the link
// (-sEXPORTED_FUNCTIONS in CMakeLists.txt), which keeps them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "d88/d88_format.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88cut/d88cut.h"
#include "tool/d88info/d88info.h"
#include "tool/diskset/disk1_files.h"
#include "tool/diskset/identification.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kInputDir = "/input";
constexpr const char* kCutDir = "/cut";
constexpr const char* kLaterDir = "/later";
constexpr const char* kOutDir = "/out";

// What the last run wrote: [0] its standard output, [1] its standard error.
std::string lastOutput[2];

// A text kept for the page until the next call that gives one.
std::string lastText;

int Run(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    const auto argc = static_cast<int>(arguments.size());
    const std::string program = arguments.empty() ? std::string() : arguments[0];
    int status = 2;
    if (program == "d88cut") {
        status = d88cut::RunD88Cut(argc, argv.data(), out, err);
    } else if (program == "d88info") {
        status = d88info::RunD88Info(argc, argv.data(), out, err);
    } else {
        err << "no program " << program << '\n';
    }
    lastOutput[0] = out.str();
    lastOutput[1] = err.str();
    return status;
}

// Runs `arguments` in the folder `cwd`.
int RunIn(const char* cwd, const std::vector<std::string>& arguments) {
    std::error_code ignored;
    fs::current_path(cwd, ignored);
    return Run(arguments);
}

// Makes `folder` an empty folder.
void EmptyFolder(const char* folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The programs' JSON read back; null when the run failed or wrote none.
Json ParsedOutput(int status) {
    if (status != 0) {
        return nullptr;
    }
    Json parsed = Json::parse(lastOutput[0], nullptr, false);
    return parsed.is_discarded() ? Json(nullptr) : parsed;
}

// d88info's standard output and error as one text (both UTF-8), as a terminal shows them.
std::string BothOutputs() {
    return lastOutput[0] + lastOutput[1];
}

// The names of the files that d88cut wrote into `folder`: the thirteen in their order, then any
// other by name.
std::vector<std::string> FilesIn(const char* folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    const auto& table = diskset::Disk1Files();
    const auto rank = [&table](const std::string& name) {
        const auto at = std::find_if(table.begin(), table.end(),
                                     [&name](const auto& file) { return name == file.name; });
        return at - table.begin();
    };
    std::sort(names.begin(), names.end(), [&rank](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    return names;
}

// d88cut on `input` in the empty folder `folder`, as `command` shows it: its exit status, its
// messages (kept as files of `stem`.stdout and `stem`.stderr in /out), and the files it wrote.
Json CutInto(const char* folder, const std::string& input, const std::string& command,
             const std::string& stem) {
    EmptyFolder(folder);
    const int status = RunIn(folder, {"d88cut", input});
    const std::string out = std::string(kOutDir) + "/" + stem;
    WriteBytes(out + ".stdout", lastOutput[0]);
    WriteBytes(out + ".stderr", lastOutput[1]);
    return {{"command", command},        {"status", status}, {"stdout", out + ".stdout"},
            {"stderr", out + ".stderr"}, {"folder", folder}, {"files", FilesIn(folder)}};
}

d88::SectorAddress AddressOf(const Json& sector) {
    return {sector.value("track", 0), sector.value("c", 0), sector.value("h", 0),
            sector.value("r", 0), sector.value("n", 0)};
}

// The plan's sectors with the texts that the programs give them, and the size of a stop sector
// as its size code gives it, so that the page need not work them out.
void AddSectorTexts(Json& plan) {
    for (Json& file : plan["files"]) {
        file["first_sector"]["text"] = common::SectorName(AddressOf(file["first_sector"]));
        Json& stop = file["stop"];
        if (stop.is_object()) {
            stop["text"] = common::SectorName(AddressOf(stop));
            stop["size"] = d88::SectorBytes(stop.value("n", 0));
        }
        for (Json& sector : file["error_sectors"]) {
            sector["text"] = common::SectorName(AddressOf(sector));
            sector["status_text"] =
                common::StatusText(static_cast<std::uint8_t>(sector.value("status", 0)));
        }
    }
}

// Where d88cut stops at disk 2 or 3 and the plan names a later image that holds disk 1: that
// image made a file of its own and cut, as the plan's command says. Null otherwise.
Json CutLaterDisk1(const std::string& name, const Json& plan) {
    if (!plan.is_object() || !plan["image"].is_number() || plan.value("cut_from_this_file", true)) {
        return nullptr;
    }
    const int image = plan["image"].get<int>();
    const std::string extracted = std::string(kOutDir) + "/DISK1.d88";
    const int extractStatus =
        RunIn(kInputDir, {"d88info", "--extract=" + std::to_string(image), extracted, "--", name});
    Json later = {{"image", image},
                  {"command", diskset::CutImageCommand(image, common::CommandWord(name))},
                  {"extract_status", extractStatus},
                  {"extract_messages", BothOutputs()}};
    if (extractStatus == 0) {
        later["cut"] = CutInto(kLaterDir, extracted, "d88cut DISK1.d88", "later");
    }
    std::error_code ignored;
    fs::remove(extracted, ignored);
    return later;
}

// The map of `image` (of the image d88cut takes when null), as /out/map.svg.
Json DrawMap(const std::string& name, const Json& image) {
    const std::string svg = std::string(kOutDir) + "/map.svg";
    std::vector<std::string> command = {"d88info", "--map=" + svg, "--", name};
    if (image.is_number()) {
        command.push_back(std::to_string(image.get<int>()));
    }
    const int status = RunIn(kInputDir, command);
    return {{"image", image},
            {"status", status},
            {"svg", status == 0 ? Json(svg) : Json(nullptr)},
            {"messages", BothOutputs()}};
}

Json Describe(const std::string& name) {
    // The page shows the JSON's notes and reasons to people, in the page's language.
    d88info::SetJsonTexts(d88info::JsonTexts::kLanguageInUse);
    std::error_code ignored;
    fs::create_directories(kOutDir, ignored);
    Json result;
    int status = RunIn(kInputDir, {"d88info", "--json", "--", name});
    const Json listing = ParsedOutput(status);
    result["listing"] = listing;
    RunIn(kInputDir, {"d88info", "--", name});
    result["listing_text"] = BothOutputs();
    status = RunIn(kInputDir, {"d88info", "--cuts", "--json", "--", name});
    Json plan = ParsedOutput(status);
    if (plan.is_object()) {
        AddSectorTexts(plan);
    }
    RunIn(kInputDir, {"d88info", "--cuts", "--", name});
    result["plan_text"] = BothOutputs();
    result["cut"] = CutInto(kCutDir, std::string(kInputDir) + "/" + name,
                            "d88cut " + common::CommandWord(name), "cut");
    result["later"] = CutLaterDisk1(name, plan);
    const bool looksLikeD88 = listing.is_object() && listing.value("looks_like_d88", false);
    result["map"] =
        looksLikeD88
            ? DrawMap(name, result["later"].is_object() ? result["later"]["image"] : Json(nullptr))
            : Json(nullptr);
    result["plan"] = std::move(plan);
    return result;
}

}  // namespace

extern "C" {

// Runs the command line held in `arguments`: `size` bytes of UTF-8 arguments, each ended by a
// NUL byte, the first one the program's name, "d88cut" or "d88info". Returns the program's exit
// status; its output is then kept for D88WebOutput. The file names are MEMFS paths, relative to
// the working folder that the page chose.
int D88WebRun(const char* arguments, int size) {
    std::vector<std::string> argv;
    for (int at = 0; at < size;) {
        argv.emplace_back(arguments + at);
        at += static_cast<int>(argv.back().size()) + 1;
    }
    if (argv.empty()) {
        return 2;
    }
    return Run(argv);
}

// Everything the page shows of the file /input/NAME, `name` in UTF-8 (see the top of this file),
// as a JSON document that D88WebOutput(1) then gives. Returns 0.
int D88WebDescribe(const char* name) {
    const std::string document =
        Describe(name).dump(-1, ' ', false, Json::error_handler_t::replace);
    lastOutput[0] = document;
    lastOutput[1].clear();
    return 0;
}

// The bytes that the last run wrote to standard output (`stream` 1) or standard error (2), and
// how many there are. They stay until the next run.
const char* D88WebOutput(int stream) {
    return lastOutput[stream == 2 ? 1 : 0].data();
}

int D88WebOutputSize(int stream) {
    return static_cast<int>(lastOutput[stream == 2 ? 1 : 0].size());
}

// The page's text `english` in the language in use, NUL-terminated UTF-8, its placeholders left
// for the page to fill. It stays until the next call of D88WebText or D88WebTextPlural.
const char* D88WebText(const char* english) {
    lastText = common::Tr(english);
    return lastText.c_str();
}

// The text for `count` things (see common::TrPlural), its placeholders other than {n} left for
// the page to fill.
const char* D88WebTextPlural(const char* one, const char* many, double count) {
    const auto whole = static_cast<std::int64_t>(count);
    lastText = common::TrPlural(one, many, whole, {{"n", "{n}"}});
    return lastText.c_str();
}

// Makes `code` ("en", "ja") the language of the texts, the programs' messages among them. Returns
// 1 when the catalogue has the language, else 0 (English is then in use).
int D88WebSetLanguage(const char* code) {
    return common::UseLanguage(code) ? 1 : 0;
}

}  // extern "C"
