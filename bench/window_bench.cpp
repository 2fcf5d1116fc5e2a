// Cost of the window back-end for a program that only flips pages: the
// process's CPU time over the wall time of the loop.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pc/display.h"
#include "pc/ports.h"
#include "pc/window.h"
#include "xvfb.h"

namespace {

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each iteration flips 60 pages of 640 x 400: the same page again (a loop
// that does nothing else), or a page a little different each time.
void PageFlips(benchmark::State& state, bool changing) {
    // One private X server for the run when there is no display.
    static const std::unique_ptr<Xvfb> server =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ? nullptr
                                                                 : std::make_unique<Xvfb>();
    DisplayBackend* window = windowBackendCreate(&windowPlatform(), nullptr);
    if (!window) {
        state.SkipWithError("no display for a window (Xvfb missing?)");
        return;
    }
    displaySetBackend(window);
    displayOpen(640, 400);
    pcOutp(0x3C8, 0);  // a grey ramp, so that every index shows
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) pcOutp(0x3C9, uint8_t(i / 4));
    std::vector<uint8_t> page(640 * 400);
    for (size_t i = 0; i < page.size(); i++) page[i] = uint8_t(i * 7 / 640);
    displayPresent(page.data(), 640);

    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; i++, frames++) {
            if (changing) page[size_t(frames * 641 % int64_t(page.size()))] ^= 0xFF;
            displayPresent(page.data(), 640);
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
    state.counters["frames_per_second"] = double(frames) / wall;
    displayClose();
    displaySetBackend(nullptr);
}

void BM_IdlePageFlips(benchmark::State& state) {
    PageFlips(state, false);
}
void BM_ChangingPageFlips(benchmark::State& state) {
    PageFlips(state, true);
}

// The colours of one 640 x 400 frame, as a window shows every changed frame.
void BM_FrameToRgb(benchmark::State& state) {
    std::vector<uint8_t> pixels(640 * 400);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 / 640 + i % 13);
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; i++) palette[i] = i * 0x010203u & 0xFFFFFF;
    std::vector<uint32_t> rgb(pixels.size());
    for (auto _ : state) {
        displayToRgb({pixels.data(), palette, 640, 400}, rgb.data(), 640);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FrameToRgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePageFlips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ChangingPageFlips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
