// Updating 1,000 version-1 sequence files against copying the same files.
#include <benchmark/benchmark.h>

#include <string>

#include "batchrun.h"

namespace fs = std::filesystem;

static constexpr int kFiles = 1000;

static std::vector<uint8_t> MakeFile(int i) {
    int frames = 8 + i % 32;
    std::vector<uint8_t> b = {'S', 'E', 'Q', 0x1A, 0x00, 0x01, uint8_t(frames), 0};
    b.resize(16 + 4 * frames);
    for (size_t k = 16; k < b.size(); k++) b[k] = uint8_t(k * 13 + i);
    return b;
}

static void BM_PatchVersusCopy(benchmark::State& state) {
    fs::path root = fs::temp_directory_path() / ("patchseq-bench-" + std::to_string(getpid()));
    double patch = 0, copy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Populate(root / "src", kFiles, "S%04d.SEQ", MakeFile);
        fs::remove_all(root / "dst");
        fs::create_directories(root / "dst");
        state.ResumeTiming();
        copy += Time(root / "src", "cp *.SEQ ../dst/");
        patch += Time(root / "src", std::string("'") + PATCHSEQ_PATH + "' -p3 '*.seq'");
    }
    fs::remove_all(root);
    state.counters["patch_ms"] = 1000 * patch / double(state.iterations());
    state.counters["copy_ms"] = 1000 * copy / double(state.iterations());
    state.counters["ratio"] = patch / copy;
}
BENCHMARK(BM_PatchVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
