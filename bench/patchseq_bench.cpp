// Updating 1,000 version-1 sequence files against copying the same files.
#include <benchmark/benchmark.h>

#include <string>

#include "batchrun.h"

static std::vector<uint8_t> MakeFile(int i) {
    int frames = 8 + i % 32;
    std::vector<uint8_t> b = {'S', 'E', 'Q', 0x1A, 0x00, 0x01, uint8_t(frames), 0};
    // Leaves bytes 8 to 15 zero and adds four bytes per frame: 8 frames give 48 bytes, 39 give
    // 172.
    b.resize(16 + 4 * frames);
    for (size_t k = 16; k < b.size(); k++) b[k] = uint8_t(k * 13 + i);
    return b;
}

static void BM_PatchVersusCopy(benchmark::State& state) {
    // The quotes around the pattern stop the shell expanding it, so the program receives it as
    // written.
    RunVersusCopy(state, "S%04d.SEQ", MakeFile, std::string("'") + PATCHSEQ_PATH + "' -p3 '*.seq'",
                  "patch_ms");
}
BENCHMARK(BM_PatchVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(11);

BENCHMARK_MAIN();
