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

// A pointer that follows the host's (a window that has not captured the mouse).
// Button changes come as they happen: each is seen by one 03h call, so a press
// and release between two calls reads down at the first and up at the second.
// The position is where the host pointer stands in the picture, in 1/65536 of
// its width and height; it holds until relative motion (mouseDriverMove) comes.
void mouseDriverHostButtons(uint8_t buttons);
void mouseDriverHostPlace(int32_t x, int32_t y);
// The host pointer's place, false while the pointer moves by mickeys.
bool mouseDriverHostPointer(int32_t* x, int32_t* y);
