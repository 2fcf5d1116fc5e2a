// Batch conversion of 1,000 version-1 files against copying the same files.
#include <benchmark/benchmark.h>

#include <string>

#include "batchrun.h"
#include "zfa1.h"

static std::vector<uint8_t> MakeFile(int i) {
    // Lengths cycle through 50 to 99: files 7 and 57 both get 57.
    int32_t length = 50 + i % 50;
    std::vector<V1Span> spans;
    for (int s = 0; s < 6; s++) spans.push_back({s * 5, length, 0, 1 + s, 0, 0, 0, 0, 0});
    return MakeZfaV1(length, 160, 100, spans);
}

static void BM_ConvertVersusCopy(benchmark::State& state) {
    // Single quotes keep a shell from splitting the path or expanding the pattern itself.
    RunVersusCopy(state, "A%04d.ZFA", MakeFile, std::string("'") + ZFAEDIT_PATH + "' -c '*.zfa'",
                  "convert_ms");
}
// Fixes the iteration count, which the library would otherwise choose by elapsed time.
BENCHMARK(BM_ConvertVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(11);

BENCHMARK_MAIN();
