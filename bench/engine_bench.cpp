// Speed of the sprite renderer against a plain copy of as many bytes, in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/hooks.h"

// The program's hooks: plain memory, tiles already in memory, shade row = shade.
void* kmalloc(int32_t size) {
    return new uint8_t[size];
}
uint8_t* loadtile(int32_t tile) {
    return waloff[tile];
}
int32_t animateoffs(int32_t, int32_t) {
    return 0;
}
int32_t getpalookup(int32_t, int32_t shade) {
    return std::clamp(shade, 0, 63);
}
static uint8_t gShade[64 * 256], gTrans[65536];
void loadpalette() {
    for (int r = 0; r < 64; r++)
        for (int i = 0; i < 256; i++) gShade[r * 256 + i] = uint8_t(std::max(i - r, 0));
    for (int i = 0; i < 65536; i++) gTrans[i] = uint8_t((i >> 8) / 2 + (i & 255) / 2);
    palookup[0] = gShade;
    numpalookups = 64;
    transluc = gTrans;
}
void faketimerhandler() {}
void uninitengine() {}

namespace {

// Tile 1 is 64 x 64 and tile 2 128 x 128: a disc of colours in a transparent square.
std::vector<uint8_t> gTiles[3];

void MakeTile(int16_t tile, int size) {
    auto& p = gTiles[tile];
    p.resize(size_t(size) * size);
    for (int u = 0; u < size; u++)
        for (int v = 0; v < size; v++) {
            const int du = 2 * u - size + 1, dv = 2 * v - size + 1;
            p[u * size + v] =
                du * du + dv * dv > size * size ? 255 : uint8_t(1 + (u * 3 + v) % 250);
        }
    tilesizx[tile] = tilesizy[tile] = int16_t(size);
    waloff[tile] = p.data();
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    initengine(1, 640, 400);
    fixtransluscence();
    MakeTile(1, 64);
    MakeTile(2, 128);
}

struct SPRITE {
    int16_t tile;
    int32_t x, y, z;
    int16_t a;
    uint8_t stat;
};

// `shift` moves the sprite by a fraction of a pixel (16.16).
void Draw(const SPRITE& s, uint8_t extra = 0, int32_t shift = 0) {
    rotatesprite((s.x << 16) + shift, s.y << 16, s.z, s.a, s.tile, 4, 0, uint8_t(s.stat | extra),
                 windowx1, windowy1, windowx2, windowy2);
}

struct Case {
    const char* name;
    std::vector<SPRITE> sprites;
};

// The editor's frame: eight 128 x 128 layers in the 320 x 200 space, as ZFA::Draw makes them.
const Case kCases[] = {
    {"64x64 unscaled", {{1, 320, 200, 65536, 0, 0}}},
    {"64x64 zoom 2", {{1, 320, 200, 131072, 0, 0}}},
    {"64x64 angle 256", {{1, 320, 200, 65536, 256, 0}}},
    {"64x64 translucent", {{1, 320, 200, 65536, 0, RS_TRANS}}},
    {"editor frame",
     {{2, 160, 100, 65536, 0, RS_SCALE},
      {2, 120, 80, 65536, 0, RS_SCALE},
      {2, 200, 80, 65536, 0, RS_SCALE},
      {2, 120, 120, 65536, 1024, RS_SCALE},
      {2, 200, 120, 65536, 0, RS_SCALE},
      {2, 160, 60, 65536, 0, RS_SCALE},
      {2, 160, 140, 65536, 0, RS_SCALE},
      {2, 100, 100, 65536, 512, RS_SCALE}}},
};

// Screen pixels the sprites of a case cover, transparent ones included.
int64_t Covered(const Case& c) {
    Setup();
    auto* page = reinterpret_cast<uint8_t*>(frameplace);
    int64_t n = 0;
    for (const SPRITE& s : c.sprites) {
        clearview(0);
        Draw(s, RS_NOMASK);  // every tile colour differs from the background
        n += std::count_if(page, page + xdim * ydim, [](uint8_t p) { return p != 0; });
    }
    clearview(0);
    return n;
}

// How the renderer runs: as the editor has it, the same draws repeated;
// every draw new to the kept renderings, each at another fraction of a
// pixel; every draw rendered without keeping it; that without the AVX-512
// kernels.
enum Mode { kRepeat, kMiss, kFirst, kPortable };
constexpr const char* kModeName[] = {"draw/", "miss/", "first/", "portable/"};
constexpr const char* kModeLabel[] = {"", " (miss)", " (first)", " (portable)"};

void BM_Draw(benchmark::State& state, const Case* c, int64_t pixels, Mode mode) {
    Setup();
    const bool simd = gEngineSimd;
    gEngineCache = mode == kRepeat || mode == kMiss;
    gEngineSimd = simd && mode != kPortable;
    int32_t shift = 0;
    for (auto _ : state) {
        if (mode == kMiss) shift = (shift + 1) & 0xFFFF;
        for (const SPRITE& s : c->sprites) Draw(s, 0, shift);
        benchmark::ClobberMemory();
    }
    gEngineSimd = simd;
    gEngineCache = true;
    state.counters["px"] = double(pixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels);
}

// The copy's buffers lie 64 bytes past a multiple of 4096 apart: some
// distances just below one make the CPU's string copy many times slower.
void BM_Copy(benchmark::State& state, int64_t bytes) {
    const size_t n = size_t(bytes), apart = ((n + 4095) & ~size_t(4095)) + 64;
    std::vector<uint8_t> buffer(apart + n + 4096, 7);
    uint8_t* from = buffer.data() + (-reinterpret_cast<uintptr_t>(buffer.data()) & 4095);
    for (auto _ : state) {
        benchmark::DoNotOptimize(from);
        std::memcpy(from + apart, from, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// Keeps the median time per iteration of every benchmark for the summary.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                seconds[r.run_name.function_name] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> pixels;
    for (const Case& c : kCases) {
        pixels.push_back(Covered(c));
        // Medians of several runs: the machine may be shared.
        for (Mode mode : {kRepeat, kMiss, kFirst, kPortable}) {
            if (mode == kPortable && !gEngineSimd) continue;  // the same as first/
            benchmark::RegisterBenchmark((kModeName[mode] + std::string(c.name)).c_str(), BM_Draw,
                                         &c, pixels.back(), mode)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark((std::string("memcpy/") + c.name).c_str(), BM_Copy,
                                     pixels.back())
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    }
    // Runs of the draws and of the copies taken turn about, so that a busy
    // spell of a shared machine weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\n%-30s %8s %10s %12s %7s\n", "case", "pixels", "ns/pixel", "copy ns/byte",
                "ratio");
    for (size_t i = 0; i < std::size(kCases); i++) {
        const std::string name = kCases[i].name;
        auto copy = summary.seconds.find("memcpy/" + name);
        if (copy == summary.seconds.end()) continue;
        const double m = copy->second * 1e9 / double(pixels[i]);
        for (Mode mode : {kRepeat, kMiss, kFirst, kPortable}) {
            auto draw = summary.seconds.find(kModeName[mode] + name);
            if (draw == summary.seconds.end()) continue;
            const double d = draw->second * 1e9 / double(pixels[i]);
            const std::string label = name + kModeLabel[mode];
            std::printf("%-30s %8lld %10.4f %12.4f %6.1fx\n", label.c_str(), (long long)pixels[i],
                        d, m, d / m);
        }
    }
    benchmark::Shutdown();
    return 0;
}
