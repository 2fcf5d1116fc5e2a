// The programmable interval timer (8254), channel 0 at ports 40h/43h, whose
// output raises IRQ 0 at 1,193,180 Hz divided by the programmed divisor.
//
// The timer starts counting when it is first used (a port access, or vector
// 08h read or set). It runs in real time from its own thread, or on a virtual
// clock that only pitAdvance moves: the virtual clock is used in scripted runs
// and whenever pitUseVirtualClock was called.
#pragma once
#include <cstdint>

inline constexpr uint32_t kPitClock = 1193180;  // input clocks per second

void pitPortOut(uint16_t port, uint8_t value);

// Switches to the virtual clock (stopping the real-time thread if it runs).
void pitUseVirtualClock();
// Moves the virtual clock on by `clocks` input clocks, raising every IRQ 0
// that falls due on the way, in this thread. Nothing happens in real time.
void pitAdvance(uint64_t clocks);

// The divisor of channel 0 (1..65536; 65536 at start and for a written 0).
uint32_t pitDivisor();
// Makes sure the timer runs (see above).
void pitStart();
