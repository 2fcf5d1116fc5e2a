// Translucency and fog tables built by lutgen's search against a
// straightforward search over every entry, on the demo's game palette.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamepal.h"
#include "tables.h"

namespace {

constexpr int32_t kWeightR = 3, kWeightG = 4, kWeightB = 2;

// Every entry, full weighted distance, no early exit; the first least wins.
uint8_t Exhaustive(int32_t r, int32_t g, int32_t b) {
    int32_t best = INT_MAX;
    uint8_t result = 0;
    for (int32_t i = 0; i < 256; i++) {
        const RGB& c = gGamePal[i];
        int32_t d = kWeightR * (c.r - r) * (c.r - r) + kWeightG * (c.g - g) * (c.g - g) +
                    kWeightB * (c.b - b) * (c.b - b);
        if (d < best) {
            best = d;
            result = uint8_t(i);
        }
    }
    return result;
}

void ExhaustiveTLU(int32_t opacity, uint8_t* tlu) {
    int32_t alpha = int32_t(int64_t(opacity) * 65536 / 100);
    for (int32_t i = 0; i < 256; i++)
        for (int32_t j = 0; j < 256; j++) {
            const RGB &under = gGamePal[i], &over = gGamePal[j];
            tlu[i * 256 + j] =
                Exhaustive(lutMix(under.r, over.r, alpha), lutMix(under.g, over.g, alpha),
                           lutMix(under.b, over.b, alpha));
        }
}

void ExhaustiveFLU(int32_t gray, int32_t opacity, uint8_t* flu) {
    int32_t a = int32_t(int64_t(opacity) * 65536 / 100);
    for (int32_t k = 0; k < 16; k++)
        for (int32_t s = 0; s < 16; s++)
            for (int32_t i = 0; i < 256; i++) {
                const RGB& c = gGamePal[i];
                int32_t fog = k * a / 16, shade = s * 3840;
                flu[(k * 16 + s) * 256 + i] = Exhaustive(lutMix(lutMix(c.r, 0, shade), gray, fog),
                                                         lutMix(lutMix(c.g, 0, shade), gray, fog),
                                                         lutMix(lutMix(c.b, 0, shade), gray, fog));
            }
}

// What the program does once its settings are read: distance tables, the
// search's preparation, then the table.
void Prepare() {
    for (int32_t d = 0; d < 256; d++) lutSetDistance(d, kWeightR, kWeightG, kWeightB);
    lutPrepare();
}

std::vector<uint8_t> gOut(kTLUSize);

void BM_TLU_Lutgen(benchmark::State& state) {
    for (auto _ : state) {
        Prepare();
        lutBuildTLU(50, gOut.data());
        benchmark::DoNotOptimize(gOut.data());
    }
}
void BM_TLU_Exhaustive(benchmark::State& state) {
    for (auto _ : state) {
        ExhaustiveTLU(50, gOut.data());
        benchmark::DoNotOptimize(gOut.data());
    }
}
void BM_FLU_Lutgen(benchmark::State& state) {
    for (auto _ : state) {
        Prepare();
        lutBuildFLU(32, 80, gOut.data());
        benchmark::DoNotOptimize(gOut.data());
    }
}
void BM_FLU_Exhaustive(benchmark::State& state) {
    for (auto _ : state) {
        ExhaustiveFLU(32, 80, gOut.data());
        benchmark::DoNotOptimize(gOut.data());
    }
}
BENCHMARK(BM_TLU_Lutgen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TLU_Exhaustive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLU_Lutgen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLU_Exhaustive)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

bool SameBytes(const char* what, void (*mine)(uint8_t*), void (*plain)(uint8_t*)) {
    std::vector<uint8_t> a(kTLUSize), b(kTLUSize);
    Prepare();
    mine(a.data());
    plain(b.data());
    bool same = a == b;
    printf("%s: lutgen and the exhaustive search give %s\n", what,
           same ? "identical bytes" : "DIFFERENT BYTES");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    uint8_t pal[768];
    MakeGamePalette(pal);
    memcpy(gGamePal, pal, sizeof pal);

    bool same = SameBytes(
        "TLU 50%", [](uint8_t* t) { lutBuildTLU(50, t); },
        [](uint8_t* t) { ExhaustiveTLU(50, t); });
    same &= SameBytes(
        "FLU 32,80", [](uint8_t* t) { lutBuildFLU(32, 80, t); },
        [](uint8_t* t) { ExhaustiveFLU(32, 80, t); });

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* table : {"TLU", "FLU"}) {
        std::string name = std::string("BM_") + table;
        double mine = reporter.times[name + "_Lutgen"],
               plain = reporter.times[name + "_Exhaustive"];
        if (mine > 0 && plain > 0)
            printf("%s: lutgen %.2f ms, exhaustive %.2f ms, %.1fx faster\n", table, mine, plain,
                   plain / mine);
    }
    return same ? 0 : 1;
}
