// Start-up of every program against `cp --version`: each run of a program
// alternates with a run of cp, and the medians are compared. The editor's
// start-up is also timed as a conversion that finds nothing to convert.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "proctime.h"

namespace {

namespace fs = std::filesystem;

void StartupVersusCp(benchmark::State& state, std::vector<std::string> command,
                     const std::string& dir = "/tmp") {
    const std::vector<std::string> cp = {"cp", "--version"};
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        for (int i = 0; i < 50; i++) {
            theirs.push_back(RunTimed(cp, dir));
            mine.push_back(RunTimed(command, dir));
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

void BM_ZfaeditHelp(benchmark::State& state) {
    StartupVersusCp(state, {ZFAEDIT_PATH, "-?"});
}
void BM_ZfatoolHelp(benchmark::State& state) {
    StartupVersusCp(state, {ZFATOOL_PATH, "--help"});
}
// lutgen loads its game palette before it shows the usage.
void BM_LutgenHelp(benchmark::State& state) {
    Folder dir;
    std::ofstream(dir.path() + "/LUTGEN.INI") << "GamePal=GAME.PAL\n";
    std::ofstream(dir.path() + "/GAME.PAL", std::ios::binary) << std::string(768, '\0');
    if (dir.path().empty() || !fs::exists(dir.path() + "/GAME.PAL")) {
        state.SkipWithError("no folder for the run");
        return;
    }
    StartupVersusCp(state, {LUTGEN_PATH, "-?"}, dir.path());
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
    Folder dir;  // empty: nothing matches
    if (dir.path().empty()) {
        state.SkipWithError("no folder for the run");
        return;
    }
    StartupVersusCp(state, {ZFAEDIT_PATH, "-c", "*.zfa"}, dir.path());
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
