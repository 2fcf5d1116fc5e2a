// `zfatool gif` on the demo animations: the time of a whole run, and the file
// beside the same GIF after `gifsicle -O3` (the size target: at most 1.3x).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "proctime.h"

namespace {

namespace fs = std::filesystem;

// The demo data set, made once by the demo's own script with this build's
// programs, and removed at the end.
struct DemoData {
    fs::path root = fs::temp_directory_path() / ("gif-bench-" + std::to_string(getpid()));
    DemoData() {
        const std::string command = std::string("'") + DEMO_SCRIPT + "' '" + BUILD_DIR + "' '" +
                                    root.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            fprintf(stderr, "gif_bench: the demo data could not be made\n");
            std::exit(1);
        }
    }
    ~DemoData() { fs::remove_all(root); }
};

const std::string Data() {
    static const DemoData data;
    return data.root.string();
}

double Bytes(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) : -1;
}

void BM_Gif(benchmark::State& state, const char* animation, bool transparent) {
    const std::string dir = Data();
    std::vector<std::string> argv = {ZFATOOL_PATH, "gif", std::string(animation) + ".ZFA", "-o",
                                     "bench.gif"};
    if (transparent) argv.push_back("--transparent");
    std::vector<double> runs;
    for (auto _ : state) runs.push_back(RunTimed(argv, dir));
    const std::string gif = dir + "/bench.gif";
    if (RunTimed({"gifsicle", "-O3", gif, "-o", dir + "/bench-O3.gif"}, dir) < 0) {
        state.SkipWithError("gifsicle -O3 failed (is gifsicle installed?)");
        return;
    }
    state.counters["run_ms"] = 1000 * Median(runs);
    state.counters["bytes"] = Bytes(gif);
    state.counters["gifsicle_O3"] = Bytes(dir + "/bench-O3.gif");
    state.counters["ratio"] = Bytes(gif) / Bytes(dir + "/bench-O3.gif");
}

}  // namespace

#define GIF_CASE(name)                                                                            \
    BENCHMARK_CAPTURE(BM_Gif, name, #name, false)->Unit(benchmark::kMillisecond)->Iterations(15); \
    BENCHMARK_CAPTURE(BM_Gif, name##_transparent, #name, true)                                    \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->Iterations(15)
GIF_CASE(HALL);
GIF_CASE(TORCH);
GIF_CASE(DOOR);
GIF_CASE(SPARK);

BENCHMARK_MAIN();
