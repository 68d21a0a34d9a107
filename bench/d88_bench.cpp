// What a run of the tool costs, in process, beside reading its input file once and (where the
// floor is built) beside the floor: the least work that a correct run must do.
//
// Each tool case runs the whole tool in process on one input file and, in the same iterations,
// reads that file from start to end in large blocks: x_baseline is the ratio of the two times.
// Every case has a baseline case of its own beside it, which times that read alone. The counters
// of one run tell what it asked of the system on its input: input_reads and input_bytes as the
// reader counts them (on every platform), sys_reads and sys_bytes as the
// system counts every read of the process (where it reports them), and floor_reads as the system
// counts the floor's.
//
// The program ends with the goals it checks, each a ratio measured in this run, and exits with
// status 1 when any of them is not met. The goals on instructions need callgrind:
// bench/run_benchmark measures those, and all the others from outside the process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/platform_io.h"
#include "d88/image_file.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/worst_case.h"
#include "tool/d88cut/d88cut.h"

#ifdef D88BENCH_HAS_FLOOR
#include "bench/floor.h"
#endif

namespace {

using benchmark::Counter;
using d88bench::ProcessReads;
using d88bench::ProcessReadsOf;

enum class Input {
    kDisk1,            // one well-formed disk 1
    kSixtyFourImages,  // 63 well-formed disks of no known kind, then disk 1
    kWorstSmall,       // the costliest input of WorstCaseFile, as small as it can be
    kWorst64MiB,       // the same, 64 MiB
    kLongWalks,        // the crafted file of about 80 MiB whose searches walk the most records
    kSharedChain,      // the crafted file of about 1 GiB whose 64 searches share one chain
};

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::size_t kBaselineBlockSize = 1024 * 1024;

d88test::Bytes SixtyFourImages() {
    std::vector<d88test::Image> images(63, d88test::FormattedDisk(0x00));
    images.push_back(d88test::FormattedDisk(d88test::kDisk1Signature));
    return d88test::BuildFile(images);
}

bool MakeInput(Input input, const std::string& path) {
    switch (input) {
        case Input::kDisk1:
            return d88test::WriteFile(
                path, d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature)));
        case Input::kSixtyFourImages:
            return d88test::WriteFile(path, SixtyFourImages());
        case Input::kWorstSmall:
            return d88test::WriteFile(path, d88test::WorstCaseFile(0));
        case Input::kWorst64MiB:
            return d88test::WriteFile(path, d88test::WorstCaseFile(64 * kMiB));
        case Input::kLongWalks:
            return d88test::WriteFile(path, d88test::LongWalksFile());
        case Input::kSharedChain:
            return d88test::WriteSharedChainFile(path);
    }
    return false;
}

// The input files, each made on first use, in a folder that lasts as long as the program.
// Empty when the file cannot be made.
const std::string& InputPath(Input input) {
    static const d88test::ScratchDir folder;
    static std::map<Input, std::string> paths;
    auto found = paths.find(input);
    if (found == paths.end()) {
        const std::string path =
            (folder / ("input" + std::to_string(static_cast<int>(input)) + ".d88")).string();
        found = paths.emplace(input, MakeInput(input, path) ? path : std::string()).first;
    }
    return found->second;
}

// Runs in a scratch folder, where the tool's thirteen files may land, and back.
class InScratchFolder {
  public:
    InScratchFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    ~InScratchFolder() { std::filesystem::current_path(previous_); }

    // Every run cuts into an empty folder, as a first run does: replacing the files of the run
    // before would time the file system's handling of replaced files too.
    void Empty() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            std::filesystem::remove_all(entry.path());
        }
    }
    InScratchFolder(const InScratchFolder&) = delete;
    InScratchFolder& operator=(const InScratchFolder&) = delete;

  private:
    d88test::ScratchDir folder_;
    std::filesystem::path previous_;
};

// One whole run of the tool. True when it ran through: on the disk-1 inputs it recognised disk 1
// and cut every file whole, on the others it exited with status 0 and no error.
bool RunTool(const std::string& path, bool expectDisk1) {
    std::ostringstream out;
    std::ostringstream err;
    const char* argv[] = {"d88cut", path.c_str()};
    const int status = d88cut::RunD88Cut(2, argv, out, err);
    const bool recognised = out.str().rfind("Disk 1 ", 0) == 0;
    // A file of no known disk is told so on standard error.
    return status == 0 && (!expectDisk1 || (recognised && err.str().empty()));
}

// The baseline: every byte of the file, front to back, in large blocks. Returns the number of
// reads it took, the last one the read that met the end of the file.
std::uint64_t ReadWholeFile(const std::string& path, std::vector<char>& block) {
    std::ifstream file(path, std::ios::binary);
    std::uint64_t reads = 1;
    while (file.read(block.data(), static_cast<std::streamsize>(block.size()))) {
        ++reads;
    }
    return reads;
}

template <typename Run>
double SecondsOf(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SetReadCounters(benchmark::State& state, const std::optional<ProcessReads>& process) {
    if (process) {
        state.counters["sys_reads"] = static_cast<double>(process->syscalls);
        state.counters["sys_bytes"] =
            Counter(static_cast<double>(process->bytes), Counter::kDefaults, Counter::kIs1024);
    }
}

// What the goals are checked against: the figures of the last run of each case that ran.
struct Figures {
    std::string error;  // why the case failed; empty when it ran through
    double xBaseline = 0;
    std::optional<ProcessReads> toolReads;   // of one run, as the system counts them
    std::optional<ProcessReads> floorReads;  // of one run of the floor
};
std::map<Input, Figures> figures;

bool ExpectsDisk1(Input input) {
    return input == Input::kDisk1 || input == Input::kSixtyFourImages ||
           input == Input::kWorstSmall || input == Input::kWorst64MiB || input == Input::kLongWalks;
}

void Fail(benchmark::State& state, Input input, const char* why) {
    figures[input].error = why;
    state.SkipWithError(why);
}

// The floor's reads of one run on `path`, where the floor is built and the system counts them.
std::optional<ProcessReads> FloorReads(const std::string& path, bool& ok) {
    ok = true;
#ifdef D88BENCH_HAS_FLOOR
    std::ostringstream out;
    return ProcessReadsOf([&] { ok = d88bench::RunFloor(path.c_str(), out); });
#else
    (void)path;
    return std::nullopt;
#endif
}

void BM_Tool(benchmark::State& state, Input input) {
    figures.erase(input);
    const std::string& path = InputPath(input);
    if (path.empty()) {
        Fail(state, input, "the input file cannot be made");
        return;
    }
    const bool expectDisk1 = ExpectsDisk1(input);
    const InScratchFolder scratch;
    bool ok = false;
    const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
    const auto process = ProcessReadsOf([&] { ok = RunTool(path, expectDisk1); });
    const d88::SystemReadCounts after = d88::ImageFile::SystemReads();
    if (!ok) {
        Fail(state, input, "the tool did not run through (disk 1 recognised, every file whole)");
        return;
    }
    std::optional<ProcessReads> floor;
    if (input == Input::kDisk1 || input == Input::kSixtyFourImages) {
        scratch.Empty();
        bool floorOk = false;
        floor = FloorReads(path, floorOk);
        if (!floorOk) {
            Fail(state, input, "the floor did not run through");
            return;
        }
    }
    scratch.Empty();
    std::vector<char> block(kBaselineBlockSize);
    double toolSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        toolSeconds += SecondsOf([&] { RunTool(path, expectDisk1); });
        state.PauseTiming();
        scratch.Empty();
        baselineSeconds += SecondsOf([&] { benchmark::DoNotOptimize(ReadWholeFile(path, block)); });
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["x_baseline"] = toolSeconds / baselineSeconds;
    state.counters["baseline_ms"] = 1000 * baselineSeconds / runs;
    state.counters["input_reads"] = static_cast<double>(after.reads - before.reads);
    state.counters["input_bytes"] = Counter(static_cast<double>(after.bytes - before.bytes),
                                            Counter::kDefaults, Counter::kIs1024);
    state.counters["file_bytes"] = Counter(static_cast<double>(std::filesystem::file_size(path)),
                                           Counter::kDefaults, Counter::kIs1024);
    SetReadCounters(state, process);
    if (floor) {
        state.counters["floor_reads"] = static_cast<double>(floor->syscalls);
    }
    figures[input] = {"", toolSeconds / baselineSeconds, process, floor};
}

void BM_Baseline(benchmark::State& state, Input input) {
    const std::string& path = InputPath(input);
    if (path.empty()) {
        state.SkipWithError("the input file cannot be made");
        return;
    }
    std::vector<char> block(kBaselineBlockSize);
    std::uint64_t reads = 0;
    const auto process = ProcessReadsOf([&] { reads = ReadWholeFile(path, block); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWholeFile(path, block));
    }
    state.counters["input_reads"] = static_cast<double>(reads);
    state.counters["file_bytes"] = Counter(static_cast<double>(std::filesystem::file_size(path)),
                                           Counter::kDefaults, Counter::kIs1024);
    SetReadCounters(state, process);
}

bool anyNotMet = false;

void PrintGoal(const char* goal, const std::string& figure, const char* limit, bool met) {
    std::printf("%-52s %-34s %-8s %s\n", goal, figure.c_str(), limit, met ? "met" : "NOT MET");
    anyNotMet = anyNotMet || !met;
}

void PrintFailed(const char* goal, const char* limit, const std::string& error) {
    std::printf("%-52s %-34s %-8s NOT MET (error: %s)\n", goal, "-", limit, error.c_str());
    anyNotMet = true;
}

// The goal on the read calls of a run beside the floor's; none for a case that did not run.
void ReadsGoal(const char* goal, Input input) {
    const auto found = figures.find(input);
    if (found == figures.end()) {
        return;
    }
    const Figures& f = found->second;
    if (!f.error.empty()) {
        PrintFailed(goal, "<= 2 x", f.error);
    } else if (!f.toolReads || !f.floorReads || f.floorReads->syscalls == 0) {
        std::printf("%-52s not measured here (no floor, or no read counts of the system)\n", goal);
    } else {
        const double ratio = static_cast<double>(f.toolReads->syscalls) /
                             static_cast<double>(f.floorReads->syscalls);
        char figure[64];
        std::snprintf(figure, sizeof figure, "%.2f x floor (%llu against %llu)", ratio,
                      static_cast<unsigned long long>(f.toolReads->syscalls),
                      static_cast<unsigned long long>(f.floorReads->syscalls));
        PrintGoal(goal, figure, "<= 2 x", ratio <= 2);
    }
}

// The goal on the time of a run beside reading the file once; none for a case that did not run.
void TimeGoal(const char* goal, Input input, double limit) {
    const auto found = figures.find(input);
    if (found == figures.end()) {
        return;
    }
    char limitText[32];
    std::snprintf(limitText, sizeof limitText, "<= %g x", limit);
    if (!found->second.error.empty()) {
        PrintFailed(goal, limitText, found->second.error);
        return;
    }
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.2f x one read", found->second.xBaseline);
    PrintGoal(goal, figure, limitText, found->second.xBaseline <= limit);
}

void PrintGoals() {
    std::printf("\nGoals (ratios measured in this run; instructions: bench/run_benchmark)\n");
    ReadsGoal("read calls on the input, one-image disk 1", Input::kDisk1);
    ReadsGoal("read calls on the input, 64 images", Input::kSixtyFourImages);
    TimeGoal("crafted worst case of about 80 MiB", Input::kLongWalks, 3);
    TimeGoal("crafted 1 GiB file", Input::kSharedChain, 1.5);
}

void Register(const char* name, Input input) {
    benchmark::RegisterBenchmark((std::string("BM_Tool/") + name).c_str(), BM_Tool, input)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_Baseline/") + name).c_str(), BM_Baseline, input)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Register("disk1", Input::kDisk1);
    Register("64_images", Input::kSixtyFourImages);
    Register("worst_smallest", Input::kWorstSmall);
    Register("worst_64MiB", Input::kWorst64MiB);
    Register("long_walks_80MiB", Input::kLongWalks);
    Register("shared_chain_1GiB", Input::kSharedChain);
    benchmark::RunSpecifiedBenchmarks();
    PrintGoals();
    benchmark::Shutdown();
    return anyNotMet ? 1 : 0;
}
