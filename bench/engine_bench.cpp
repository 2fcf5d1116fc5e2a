// Speed of the sprite renderer on every instruction set the CPU runs, against
// copies of the same bytes in the same pieces, in one run. Every draw is
// rendered: the engine keeps nothing from one call to the next.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/hooks.h"
#include "target.h"

// The program's hooks: plain memory, tiles already in memory, shade row = shade.
// Fresh tiles: while gFresh is set, a tile with a pool is handed out as the
// pool's next one in turn.
struct Pool {
    size_t tileBytes = 0;
    size_t count = 0, next = 0;
    std::vector<uint8_t> pixels;
};
static Pool gPools[5];  // by tile
static bool gFresh;

void* kmalloc(int32_t size) {
    return new uint8_t[size];
}
uint8_t* loadtile(int32_t tile) {
    Pool& pool = gPools[tile];
    if (gFresh && pool.count) return pool.pixels.data() + pool.next++ % pool.count * pool.tileBytes;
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

// Tiles 1 to 4 are 8 x 8, 64 x 64, 128 x 128 and 16 x 16: a disc of colours in a
// transparent square. The last two have pools of 64 MB of distinct tiles of
// their size, more than the caches hold, so that fresh tiles come from memory.
constexpr int16_t kSmall = 1, kMedium = 2, kLarge = 3, kTiny = 4;
constexpr size_t kPoolBytes = size_t(64) << 20;
std::vector<uint8_t> gTiles[5];

void Paint(uint8_t* p, int size, int seed) {
    for (int u = 0; u < size; u++)
        for (int v = 0; v < size; v++) {
            const int du = 2 * u - size + 1, dv = 2 * v - size + 1;
            p[u * size + v] =
                du * du + dv * dv > size * size ? 255 : uint8_t(1 + (u * 3 + v + seed) % 250);
        }
}

void MakePool(int16_t tile) {
    Pool& pool = gPools[tile];
    pool.tileBytes = gTiles[tile].size();
    pool.count = kPoolBytes / pool.tileBytes;
    pool.pixels.resize(kPoolBytes);
    for (size_t k = 0; k < pool.count; k++)
        Paint(pool.pixels.data() + k * pool.tileBytes, tilesizx[tile], int(k));
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    initengine(1, 640, 400);
    fixtransluscence();
    for (auto [tile, size] : {std::pair(kSmall, 8), std::pair(kMedium, 64), std::pair(kLarge, 128),
                              std::pair(kTiny, 16)}) {
        gTiles[tile].resize(size_t(size) * size);
        Paint(gTiles[tile].data(), size, 0);
        tilesizx[tile] = tilesizy[tile] = int16_t(size);
        waloff[tile] = gTiles[tile].data();
    }
    MakePool(kMedium);
    MakePool(kLarge);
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
    bool fresh = false;  // each sprite drawn with the next tile of its pool
};

// The editor's frame: eight 128 x 128 layers in the 320 x 200 space, as ZFA::Draw makes them.
std::vector<SPRITE> EditorFrame(const int16_t (&angles)[8]) {
    const int32_t at[8][2] = {{160, 100}, {120, 80}, {200, 80},  {120, 120},
                              {200, 120}, {160, 60}, {160, 140}, {100, 100}};
    std::vector<SPRITE> frame;
    for (int i = 0; i < 8; i++)
        frame.push_back({kLarge, at[i][0], at[i][1], 65536, angles[i], RS_SCALE});
    return frame;
}

// Angles 1 .. 2047 at random, the same in every run.
const int16_t (&RandomAngles())[8] {
    static int16_t angles[8];
    std::mt19937 rng(2027);
    for (int16_t& a : angles) a = int16_t(std::uniform_int_distribution<int>(1, 2047)(rng));
    return angles;
}

const int16_t kUpright[8] = {0, 0, 0, 1024, 0, 0, 0, 512};
const int16_t kAnyAngles[8] = {100, 300, 700, 1100, 1500, 1900, 33, 850};

const Case kCases[] = {
    {"64x64 unscaled", {{kMedium, 320, 200, 65536, 0, 0}}},
    {"64x64 unscaled, fresh tiles", {{kMedium, 320, 200, 65536, 0, 0}}, true},
    {"64x64 mirrored", {{kMedium, 320, 200, 65536, 0, RS_YFLIP}}},
    {"64x64 half turn, mirrored", {{kMedium, 320, 200, 65536, 1024, RS_YFLIP}}},
    {"64x64 zoom 2", {{kMedium, 320, 200, 131072, 0, 0}}},
    {"64x64 zoom 0.5", {{kMedium, 320, 200, 32768, 0, 0}}},
    {"64x64 zoom 0.5 angle 100", {{kMedium, 320, 200, 32768, 100, 0}}},
    {"64x64 angle 256", {{kMedium, 320, 200, 65536, 256, 0}}},
    {"64x64 angle 100", {{kMedium, 320, 200, 65536, 100, 0}}},
    {"64x64 angle 100, fresh tiles", {{kMedium, 320, 200, 65536, 100, 0}}, true},
    {"64x64 angle 100 mirrored", {{kMedium, 320, 200, 65536, 100, RS_YFLIP}}},
    {"64x64 translucent", {{kMedium, 320, 200, 65536, 0, RS_TRANS}}},
    {"64x64 translucent angle 100", {{kMedium, 320, 200, 65536, 100, RS_TRANS}}},
    {"8x8 unscaled", {{kSmall, 320, 200, 65536, 0, 0}}},
    {"8x8 angle 100", {{kSmall, 320, 200, 65536, 100, 0}}},
    {"8x8 zoom 2", {{kSmall, 320, 200, 131072, 0, 0}}},
    {"8x8 zoom 4", {{kSmall, 320, 200, 262144, 0, 0}}},
    {"8x8 zoom 4 angle 100", {{kSmall, 320, 200, 262144, 100, 0}}},
    {"16x16 unscaled", {{kTiny, 320, 200, 65536, 0, 0}}},
    {"16x16 angle 100", {{kTiny, 320, 200, 65536, 100, 0}}},
    {"16x16 zoom 2 angle 100", {{kTiny, 320, 200, 131072, 100, 0}}},
    {"editor frame", EditorFrame(kUpright)},
    {"editor frame, any angles", EditorFrame(kAnyAngles)},
    {"editor frame, random angles", EditorFrame(RandomAngles())},
    {"editor frame, random angles, fresh tiles", EditorFrame(RandomAngles()), true},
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
    gFresh = c->fresh;
    for (auto _ : state) {
        for (const SPRITE& s : c->sprites) Draw(s);
        benchmark::ClobberMemory();
    }
    gFresh = false;
    engUseTarget(engTargets().back());
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels);
}

// The pieces copied from one page to another of the same pitch; for fresh
// tiles from the pool of the draw's tiles in turn, as many bytes as a piece.
void BM_Copy(benchmark::State& state, const Case* c, const std::vector<Piece>* pieces) {
    const size_t size = size_t(xdim) * ydim;
    std::vector<uint8_t> from(size, 7), to(size);
    const Pool& pool = gPools[c->sprites.front().tile];
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        for (const Piece& p : *pieces) {
            const uint8_t* source = from.data() + p.at;
            if (c->fresh) {
                if (next + size_t(p.n) > kPoolBytes) next = 0;
                source = pool.pixels.data() + next;
                next += size_t(p.n);
            }
            std::memcpy(to.data() + p.at, source, size_t(p.n));
        }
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
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), BM_Copy, &kCases[i], &pieces[i])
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
    std::printf("%-42s %8s %8s", "case", "pixels", "memcpy");
    for (int64_t target : targets) std::printf(" %16s", engTargetName(target));
    std::printf("\n");
    for (size_t i = 0; i < std::size(kCases); i++) {
        const std::string name = kCases[i].name;
        const double pixels = double(Pixels(pieces[i]));
        auto copy = summary.seconds.find("memcpy/" + name);
        if (copy == summary.seconds.end()) continue;
        const double m = copy->second * 1e9 / pixels;
        std::printf("%-42s %8.0f %8.4f", name.c_str(), pixels, m);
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
