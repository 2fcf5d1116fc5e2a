// Batch conversion of 1,000 version-1 files against copying the same files.
#include <benchmark/benchmark.h>

#include <string>

#include "batchrun.h"
#include "zfa1.h"

namespace fs = std::filesystem;

static constexpr int kFiles = 1000;

static std::vector<uint8_t> MakeFile(int i) {
    int32_t length = 50 + i % 50;
    std::vector<V1Span> spans;
    for (int s = 0; s < 6; s++) spans.push_back({s * 5, length, 0, 1 + s, 0, 0, 0, 0, 0});
    return MakeZfaV1(length, 160, 100, spans);
}

static void BM_ConvertVersusCopy(benchmark::State& state) {
    fs::path root = fs::temp_directory_path() / ("zfaedit-bench-" + std::to_string(getpid()));
    double convert = 0, copy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Populate(root / "src", kFiles, "A%04d.ZFA", MakeFile);
        fs::remove_all(root / "dst");
        fs::create_directories(root / "dst");
        state.ResumeTiming();
        copy += Time(root / "src", "cp *.ZFA ../dst/");
        convert += Time(root / "src", std::string("'") + ZFAEDIT_PATH + "' -c '*.zfa'");
    }
    fs::remove_all(root);
    state.counters["convert_ms"] = 1000 * convert / double(state.iterations());
    state.counters["copy_ms"] = 1000 * copy / double(state.iterations());
    state.counters["ratio"] = convert / copy;
}
BENCHMARK(BM_ConvertVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
