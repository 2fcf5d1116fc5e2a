// The mouse driver on interrupt 33h: 00h reset and detect, 03h buttons and
// position, 0Bh motion counters in mickeys since the last call.
//
// TORVE_MOUSE=none leaves the driver out: interrupt 33h then answers nothing.
#pragma once
#include <cstdint>

#include "pc/int386.h"

void mouseDriverService(REGS& regs);  // 33h

// Input from the back-ends: motion in mickeys (the counters saturate at the
// 16-bit limits) and the button state (bit 0 left, 1 right, 2 middle).
void mouseDriverMove(int32_t dx, int32_t dy);
void mouseDriverButtons(uint8_t buttons);
