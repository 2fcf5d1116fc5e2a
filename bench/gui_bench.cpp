// One pass of the modal loop over the "Save Changes?" window (the picture
// restored, the window painted, the cursor drawn, the page flipped to a
// back-end that shows nothing, the picture copied again) against copying the
// 640 x 400 screen twice with memcpy, measured in the same run.
//
// /1 flips to the open display (which keeps each frame for captures); /0 with
// the display closed, where a flip only swaps the pages: the loop's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "guidata.h"
#include "pc/kbc.h"
#include "savechanges.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace {

using namespace guitest;
using Clock = std::chrono::steady_clock;

constexpr int kPasses =
    200;  // per dialog, below the key queue's 256; start and end spread over them

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Two copies of the screen, as the loop makes them, in seconds each time.
double TwoCopies() {
    std::vector<uint8_t> picture(size_t(kW) * kH, 7), frame(size_t(kW) * kH);
    constexpr int kRounds = 2000;
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kRounds; i++) {
        std::memcpy(frame.data(), picture.data(), frame.size());
        benchmark::ClobberMemory();
        std::memcpy(frame.data(), picture.data(), frame.size());
        benchmark::ClobberMemory();
    }
    return Seconds(t0) / kRounds;
}

void Press(uint8_t code) {
    kbcKeyEvent(code, true);
    kbcKeyEvent(code, false);
}

// A key for every pass that no widget takes (F1), then Esc to end the dialog.
void QueuePasses() {
    for (int i = 0; i < kPasses; i++) Press(0x3B);
    Press(0x01);
}

void ShowModalPass(benchmark::State& state) {
    TempDir dir;
    StartEngine();
    OpenGuiRes(dir / "GUI.RFF", {{"MOUSE1", ".ZBM", TestCursor()}, {"FONT1", ".ZFN", TestFont()}});
    keyInstall();
    Mouse::SetRange(kW, kH);
    const bool shown = state.range(0) != 0;
    if (!shown) displayClose();
    double modal = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        Window* window = NewSaveChangesWindow();
        QueuePasses();
        const Clock::time_point t0 = Clock::now();
        ShowModal(window);
        const double elapsed = Seconds(t0);
        state.SetIterationTime(elapsed);
        modal += elapsed;
        passes += kPasses;
        delete window;
    }
    keyRemove();
    if (!shown) scrSetGameMode();
    const double pass = modal / double(passes), copies = TwoCopies();
    state.counters["pass_us"] = pass * 1e6;
    state.counters["two_copies_us"] = copies * 1e6;
    state.counters["ratio"] = pass / copies;
}
BENCHMARK(ShowModalPass)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
