// The master interrupt controller (8259A) at port 20h: IRQ 0..7 by priority,
// IRQ 0 highest. Called with an IrqLock held.
#pragma once
#include <cstdint>

// A device asks for its interrupt (edge: one request waits until delivered).
void picRequest(int irq);
// The interrupt to deliver now, or -1: requested, and above every interrupt
// still in service. Accepting it moves it from requested to in service.
int picPending();
void picAccept(int irq);

// Port 20h: 20h is the non-specific end of interrupt, which ends the
// interrupt of highest priority in service.
void picPortOut(uint8_t value);

// Bits of the interrupts in service (for tests).
uint8_t picInService();
