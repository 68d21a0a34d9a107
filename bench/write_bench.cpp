// What making the thirteen files durable costs: writing them as the tool does (each flushed to
// stable storage before it is renamed into place, the directory synced after) against the same
// writes without the flushes and syncs. The counters of the case tell both times of a run of
// thirteen writes, the difference (flush_cost_ms) and the ratio (x_no_flush), all measured in
// the same iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/common/output_file.h"
#include "tool/common/platform.h"
#include "tool/diskset/disk1_files.h"

namespace {

namespace fs = std::filesystem;

// A folder in the current directory, which is where the tool writes: the system's temporary
// folder may be held in memory, where a flush costs nothing.
class FolderHere {
  public:
    FolderHere()
        : path_(fs::current_path() /
                ("d88_write_bench-" + std::to_string(common::platform::ProcessId()))) {
        fs::create_directories(path_);
    }
    ~FolderHere() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    FolderHere(const FolderHere&) = delete;
    FolderHere& operator=(const FolderHere&) = delete;

    const fs::path& path() const { return path_; }

    // Every run writes new files, as a first run of the tool does.
    void Empty() const {
        for (const auto& entry : fs::directory_iterator(path_)) {
            fs::remove_all(entry.path());
        }
    }

  private:
    fs::path path_;
};

// Writes the thirteen files of disk 1, at their lengths, into `folder`. True when all were
// written.
bool WriteThirteen(const FolderHere& folder, const std::vector<std::uint8_t>& bytes,
                   const common::ReplaceSteps& steps) {
    bool written = true;
    for (const diskset::Disk1File& file : diskset::Disk1Files()) {
        std::string reason;
        written = common::WriteWholeFile((folder.path() / file.name).string(), bytes.data(),
                                         static_cast<std::size_t>(file.length), reason, steps) &&
                  written;
    }
    return written;
}

template <typename Run>
double SecondsOf(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteThirteenFiles(benchmark::State& state) {
    const common::ReplaceSteps durable = common::SystemReplaceSteps();
    common::ReplaceSteps noFlush = durable;
    noFlush.flush = [](std::FILE*, std::string&) { return true; };
    noFlush.syncDirectory = [](const std::string&, std::string&) { return true; };

    const FolderHere durableFolder;
    const FolderHere noFlushFolder;
    std::size_t longest = 0;
    for (const diskset::Disk1File& file : diskset::Disk1Files()) {
        longest = std::max(longest, static_cast<std::size_t>(file.length));
    }
    const std::vector<std::uint8_t> bytes(longest, 0xA5);
    if (!WriteThirteen(durableFolder, bytes, durable) ||
        !WriteThirteen(noFlushFolder, bytes, noFlush)) {
        state.SkipWithError("the files cannot be written in the current directory");
        return;
    }

    double durableSeconds = 0;
    double noFlushSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        durableFolder.Empty();
        noFlushFolder.Empty();
        state.ResumeTiming();
        durableSeconds += SecondsOf([&] { WriteThirteen(durableFolder, bytes, durable); });
        state.PauseTiming();
        noFlushSeconds += SecondsOf([&] { WriteThirteen(noFlushFolder, bytes, noFlush); });
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["durable_ms"] = 1000 * durableSeconds / runs;
    state.counters["no_flush_ms"] = 1000 * noFlushSeconds / runs;
    state.counters["flush_cost_ms"] = 1000 * (durableSeconds - noFlushSeconds) / runs;
    state.counters["x_no_flush"] = durableSeconds / noFlushSeconds;
}

}  // namespace

BENCHMARK(BM_WriteThirteenFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
