// Start-up of the batch programs against `cp --version`: each run of a
// program alternates with a run of cp, and the medians are compared.
// The editor's start-up is a conversion that finds nothing to convert; lutgen's
// is its usage, which loads the game palette first.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "proctime.h"

namespace {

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

void BM_PatchseqHelp(benchmark::State& state) {
    StartupVersusCp(state, {PATCHSEQ_PATH, "-?"});
}
void BM_Mapup5Usage(benchmark::State& state) {
    StartupVersusCp(state, {MAPUP5_PATH});
}
void BM_ZfaeditConvertNothing(benchmark::State& state) {
    char dir[] = "/tmp/startup-bench-XXXXXX";  // empty: nothing matches
    if (!mkdtemp(dir)) {
        state.SkipWithError("no folder for the run");
        return;
    }
    StartupVersusCp(state, {ZFAEDIT_PATH, "-c", "*.zfa"}, dir);
    rmdir(dir);
}
void BM_LutgenUsage(benchmark::State& state) {
    char dir[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no folder for the run");
        return;
    }
    const std::string ini = std::string(dir) + "/LUTGEN.INI", pal = std::string(dir) + "/G.PAL";
    FILE* f = fopen(ini.c_str(), "w");
    FILE* g = fopen(pal.c_str(), "w");
    if (f && g) {
        fputs("GamePal=G.PAL\n", f);
        for (int i = 0; i < 768; i++) fputc(i % 256, g);
    }
    if (f) fclose(f);
    if (g) fclose(g);
    if (f && g)
        StartupVersusCp(state, {LUTGEN_PATH, "-?"}, dir);
    else
        state.SkipWithError("no LUTGEN.INI for the run");
    unlink(ini.c_str());
    unlink(pal.c_str());
    rmdir(dir);
}
BENCHMARK(BM_PatchseqHelp)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_Mapup5Usage)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ZfaeditConvertNothing)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_LutgenUsage)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
