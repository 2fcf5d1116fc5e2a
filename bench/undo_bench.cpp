// The editor's history on a full animation (1,024 frames, every layer in use):
// one undo and one redo of a change, each under 1 ms; the pass that records the
// change and the pass that finds nothing changed; a copy of the edit buffer as
// the same-run baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "undo.h"

namespace {

std::unique_ptr<ZFA> FullAnimation() {
    auto z = std::make_unique<ZFA>();
    memset(static_cast<void*>(z.get()), 0, sizeof(ZFA));
    z->nFrames = kMaxFrames;
    z->ticksPerFrame = 5;
    for (int32_t f = 0; f < kMaxFrames; f++)
        for (int32_t l = 0; l < kMaxLayers; l++) {
            TILE_FRAME& t = z->frames[f].layers[l];
            t.id = 1 + (f + l) % 5;
            t.x = f % 37 - l;
            t.y = l * 3 - f % 11;
            t.zoom = 0x10000;
        }
    return z;
}

// A history of `steps` layer moves; the animation is at the last one.
void Fill(UndoHistory& h, ZFA& z, int steps) {
    h.Reset(z);
    uint8_t modified = 1;
    for (int i = 0; i < steps; i++) {
        UNDO_STEP step;
        step.Note("move layer", {i % kMaxFrames, i % kMaxLayers});
        z.frames[i % kMaxFrames].layers[i % kMaxLayers].x += 1;
        h.Record(z, &step, {i % kMaxFrames, i % kMaxLayers}, &modified);
    }
}

using Clock = std::chrono::steady_clock;

// Undo (redo) timed alone, the redo (undo) that brings the animation back untimed.
void UndoRedo(benchmark::State& state, bool redo) {
    auto z = FullAnimation();
    UndoHistory h;
    Fill(h, *z, 256);
    uint8_t modified = 1;
    UNDO_CURSOR cursor;
    for (auto _ : state) {
        if (redo && !h.Undo(*z, &cursor, &modified)) state.SkipWithError("no step");
        const auto start = Clock::now();
        const char* name = redo ? h.Redo(*z, &cursor, &modified) : h.Undo(*z, &cursor, &modified);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(z->frames[cursor.frame]);
        if (!redo) h.Redo(*z, &cursor, &modified);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_Undo(benchmark::State& state) {
    UndoRedo(state, false);
}
void BM_Redo(benchmark::State& state) {
    UndoRedo(state, true);
}

// A pass after a command changed a layer: compared, snapshot taken, the oldest dropped.
void BM_RecordStep(benchmark::State& state) {
    auto z = FullAnimation();
    UndoHistory h;
    Fill(h, *z, 400);  // at the memory bound: every new step drops one
    uint8_t modified = 1;
    int i = 0;
    for (auto _ : state) {
        UNDO_STEP step;
        step.Note("shade", {i % kMaxFrames, 0});
        z->frames[i % kMaxFrames].layers[0].shade ^= 1;
        h.Record(*z, &step, {i % kMaxFrames, 0}, &modified);
        i++;
    }
    benchmark::DoNotOptimize(h.UndoSteps());
}

// A pass without a change: the buffer compared with the current state.
void BM_RecordNothing(benchmark::State& state) {
    auto z = FullAnimation();
    UndoHistory h;
    Fill(h, *z, 16);
    uint8_t modified = 1;
    for (auto _ : state) {
        UNDO_STEP step;
        h.Record(*z, &step, {}, &modified);
        benchmark::ClobberMemory();
    }
}

// Baseline: one copy of the whole edit buffer.
void BM_CopyBuffer(benchmark::State& state) {
    auto z = FullAnimation();
    std::vector<uint8_t> copy(sizeof(ZFA));
    for (auto _ : state) {
        memcpy(copy.data(), z.get(), sizeof(ZFA));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

#define RUNS ->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_CopyBuffer) RUNS;
BENCHMARK(BM_Undo)->UseManualTime() RUNS;
BENCHMARK(BM_Redo)->UseManualTime() RUNS;
BENCHMARK(BM_RecordStep) RUNS;
BENCHMARK(BM_RecordNothing) RUNS;

}  // namespace

// Runs taken turn about, so that a busy spell of a shared machine weighs on all alike.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
