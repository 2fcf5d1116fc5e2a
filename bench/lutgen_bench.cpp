// Translucency, fog and shade tables built by lutgen's search against a
// straightforward search over every entry, on the demo's game palette; and
// the editor's fourteen shade tables made by lutgen's whole process against
// a plain C program that searches every entry (bench/lutplain.c).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gamepal.h"
#include "proctime.h"
#include "tables.h"

namespace {

// The same three weights go into lutSetDistance, LUTGEN.INI and the plain program's arguments. The
// byte comparisons need all of them equal, so change the weights only here. The largest distance
// they can give is (3 + 4 + 2) * 255 * 255 = 585225, well inside int32_t.
constexpr int32_t kWeightR = 3, kWeightG = 4, kWeightB = 2;

// Every entry, full weighted distance, no early exit; the first least wins.
uint8_t Exhaustive(int32_t r, int32_t g, int32_t b) {
    int32_t best = INT_MAX;
    uint8_t result = 0;
    for (int32_t i = 0; i < 256; i++) {
        const RGB& c = gGamePal[i];
        int32_t d = kWeightR * (c.r - r) * (c.r - r) + kWeightG * (c.g - g) * (c.g - g) +
                    kWeightB * (c.b - b) * (c.b - b);
        // Strictly less keeps the lower index when two entries are equally near: with the same
        // colour at 5 and 9 the answer is 5. With <= it would be 9, and the table could differ
        // from lutgen's though just as near.
        if (d < best) {
            best = d;
            result = uint8_t(i);
        }
    }
    return result;
}

// Fills 256 rows of 256 bytes, the row being the colour underneath and the column the colour on
// top. The percentage becomes a 16.16 fraction first: 50 gives 32768.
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

// The table is 16 fog levels of 16 shades of 256 colours, 65536 bytes. Each colour is darkened
// first and the result then mixed with the gray, so fog also covers the dark shades.
void ExhaustiveFLU(int32_t gray, int32_t opacity, uint8_t* flu) {
    int32_t a = int32_t(int64_t(opacity) * 65536 / 100);
    for (int32_t k = 0; k < 16; k++)
        for (int32_t s = 0; s < 16; s++)
            for (int32_t i = 0; i < 256; i++) {
                const RGB& c = gGamePal[i];
                // Neither step reaches its full value. For opacity 80, a is 52428 and the last fog
                // level is 15 * 52428 / 16 = 49151; the last shade is 15 * 3840 = 57600 of 65536.
                int32_t fog = k * a / 16, shade = s * 3840;
                flu[(k * 16 + s) * 256 + i] = Exhaustive(lutMix(lutMix(c.r, 0, shade), gray, fog),
                                                         lutMix(lutMix(c.g, 0, shade), gray, fog),
                                                         lutMix(lutMix(c.b, 0, shade), gray, fog));
            }
}

// The editor's shade tables: 64 rows each, from the demo's palettes.
constexpr int32_t kLookups = 64, kMaxDark = 0xE000;
// These are the stems of the .PAL, .PLU and .REF file names, and their order is the order of
// gShadePals.
const char* const kShadeNames[] = {"NORMAL",  "FLAME", "COLD",    "BEAST",   "GRAY",
                                   "GRAYISH", "TOMMY", "SPIDER1", "SPIDER2", "SPIDER3",
                                   "P0",      "P1",    "P2",      "P3"};
constexpr int32_t kShades = int32_t(std::size(kShadeNames));
constexpr int32_t kPLUSize = kLookups * 256;
// Filled by MakeFolder straight from the 768-byte palette files, which relies on RGB being three
// bytes without padding.
RGB gShadePals[kShades][256];

void ExhaustivePLU(const RGB* pal, uint8_t* plu) {
    for (int32_t s = 0; s < kLookups; s++) {
        // Darkness grows by 57344 / 64 = 896 a row, from 0 in the first to 63 * 896 = 56448 in the
        // last, so kMaxDark itself is not reached.
        int32_t f = int32_t(int64_t(s) * kMaxDark / kLookups);
        for (int32_t i = 0; i < 256; i++)
            plu[s * 256 + i] =
                Exhaustive(lutMix(pal[i].r, 0, f), lutMix(pal[i].g, 0, f), lutMix(pal[i].b, 0, f));
    }
}

// What the program does once its settings are read: distance tables, the
// search's preparation, then the table.
void Prepare() {
    // Two components of 0 to 255 differ by at most 255, so 256 distances cover every case.
    for (int32_t d = 0; d < 256; d++) lutSetDistance(d, kWeightR, kWeightG, kWeightB);
    lutPrepare();
}

// Shared by all the in-process benchmarks. The fourteen shade tables need 14 * 16384 = 229376
// bytes, which leaves ample room for the 65536 of a TLU or FLU.
std::vector<uint8_t> gOut(size_t(kShades) * kPLUSize);

void BM_TLU_Lutgen(benchmark::State& state) {
    for (auto _ : state) {
        // Preparing is inside the timed loop because the exhaustive search needs none: its cost
        // has to count against lutgen.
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
void BM_PLU_Lutgen(benchmark::State& state) {
    for (auto _ : state) {
        // One preparation serves all fourteen tables here, while in BM_PLU_Processes every table
        // has a process of its own.
        Prepare();
        for (int32_t k = 0; k < kShades; k++)
            lutBuildPLU(gShadePals[k], kLookups, kMaxDark, gOut.data() + k * kPLUSize);
        benchmark::DoNotOptimize(gOut.data());
    }
}
void BM_PLU_Exhaustive(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t k = 0; k < kShades; k++)
            ExhaustivePLU(gShadePals[k], gOut.data() + k * kPLUSize);
        benchmark::DoNotOptimize(gOut.data());
    }
}

namespace fs = std::filesystem;
fs::path gFolder;  // the palettes, LUTGEN.INI and the tables of both programs
// Starts true so that a run whose filter leaves out BM_PLU_Processes can still exit with 0.
bool gProcessesSame = true;

// A file that cannot be opened gives an empty vector, so callers check the size.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each shade table made by one run of lutgen and one of the plain program,
// alternately; the times are the medians of the fourteen runs' sums.
void BM_PLU_Processes(benchmark::State& state) {
    std::vector<double> lutgen, plain;
    for (auto _ : state) {
        double mine = 0, theirs = 0;
        for (const char* name : kShadeNames) {
            const std::string pal = std::string(name) + ".PAL";
            double a = RunTimed({LUTGEN_PATH, name, "-s", pal}, gFolder);
            // The arguments follow lutplain's usage line and repeat what LUTGEN.INI tells lutgen.
            // The result goes to a .REF file so that it does not overwrite lutgen's .PLU.
            double b = RunTimed(
                {LUTPLAIN_PATH, "TORVE.PAL", std::to_string(kWeightR), std::to_string(kWeightG),
                 std::to_string(kWeightB), std::to_string(kLookups), std::to_string(kMaxDark), pal,
                 std::string(name) + ".REF"},
                gFolder);
            if (a < 0 || b < 0) {
                state.SkipWithError("a run failed");
                return;
            }
            mine += a;
            theirs += b;
        }
        // One sum of fourteen runs per iteration, so the medians below are taken over iterations
        // and not over single tables.
        lutgen.push_back(mine);
        plain.push_back(theirs);
    }
    bool same = true;
    for (const char* name : kShadeNames) {
        std::vector<uint8_t> a = ReadFile(gFolder / (std::string(name) + ".PLU")),
                             b = ReadFile(gFolder / (std::string(name) + ".REF"));
        // The size test matters when both files are missing: two empty vectors would otherwise
        // compare equal. The files read are those of the last iteration.
        same &= a.size() == size_t(kPLUSize) && a == b;
    }
    printf("14 PLUs by whole runs: lutgen and the plain program give %s\n",
           same ? "identical bytes" : "DIFFERENT BYTES");
    if (!same) state.SkipWithError("lutgen and the plain program wrote different tables");
    gProcessesSame = same;
    state.counters["lutgen_ms"] = 1000 * Median(lutgen);
    state.counters["plain_ms"] = 1000 * Median(plain);
    state.counters["speedup"] = Median(plain) / Median(lutgen);
}

BENCHMARK(BM_TLU_Lutgen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TLU_Exhaustive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLU_Lutgen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FLU_Exhaustive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PLU_Lutgen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PLU_Exhaustive)->Unit(benchmark::kMillisecond);
// The count is fixed at 5, which makes 5 * 14 * 2 = 140 processes and a median of five sums.
BENCHMARK(BM_PLU_Processes)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps the time per iteration of every run for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The time is in the unit the benchmark was registered with, milliseconds here, which is
        // what main prints. A later run of the same name replaces the earlier one.
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Runs both builders once, untimed, into buffers of their own. They are plain function pointers,
// so the lambdas passed in cannot capture and work on globals and constants only.
bool SameBytes(const char* what, size_t size, void (*mine)(uint8_t*), void (*plain)(uint8_t*)) {
    std::vector<uint8_t> a(size), b(size);
    Prepare();
    mine(a.data());
    plain(b.data());
    bool same = a == b;
    printf("%s: lutgen and the exhaustive search give %s\n", what,
           same ? "identical bytes" : "DIFFERENT BYTES");
    return same;
}

// The demo's palettes and a LUTGEN.INI of the same settings in a fresh folder.
bool MakeFolder() {
    // The process id keeps two benchmarks running at once out of each other's folder.
    gFolder = fs::temp_directory_path() / ("lutgen-bench-" + std::to_string(getpid()));
    fs::create_directories(gFolder);
    if (RunTimed({MAKEPAL_PATH, gFolder.string()}, gFolder) < 0) return false;
    std::ofstream ini(gFolder / "LUTGEN.INI");
    ini << "NumPalLookups=" << kLookups << "\nWeightR=" << kWeightR << "\nWeightG=" << kWeightG
        << "\nWeightB=" << kWeightB << "\nMaxDark=" << kMaxDark << "\nGamePal=TORVE.PAL\n";
    for (int32_t k = 0; k < kShades; k++) {
        std::vector<uint8_t> pal = ReadFile(gFolder / (std::string(kShadeNames[k]) + ".PAL"));
        // Rejects a missing or odd-sized palette before the copy, which takes its length from the
        // file.
        if (pal.size() != sizeof gShadePals[k]) return false;
        memcpy(gShadePals[k], pal.data(), pal.size());
    }
    // Flushing first makes the returned state cover the write to disk, not just the buffering.
    return bool(ini.flush());
}

}  // namespace

int main(int argc, char** argv) {
    uint8_t pal[768];
    MakeGamePalette(pal);
    memcpy(gGamePal, pal, sizeof pal);

    if (!MakeFolder()) {
        fprintf(stderr, "cannot make the palettes in %s\n", gFolder.c_str());
        fs::remove_all(gFolder);
        return 1;
    }
    // A difference does not stop the program: it is printed, the timings still run, and the exit
    // code becomes 1. Since &= does not short-circuit, the later tables are compared even after a
    // mismatch.
    bool same = SameBytes(
        "TLU 50%", kTLUSize, [](uint8_t* t) { lutBuildTLU(50, t); },
        [](uint8_t* t) { ExhaustiveTLU(50, t); });
    same &= SameBytes(
        "FLU 32,80", kFLUSize, [](uint8_t* t) { lutBuildFLU(32, 80, t); },
        [](uint8_t* t) { ExhaustiveFLU(32, 80, t); });
    same &= SameBytes(
        "14 PLUs of 64 rows", size_t(kShades) * kPLUSize,
        [](uint8_t* t) {
            for (int32_t k = 0; k < kShades; k++)
                lutBuildPLU(gShadePals[k], kLookups, kMaxDark, t + k * kPLUSize);
        },
        [](uint8_t* t) {
            for (int32_t k = 0; k < kShades; k++) ExhaustivePLU(gShadePals[k], t + k * kPLUSize);
        });

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Only now can the folder go, because BM_PLU_Processes runs its programs in it.
    fs::remove_all(gFolder);

    for (const char* table : {"TLU", "FLU", "PLU"}) {
        std::string name = std::string("BM_") + table;
        // A benchmark that was filtered out has no entry, so the lookup yields 0 and the test
        // below drops the whole line, which also avoids dividing by zero.
        double mine = reporter.times[name + "_Lutgen"],
               plain = reporter.times[name + "_Exhaustive"];
        if (mine > 0 && plain > 0)
            printf("%s: lutgen %.2f ms, exhaustive %.2f ms, %.1fx faster\n", table, mine, plain,
                   plain / mine);
    }
    return same && gProcessesSame ? 0 : 1;
}
