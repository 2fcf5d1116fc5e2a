// Game-side globals of the editor.
#pragma once
#include <cstdint>

#include "toolkit/inifile.h"
#include "toolkit/resource.h"

extern Resource gSysRes;
extern IniFile TorveINI;
extern int32_t gOldDisplayMode;
extern int32_t gGamma;
extern volatile int32_t gGameClock;  // 120 Hz, written only by ClockStrobe
extern int32_t gFrameClock;
extern int32_t gFrameTicks;

// Every drawing loop starts a pass with this.
inline void UpdateFrameClock() {
    gFrameTicks = gGameClock - gFrameClock;
    gFrameClock += gFrameTicks;
}
