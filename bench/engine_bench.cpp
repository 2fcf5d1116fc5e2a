// Speed of the sprite renderer on every instruction set the CPU runs, against
// copies of the same bytes in the same pieces, in one run. Every draw is
// rendered: the engine keeps nothing from one call to the next.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/hooks.h"
#include "target.h"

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

void Draw(const SPRITE& s, uint8_t extra = 0) {
    rotatesprite(s.x << 16, s.y << 16, s.z, s.a, s.tile, 4, 0, uint8_t(s.stat | extra), windowx1,
                 windowy1, windowx2, windowy2);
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
    {"64x64 angle 100", {{1, 320, 200, 65536, 100, 0}}},
    {"64x64 translucent", {{1, 320, 200, 65536, 0, RS_TRANS}}},
    {"64x64 translucent angle 100", {{1, 320, 200, 65536, 100, RS_TRANS}}},
    {"editor frame",
     {{2, 160, 100, 65536, 0, RS_SCALE},
      {2, 120, 80, 65536, 0, RS_SCALE},
      {2, 200, 80, 65536, 0, RS_SCALE},
      {2, 120, 120, 65536, 1024, RS_SCALE},
      {2, 200, 120, 65536, 0, RS_SCALE},
      {2, 160, 60, 65536, 0, RS_SCALE},
      {2, 160, 140, 65536, 0, RS_SCALE},
      {2, 100, 100, 65536, 512, RS_SCALE}}},
    {"editor frame, any angles",
     {{2, 160, 100, 65536, 100, RS_SCALE},
      {2, 120, 80, 65536, 300, RS_SCALE},
      {2, 200, 80, 65536, 700, RS_SCALE},
      {2, 120, 120, 65536, 1100, RS_SCALE},
      {2, 200, 120, 65536, 1500, RS_SCALE},
      {2, 160, 60, 65536, 1900, RS_SCALE},
      {2, 160, 140, 65536, 33, RS_SCALE},
      {2, 100, 100, 65536, 850, RS_SCALE}}},
};

// A run of screen pixels a sprite covers: where it starts on the page and how long it is.
struct Piece {
    int32_t at, n;
};

// The runs of each row of each sprite, transparent pixels included.
std::vector<Piece> Pieces(const Case& c) {
    Setup();
    auto* page = reinterpret_cast<uint8_t*>(frameplace);
    std::vector<Piece> pieces;
    for (const SPRITE& s : c.sprites) {
        clearview(0);
        Draw(s, RS_NOMASK);  // every tile colour differs from the background
        for (int32_t y = 0; y < ydim; y++) {
            const uint8_t* row = page + ylookup[y];
            for (int32_t x = 0; x < xdim;) {
                if (!row[x]) {
                    x++;
                    continue;
                }
                const int32_t start = x;
                while (x < xdim && row[x]) x++;
                pieces.push_back({ylookup[y] + start, x - start});
            }
        }
    }
    clearview(0);
    return pieces;
}

int64_t Pixels(const std::vector<Piece>& pieces) {
    int64_t n = 0;
    for (const Piece& p : pieces) n += p.n;
    return n;
}

void BM_Draw(benchmark::State& state, const Case* c, int64_t pixels, int64_t target) {
    Setup();
    engUseTarget(target);
    for (auto _ : state) {
        for (const SPRITE& s : c->sprites) Draw(s);
        benchmark::ClobberMemory();
    }
    engUseTarget(engTargets().back());
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels);
}

// The pieces copied from one page to another of the same pitch.
void BM_Copy(benchmark::State& state, const std::vector<Piece>* pieces) {
    const size_t size = size_t(xdim) * ydim;
    std::vector<uint8_t> from(size, 7), to(size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        for (const Piece& p : *pieces)
            std::memcpy(to.data() + p.at, from.data() + p.at, size_t(p.n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Pixels(*pieces));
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
    Setup();
    const std::vector<int64_t> targets = engTargets();
    std::vector<std::vector<Piece>> pieces;
    for (const Case& c : kCases) pieces.push_back(Pieces(c));
    for (size_t i = 0; i < std::size(kCases); i++) {
        const std::string name = kCases[i].name;
        // Medians of several runs: the machine may be shared.
        for (int64_t target : targets)
            benchmark::RegisterBenchmark((engTargetName(target) + ("/" + name)).c_str(), BM_Draw,
                                         &kCases[i], Pixels(pieces[i]), target)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), BM_Copy, &pieces[i])
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    }
    // Runs of the draws and of the copies taken turn about, so that a busy
    // spell of a shared machine weighs on all alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\nns per pixel, and in brackets the ratio to copying the same pieces\n");
    std::printf("%-28s %8s %8s", "case", "pixels", "memcpy");
    for (int64_t target : targets) std::printf(" %16s", engTargetName(target));
    std::printf("\n");
    for (size_t i = 0; i < std::size(kCases); i++) {
        const std::string name = kCases[i].name;
        const double pixels = double(Pixels(pieces[i]));
        auto copy = summary.seconds.find("memcpy/" + name);
        if (copy == summary.seconds.end()) continue;
        const double m = copy->second * 1e9 / pixels;
        std::printf("%-28s %8.0f %8.4f", name.c_str(), pixels, m);
        for (int64_t target : targets) {
            auto draw = summary.seconds.find(engTargetName(target) + ("/" + name));
            if (draw == summary.seconds.end()) {
                std::printf(" %16s", "-");
                continue;
            }
            const double d = draw->second * 1e9 / pixels;
            std::printf(" %7.4f (%5.1fx)", d, d / m);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
