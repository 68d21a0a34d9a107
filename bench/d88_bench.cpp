// What a run of the tool costs, beside the cost of merely reading its input file once.
//
// Each tool case runs the whole tool in process on one input file and, in the same iterations,
// reads that file from start to end in large blocks: x_baseline is the ratio of the two times.
// The counters of one run tell what it asked of the system on its input: input_reads,
// input_seeks and input_bytes as the reader counts them (on every platform), sys_reads and
// sys_bytes as the system counts every read of the process (where it reports them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/platform_io.h"
#include "d88/image_file.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"
#include "tests/support/worst_case.h"
#include "tool/d88cut/d88cut.h"

namespace {

using benchmark::Counter;
using d88bench::ProcessReads;
using d88bench::ProcessReadsOf;

enum class Input {
    kDisk1,            // one well-formed disk 1
    kSixtyFourImages,  // 63 well-formed disks of no known kind, then disk 1
    kWorstSmall,       // the costliest input, as small as it can be
    kWorst64MiB,       // the costliest input, 64 MiB
};

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::size_t kBaselineBlockSize = 1024 * 1024;

d88test::Bytes MakeInput(Input input) {
    switch (input) {
        case Input::kDisk1:
            return d88test::BuildImage(d88test::FormattedDisk(d88test::kDisk1Signature));
        case Input::kSixtyFourImages: {
            const d88test::Bytes other = d88test::BuildImage(d88test::FormattedDisk(0x00));
            d88test::Bytes file;
            for (int i = 0; i < 63; ++i) {
                file.insert(file.end(), other.begin(), other.end());
            }
            const d88test::Bytes disk1 = MakeInput(Input::kDisk1);
            file.insert(file.end(), disk1.begin(), disk1.end());
            return file;
        }
        case Input::kWorstSmall:
            return d88test::WorstCaseFile(0);
        case Input::kWorst64MiB:
            return d88test::WorstCaseFile(64 * kMiB);
    }
    return {};
}

// The input files, each made on first use, in a folder that lasts as long as the program.
const std::string& InputPath(Input input) {
    static const d88test::ScratchDir folder;
    static std::map<Input, std::string> paths;
    auto found = paths.find(input);
    if (found == paths.end()) {
        const std::string path =
            (folder / ("input" + std::to_string(int(input)) + ".d88")).string();
        d88test::WriteFile(path, MakeInput(input));
        found = paths.emplace(input, path).first;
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

// One whole run of the tool. True when it recognised disk 1 and cut every file whole.
bool RunTool(const std::string& path) {
    std::ostringstream out;
    std::ostringstream err;
    const char* argv[] = {"d88cut", path.c_str()};
    const int status = d88cut::RunD88Cut(2, argv, out, err);
    return status == 0 && out.str().rfind("Disk 1 ", 0) == 0 && err.str().empty();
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

d88::SystemReadCounts InputReadsOf(bool (*run)(const std::string&), const std::string& path,
                                   bool& ok, std::optional<ProcessReads>& process) {
    const d88::SystemReadCounts before = d88::ImageFile::SystemReads();
    process = ProcessReadsOf([&] { ok = run(path); });
    const d88::SystemReadCounts after = d88::ImageFile::SystemReads();
    return {after.reads - before.reads, after.seeks - before.seeks, after.bytes - before.bytes};
}

void SetReadCounters(benchmark::State& state, const std::optional<ProcessReads>& process) {
    if (process) {
        state.counters["sys_reads"] = static_cast<double>(process->syscalls);
        state.counters["sys_bytes"] =
            Counter(static_cast<double>(process->bytes), Counter::kDefaults, Counter::kIs1024);
    }
}

// What the goals below are checked against: the figures of the last run of each case.
struct Figures {
    double secondsPerRun = 0;
    double xBaseline = 0;
    std::uint64_t inputReads = 0;
};
std::map<Input, Figures> figures;

void BM_Tool(benchmark::State& state, Input input) {
    const std::string& path = InputPath(input);
    const InScratchFolder scratch;
    bool ok = false;
    std::optional<ProcessReads> process;
    const d88::SystemReadCounts reads = InputReadsOf(RunTool, path, ok, process);
    if (!ok) {
        state.SkipWithError("the tool did not recognise disk 1 and cut its files whole");
        return;
    }
    scratch.Empty();
    std::vector<char> block(kBaselineBlockSize);
    double toolSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        toolSeconds += SecondsOf([&] { RunTool(path); });
        state.PauseTiming();
        scratch.Empty();
        baselineSeconds += SecondsOf([&] { benchmark::DoNotOptimize(ReadWholeFile(path, block)); });
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["x_baseline"] = toolSeconds / baselineSeconds;
    state.counters["baseline_ms"] = 1000 * baselineSeconds / runs;
    state.counters["input_reads"] = static_cast<double>(reads.reads);
    state.counters["input_seeks"] = static_cast<double>(reads.seeks);
    state.counters["input_bytes"] =
        Counter(static_cast<double>(reads.bytes), Counter::kDefaults, Counter::kIs1024);
    state.counters["file_bytes"] = Counter(static_cast<double>(std::filesystem::file_size(path)),
                                           Counter::kDefaults, Counter::kIs1024);
    SetReadCounters(state, process);
    figures[input] = {toolSeconds / runs, toolSeconds / baselineSeconds, reads.reads};
}

void BM_Baseline(benchmark::State& state, Input input) {
    const std::string& path = InputPath(input);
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

// The run of a 64 MiB file that the tool must not exceed, whatever the file holds.
constexpr double kWorstRunBudgetSeconds = 1.0;
// A one-image extraction reads a few dozen blocks, not thousands of records one by one.
constexpr std::uint64_t kDisk1ReadBudget = 48;

void PrintGoal(const char* goal, bool measured, bool met, const std::string& figure) {
    if (measured) {
        std::printf("%-62s %-26s %s\n", goal, figure.c_str(), met ? "met" : "NOT MET");
    }
}

void PrintGoals() {
    std::printf("\nGoals\n");
    // Only the cases that ran have figures; a filtered-out case has no goal line.
    const auto has = [](Input input) { return figures.count(input) != 0; };
    const auto of = [](Input input) {
        const auto found = figures.find(input);
        return found != figures.end() ? found->second : Figures{};
    };
    const Figures disk1 = of(Input::kDisk1);
    const Figures many = of(Input::kSixtyFourImages);
    const Figures worst = of(Input::kWorst64MiB);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f x baseline", many.xBaseline);
    PrintGoal("64 images: a run costs less than reading the file once",
              has(Input::kSixtyFourImages), many.xBaseline < 1, text);
    std::snprintf(text, sizeof text, "%llu reads (budget %llu)",
                  static_cast<unsigned long long>(disk1.inputReads),
                  static_cast<unsigned long long>(kDisk1ReadBudget));
    PrintGoal("one disk 1: input reads number a few dozen", has(Input::kDisk1),
              disk1.inputReads <= kDisk1ReadBudget, text);
    std::snprintf(text, sizeof text, "%.0f ms a run (budget %.0f)", 1000 * worst.secondsPerRun,
                  1000 * kWorstRunBudgetSeconds);
    PrintGoal("worst crafted 64 MiB input: a run within the bound", has(Input::kWorst64MiB),
              worst.secondsPerRun <= kWorstRunBudgetSeconds, text);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Tool, disk1, Input::kDisk1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Baseline, disk1, Input::kDisk1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tool, 64_images, Input::kSixtyFourImages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Baseline, 64_images, Input::kSixtyFourImages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tool, worst_smallest, Input::kWorstSmall)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tool, worst_64MiB, Input::kWorst64MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Baseline, worst_64MiB, Input::kWorst64MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintGoals();
    benchmark::Shutdown();
    return 0;
}
