// The editor's pictures: one tile picker screen at 20 and at 64 pixels a cell,
// and one editor frame of an eight-layer animation, flipped to the null
// back-end. Each iteration also copies the 256,000-byte screen with memcpy,
// turn about with the work, and the counter x_copy is the work's time over
// the copy's. The frame over the onion skin of the frame before, magnified
// 4x, is drawn turn about with the plain frame: x_plain is its time over the
// plain one's. From frame 1 to 2 the door at the origin opens a little, the
// spark turns and the flames change; with argument 1 (frames 3 and 4) the
// backdrop pans as well, so the whole skin is drawn.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "artwriter.h"
#include "editframe.h"
#include "enginetables.h"
#include "engine/build.h"
#include "globals.h"
#include "options.h"
#include "pc/display.h"
#include "pick.h"
#include "proctime.h"
#include "rffwrite.h"
#include "screen.h"
#include "testutil.h"
#include "tile.h"
#include "toolkit/zheap.h"

namespace {

constexpr int kW = 640, kH = 400;
constexpr int kTiles = 640;  // one screen of 20-pixel cells

// Tile t: every tenth 320 x 200 (shrunk in both cell sizes), the others
// from 8 x 8 to 72 x 68 (some shrunk at 20 and at 64).
ArtTile BenchTile(int32_t t) {
    const int16_t w = t % 10 == 0 ? 320 : int16_t(8 + t % 65);
    const int16_t h = t % 10 == 0 ? 200 : int16_t(8 + t * 7 % 61);
    Bytes px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 7 + size_t(t) * 13);
    return ArtTile(w, h, 0, px);
}

Bytes Palette() {
    Bytes pal;
    for (int i = 0; i < 768; i++) pal.push_back(uint8_t(i * 5 / 3));
    return pal;
}

TILE_FRAME Layer(int32_t id, int32_t x, int32_t y, int32_t flags = 0, int32_t zoom = 0x10000,
                 int16_t angle = 0) {
    return {id, x, y, zoom, flags, 0, 0, angle};
}

// The editor on a data set of its own, as the program starts it.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    static TempDir dir;
    if (chdir(dir.path().c_str()) != 0) abort();
    WriteBytes(
        dir / "TORVE.RFF",
        rffBuild(EngineTables(Palette(), [](int, int r, int c) { return c * (64 - r) / 64; })));
    std::vector<ArtTile> art;
    for (int32_t t = 0; t < kTiles; t++) art.push_back(BenchTile(t));
    WriteBytes(dir / "TILES000.ART", MakeArt(0, art));

    displaySetBackend(nullptr);
    Resource::heap = new ZHeap(64 << 20);
    gSysRes.Init("TORVE.RFF", nullptr);
    if (!scrStartup(kW, kH, 0)) abort();
    for (int32_t i = 0; i < kMaxTiles; i++) tileIndex[i] = int16_t(i);
    tileIndexCount = kMaxTiles;

    // A backdrop over the whole view, a door, two torches, a shadow and a turning spark.
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    gZFA->Reset();
    gZFA->nFrames = 5;
    for (FRAME& f : std::span(gZFA->frames, 5)) {
        TILE_FRAME* l = f.layers;
        l[0] = Layer(10, -160, -100, kFlagTopLeft);
        l[1] = Layer(33, -16, 2, kFlagTopLeft);
        l[2] = Layer(41, 0, 52, kFlagTranslucent);
        l[3] = Layer(12, -70, 20);
        l[4] = Layer(24, -70, -8);
        l[5] = Layer(12, 70, 20);
        l[6] = Layer(24, 70, -8, kFlagFlipX);
        l[7] = Layer(7, 40, -50, 0, 0x18000, 256);
        f.triggerId = 12;
        f.soundId = 1201;
    }
    for (FRAME* f : {&gZFA->frames[2], &gZFA->frames[4]}) {
        f->layers[1].x = -14;
        f->layers[7].angle = 384;
        f->layers[4].id = f->layers[6].id = 25;
    }
    gZFA->frames[4].layers[0].x = -158;
}

// The screen copy the work is measured against, its buffers set apart so
// that the copy does not run into 4K aliasing.
struct ScreenCopy {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(2 * kW * kH + 8192, 7);
    uint8_t* from = buffer.data();
    uint8_t* to = buffer.data() + kW * kH + 4096 + 64;
    void Run() {
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, size_t(kW * kH));
        benchmark::ClobberMemory();
    }
};

// The work and the screen copy interleaved, in turn first, so that neither
// always finds what the other left in the cache; medians of each.
template <typename F>
void Timed(benchmark::State& state, F work) {
    Setup();
    work();  // tiles read into memory, as after the first picture
    ScreenCopy copy;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](auto run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    std::vector<double> worked, copied;
    for (auto _ : state) {
        const bool copyFirst = worked.size() % 2 == 1;
        if (copyFirst) copied.push_back(seconds([&] { copy.Run(); }));
        worked.push_back(seconds(work));
        if (!copyFirst) copied.push_back(seconds([&] { copy.Run(); }));
        state.SetIterationTime(worked.back());
    }
    state.counters["work_us"] = 1e6 * Median(worked);
    state.counters["copy_us"] = 1e6 * Median(copied);
    state.counters["x_copy"] = Median(worked) / Median(copied);
}

void BM_PickerScreen(benchmark::State& state) {
    const int32_t size = int32_t(state.range(0));
    Timed(state, [size] { tileDrawTileScreen(0, 0, size, tileIndexCount); });
}

void BM_EditorFrame(benchmark::State& state) {
    Timed(state, [] { DrawDemoEditFrame(1, 7); });
}

void BM_EditorFrameOnionSkin4x(benchmark::State& state) {
    const int32_t frame = state.range(0) ? 4 : 2;
    const VIEW_STATE skinned{4, ONION_PREVIOUS, false, 0, 0};
    auto draw = [frame](const VIEW_STATE& view) {
        gView = view;
        DrawDemoEditFrame(frame, 7);
    };
    Setup();
    draw(skinned);  // tiles read into memory
    using Clock = std::chrono::steady_clock;
    double worked = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        draw(skinned);
        const auto t1 = Clock::now();
        draw(VIEW_STATE{});
        const auto t2 = Clock::now();
        worked += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    gView = VIEW_STATE{};
    state.counters["x_plain"] = worked / plain;
    state.counters["plain_us"] = 1e6 * plain / double(state.iterations());
}

BENCHMARK(BM_PickerScreen)
    ->Arg(20)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorFrameOnionSkin4x)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
