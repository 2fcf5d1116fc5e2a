// Vectors, cli/sti and the interrupt lock, with the BIOS handlers behind 08h and 09h.
#include "pc/irq.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace {

std::mutex gMutex;
std::condition_variable gFree;
std::thread::id gOwner;  // the thread holding the interrupt lock, if any

// Used only by the owner.
int gLocks;  // IrqLocks it holds
bool gCli;   // its main flow is between cli and sti
int gDepth;  // handlers running

std::atomic<PcInterruptHandler> gVectors[256];

constexpr uint32_t kBdaMidnight = 0x470;     // set when the tick count passes midnight
constexpr uint32_t kTicksPerDay = 0x1800B0;  // 24 hours at 65536 input clocks a tick
constexpr uint8_t kEndOfInterrupt = 0x20;

void BiosTimerHandler() {
    uint32_t ticks = pcPeek32(kBdaTickCount) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        pcPoke8(kBdaMidnight, 1);
    }
    pcPoke32(kBdaTickCount, ticks);
    pcOutp(0x20, kEndOfInterrupt);
}

void BiosKeyboardHandler() {
    pcInp(0x60);
    pcOutp(0x20, kEndOfInterrupt);
}

// A vector never set holds the BIOS handler, if there is one.
PcInterruptHandler Vector(int vector) {
    if (const PcInterruptHandler handler = gVectors[vector]) return handler;
    if (vector == kIrqBase) return BiosTimerHandler;
    if (vector == kIrqBase + 1) return BiosKeyboardHandler;
    return nullptr;
}

bool OwnedByMe() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gOwner == std::this_thread::get_id();
}

bool Acquire(const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> lock(gMutex);
    gFree.wait(lock, [stop] { return gOwner == std::thread::id() || (stop && *stop); });
    if (stop && *stop) return false;
    gOwner = std::this_thread::get_id();
    return true;
}

void Release() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gOwner = std::thread::id();
    }
    gFree.notify_all();
}

// Runs the handlers of pending interrupts, highest priority first.
void Deliver() {
    while (gDepth == 0) {
        const int irq = picPending();
        if (irq < 0) return;
        picAccept(irq);
        const PcInterruptHandler handler = Vector(kIrqBase + irq);
        gDepth++;
        if (handler) handler();
        gDepth--;
    }
}

// The owner lets go when nothing of its own still holds the lock.
void DeliverAndRelease() {
    if (gLocks > 0 || gCli || gDepth > 0) return;
    Deliver();
    Release();
}

}  // namespace

PcInterruptHandler pcGetVect(int vector) {
    if (vector == kIrqBase) pitStart();
    return Vector(vector & 0xFF);
}

void pcSetVect(int vector, PcInterruptHandler handler) {
    if (vector == kIrqBase) pitStart();
    gVectors[vector & 0xFF] = handler;
}

void pcChainIntr(PcInterruptHandler handler) {
    handler();
}

void pcCli() {
    if (OwnedByMe()) {
        if (gDepth == 0) gCli = true;
        return;
    }
    Acquire(nullptr);
    gCli = true;
}

void pcSti() {
    if (!OwnedByMe() || gDepth > 0 || !gCli) return;
    gCli = false;
    DeliverAndRelease();
}

IrqLock::IrqLock(const std::atomic<bool>* stop) {
    if (!OwnedByMe() && !Acquire(stop)) return;
    gLocks++;
    held_ = true;
}

IrqLock::~IrqLock() {
    if (!held_) return;
    gLocks--;
    DeliverAndRelease();
}

void irqWakeWaiters() {
    { std::lock_guard<std::mutex> lock(gMutex); }
    gFree.notify_all();
}
