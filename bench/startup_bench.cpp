// Start-up of every program against `cp --version`: each run of a program
// alternates with a run of cp, and the medians are compared. The editor's
// start-up is also timed as a conversion that finds nothing to convert.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "proctime.h"

namespace {

namespace fs = std::filesystem;

// A fresh empty folder, removed with what it holds at the end of the scope.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/startup-bench-XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Both run in a folder of their own (empty unless `files` are given), so
// that what a shared folder holds weighs on neither.
void StartupVersusCp(benchmark::State& state, std::vector<std::string> command,
                     const std::vector<std::pair<std::string, std::string>>& files = {}) {
    Folder dir;
    for (const auto& [name, bytes] : files)
        std::ofstream(dir.path() + "/" + name, std::ios::binary) << bytes;
    if (dir.path().empty()) {
        state.SkipWithError("no folder for the run");
        return;
    }
    const std::vector<std::string> cp = {"cp", "--version"};
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        for (int i = 0; i < 50; i++) {
            theirs.push_back(RunTimed(cp, dir.path()));
            mine.push_back(RunTimed(command, dir.path()));
            if (theirs.back() < 0 || mine.back() < 0) {
                state.SkipWithError("a run failed");
                return;
            }
        }
    }
    state.counters["program_ms"] = 1000 * Median(mine);
    state.counters["cp_ms"] = 1000 * Median(theirs);
    state.counters["ratio"] = Median(mine) / Median(theirs);
}

void BM_ZfaeditHelp(benchmark::State& state) {
    StartupVersusCp(state, {ZFAEDIT_PATH, "-?"});
}
void BM_ZfatoolHelp(benchmark::State& state) {
    StartupVersusCp(state, {ZFATOOL_PATH, "--help"});
}
// lutgen loads its game palette before it shows the usage.
void BM_LutgenHelp(benchmark::State& state) {
    StartupVersusCp(state, {LUTGEN_PATH, "-?"},
                    {{"LUTGEN.INI", "GamePal=GAME.PAL\n"}, {"GAME.PAL", std::string(768, '\0')}});
}
void BM_Mapup5Usage(benchmark::State& state) {
    StartupVersusCp(state, {MAPUP5_PATH});
}
void BM_PatchseqHelp(benchmark::State& state) {
    StartupVersusCp(state, {PATCHSEQ_PATH, "-?"});
}
void BM_RfftoolHelp(benchmark::State& state) {
    StartupVersusCp(state, {RFFTOOL_PATH, "--help"});
}
void BM_ArttoolHelp(benchmark::State& state) {
    StartupVersusCp(state, {ARTTOOL_PATH, "--help"});
}
void BM_ZfaeditConvertNothing(benchmark::State& state) {
    StartupVersusCp(state, {ZFAEDIT_PATH, "-c", "*.zfa"});  // the folder is empty: nothing matches
}
BENCHMARK(BM_ZfaeditHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ZfatoolHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_LutgenHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_Mapup5Usage)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PatchseqHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_RfftoolHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ArttoolHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ZfaeditConvertNothing)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
