// Hardware interrupts of the virtual PC: protected-mode vectors, cli/sti and
// the lock that the devices raising interrupts share with them.
//
// A handler runs with interrupts disabled, on the thread that raised its
// interrupt (the main flow for key and mouse input, the interval timer's own
// thread in real time), never at the same time as another handler or as main
// code between cli and sti.
#pragma once
#include <atomic>
#include <cstdint>

using PcInterruptHandler = void (*)();

inline constexpr int kIrqBase = 0x08;  // vector of IRQ 0 on the master controller

// Vector get/set; at start 08h and 09h hold the BIOS handlers (tick count at
// 0x46C; keyboard bytes read and dropped), each of which acknowledges the
// interrupt controller itself.
PcInterruptHandler pcGetVect(int vector);
void pcSetVect(int vector, PcInterruptHandler handler);
// Passes the interrupt on to the handler that was in force before.
void pcChainIntr(PcInterruptHandler handler);

// cli and sti of the main flow. They do not nest (a second cli is one cli);
// sti delivers what became pending meanwhile. Inside a handler both do nothing.
void pcCli();
void pcSti();

// Device side. While an IrqLock is held, device state may change and the
// interrupt controller may be asked for an interrupt; the last lock left on a
// thread delivers what became pending. Locks on one thread nest, and a lock
// taken inside cli..sti or inside a handler delivers nothing on its own.
class IrqLock {
public:
    // With `stop`, waiting for the lock gives up once *stop is true (see
    // irqWakeWaiters); held() then is false.
    explicit IrqLock(const std::atomic<bool>* stop = nullptr);
    ~IrqLock();
    IrqLock(const IrqLock&) = delete;
    IrqLock& operator=(const IrqLock&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// Wakes the threads waiting in an IrqLock so that they look at their stop flag.
void irqWakeWaiters();
