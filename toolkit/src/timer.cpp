// Timer handler with client scheduling and chaining to the BIOS clock.
#include "toolkit/timer.h"

#include <atomic>
#include <cstdlib>

#include "pc/dpmi.h"
#include "pc/irq.h"
#include "pc/pit.h"
#include "pc/ports.h"

// The linker provides the __start_ and __stop_ symbols for a section with such a name, which gives
// the handler's extent for locking. Inlining would move the code out of that range.
#define TIMER_HANDLER_CODE __attribute__((section("timer_handler_code"), noinline))
extern "C" const char __start_timer_handler_code[], __stop_timer_handler_code[];

static CLIENT_INFO client[kMaxClients];
static volatile int32_t nClients;
static int32_t timerRate;
static int32_t timerPITValue = 0x10000;
// PIT clocks left until the old handler is due again; it is owed one call per 0x10000 clocks.
static int32_t chainCount;
static bool timerActive;
static PcInterruptHandler oldTimerHandler;

// Each client's count drops by its rate per interrupt and gains timerRate when it falls below
// zero, which spreads the calls evenly. With timerRate 100 and a client at 40, the count runs 60,
// 20, 80, 40, 0, 60, with calls on interrupts 1, 3 and 6: two in five.
TIMER_HANDLER_CODE static void TimerHandler() {
    for (int32_t i = 0; i < nClients; i++) {
        CLIENT_INFO& c = client[i];
        c.count -= c.rate;
        if (c.count < 0) {
            // At the standard rate (timerRate 0) every call is due; adding the
            // client's own rate keeps the count from running away.
            c.count += timerRate ? timerRate : c.rate;
            c.function();
        }
    }
    // With timerPITValue 0x4000 one interrupt in four is chained, so the BIOS clock keeps its
    // usual pace. A chained handler acknowledges the interrupt itself; otherwise the write to port
    // 0x20 does.
    chainCount -= timerPITValue;
    if (chainCount < 0) {
        chainCount += 0x10000;
        pcChainIntr(oldTimerHandler);
    } else {
        pcOutp(0x20, 0x20);
    }
}

static void ProgramChip(uint32_t divisor) {
    pcOutp(0x43, 0x36);  // channel 0, low then high byte, square wave, binary
    pcOutp(0x40, uint8_t(divisor));
    pcOutp(0x40, uint8_t(divisor >> 8));
}

// The argument is only a lower bound: the fastest client wins, so 0 means whatever the clients
// need. Rates from 1 to 18 leave the chip as it is, since they lie below the slowest rate a 16-bit
// divisor gives.
void timerSetRate(int32_t rate) {
    if (!timerActive) return;
    for (int32_t i = 0; i < nClients; i++)
        if (client[i].rate > rate) rate = client[i].rate;
    if (rate == 0) {
        pcCli();
        timerRate = 0;
        timerPITValue = 0x10000;
        // The chip counts a divisor of 0 as 65536, which is why timerPITValue holds 0x10000 beside
        // it. Interrupts stay off so that the handler never sees a rate and a divisor that
        // disagree.
        ProgramChip(0);
        pcSti();
    } else if (rate > 18) {
        pcCli();
        timerRate = rate;
        timerPITValue = int32_t(kPitClock) / rate;
        ProgramChip(uint32_t(timerPITValue));
        pcSti();
    }
}

void timerRegisterClient(TIMER_CLIENT function, int32_t rate) {
    if (nClients >= kMaxClients) return;
    client[nClients] = CLIENT_INFO{function, 0, rate};
    std::atomic_thread_fence(std::memory_order_release);  // the entry is whole before it counts
    nClients = nClients + 1;
    // Before timerInstall this call does nothing; the install then picks up the rates already
    // registered.
    if (rate > timerRate) timerSetRate(rate);
}

static int32_t FindClient(TIMER_CLIENT function) {
    for (int32_t i = 0; i < nClients; i++)
        if (client[i].function == function) return i;
    return -1;
}

void timerRemoveClient(TIMER_CLIENT function) {
    const int32_t index = FindClient(function);
    if (index < 0) return;
    // An interrupt during the shift could find a client twice in the table, or count an entry that
    // has already moved.
    pcCli();
    for (int32_t i = index; i + 1 < nClients; i++) client[i] = client[i + 1];
    nClients = nClients - 1;
    pcSti();
    timerSetRate(0);
}

void timerSetClientRate(TIMER_CLIENT function, int32_t rate) {
    const int32_t index = FindClient(function);
    if (index < 0) return;
    pcCli();
    client[index].rate = rate;
    pcSti();
    timerSetRate(0);
}

// What TimerHandler itself touches, since a page fault inside an interrupt cannot be served. The
// clients' own functions and data are not in this list.
static const DPMI_REGION kLocked[] = {
    {uintptr_t(client), sizeof client},
    {uintptr_t(&nClients), sizeof nClients},
    {uintptr_t(&timerRate), sizeof timerRate},
    {uintptr_t(&timerPITValue), sizeof timerPITValue},
    {uintptr_t(&chainCount), sizeof chainCount},
    {uintptr_t(&oldTimerHandler), sizeof oldTimerHandler},
    {uintptr_t(__start_timer_handler_code),
     uint32_t(__stop_timer_handler_code - __start_timer_handler_code)},
};

void timerInstall() {
    if (timerActive) return;
    // Set before timerSetRate, which returns at once while the timer is inactive. The regions are
    // locked before the vector can lead to the handler.
    timerActive = true;
    for (const DPMI_REGION& r : kLocked)
        dpmiLockRegion(reinterpret_cast<const void*>(r.linear), r.size);
    timerSetRate(0);
    oldTimerHandler = pcGetVect(0x08);
    pcSetVect(0x08, TimerHandler);
    std::atexit(timerRemove);
}

void timerRemove() {
    if (!timerActive) return;
    pcCli();
    timerRate = 0;  // the state follows the chip back to the standard rate
    timerPITValue = 0x10000;
    // The chip returns to the standard rate before the old handler takes over the vector, as that
    // handler counts every interrupt as one clock tick. Unlocking waits until TimerHandler can no
    // longer be entered.
    ProgramChip(0);
    pcSti();
    pcSetVect(0x08, oldTimerHandler);
    for (const DPMI_REGION& r : kLocked)
        dpmiUnlockRegion(reinterpret_cast<const void*>(r.linear), r.size);
    oldTimerHandler = nullptr;
    timerActive = false;
}
