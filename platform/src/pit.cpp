// Interval timer, channel 0: IRQ 0 from a monotonic clock or a virtual one.
#include "pc/pit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "pc/irq.h"
#include "pc/pic.h"
#include "pc/script.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kNsPerSecond = 1000000000;
// After a stall the timer catches up at most a quarter of a second.
constexpr uint64_t kMaxCatchUp = kPitClock / 4;

std::mutex gMutex;  // the timer's state; never held while taking the interrupt lock
std::condition_variable gChanged;
std::atomic<bool> gStarted{false};
std::atomic<bool> gStop{false};
std::thread gThread;
bool gVirtual;
bool gForceVirtual;
Clock::time_point gBase;  // clock 0 in real time
uint64_t gVirtualNow;     // input clocks on the virtual clock
uint64_t gPeriodStart;    // clock at which the running count began
uint32_t gDivisor = 0x10000;
uint8_t gAccess = 3;  // 1 low byte only, 2 high byte only, 3 low then high
bool gHighNext;
uint8_t gLow;

uint64_t RealNow() {
    const uint64_t ns = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - gBase).count());
    return ns / kNsPerSecond * kPitClock + ns % kNsPerSecond * kPitClock / kNsPerSecond;
}

uint64_t Now() {
    return gVirtual ? gVirtualNow : RealNow();
}

// The real time at which `clock` is reached (rounded up).
Clock::time_point TimeOf(uint64_t clock) {
    const uint64_t ns = clock / kPitClock * kNsPerSecond +
                        (clock % kPitClock * kNsPerSecond + kPitClock - 1) / kPitClock;
    return gBase + std::chrono::nanoseconds(ns);
}

void Load(uint32_t count) {
    gDivisor = count ? count : 0x10000;
    gPeriodStart = Now();
    gChanged.notify_all();
}

// Takes one interrupt that has fallen due by `now`, if any.
bool TakeDue(uint64_t now) {
    if (now - gPeriodStart < gDivisor) return false;
    gPeriodStart += gDivisor;
    return true;
}

void RaiseIrq0(const std::atomic<bool>* stop) {
    IrqLock lock(stop);
    if (lock.held()) picRequest(0);
}

void Run() {
    std::unique_lock<std::mutex> lock(gMutex);
    while (!gStop) {
        const uint64_t now = RealNow();
        const uint64_t limit = std::max<uint64_t>(kMaxCatchUp, gDivisor);
        if (now - gPeriodStart > limit) gPeriodStart = now - limit;
        if (!TakeDue(now)) {
            gChanged.wait_until(lock, TimeOf(gPeriodStart + gDivisor));
            continue;
        }
        lock.unlock();
        RaiseIrq0(&gStop);
        lock.lock();
    }
}

void Stop() {
    if (!gThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gStop = true;
    }
    gChanged.notify_all();
    irqWakeWaiters();
    gThread.join();
    gStop = false;
}

}  // namespace

void pitStart() {
    if (gStarted.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gStarted) return;
    gVirtual = gForceVirtual || scriptActive();
    gBase = Clock::now();
    gPeriodStart = 0;
    if (!gVirtual) {
        gThread = std::thread(Run);
        std::atexit(Stop);
    }
    gStarted.store(true, std::memory_order_release);
}

void pitUseVirtualClock() {
    Stop();
    std::lock_guard<std::mutex> lock(gMutex);
    gForceVirtual = true;
    if (gStarted && !gVirtual) gVirtualNow = RealNow();
    gVirtual = true;
}

void pitAdvance(uint64_t clocks) {
    pitStart();
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gVirtual) return;
        gVirtualNow += clocks;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (!TakeDue(gVirtualNow)) return;
        }
        RaiseIrq0(nullptr);
    }
}

uint32_t pitDivisor() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gDivisor;
}

void pitPortOut(uint16_t port, uint8_t value) {
    pitStart();
    std::lock_guard<std::mutex> lock(gMutex);
    if (port == 0x43) {
        // Channels 1 and 2 and the read-back command are not wired; a latch
        // command has nothing to do, since nothing reads the count.
        const uint8_t access = (value >> 4) & 3;
        if ((value >> 6) != 0 || access == 0) return;
        gAccess = access;
        gHighNext = false;
        return;
    }
    switch (gAccess) {
        case 1:
            Load(value);
            break;
        case 2:
            Load(uint32_t(value) << 8);
            break;
        default:
            if (!gHighNext) {
                gLow = value;
                gHighNext = true;
            } else {
                gHighNext = false;
                Load(uint32_t(gLow) | uint32_t(value) << 8);
            }
            break;
    }
}
