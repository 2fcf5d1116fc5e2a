// Game-side globals of the editor.
#pragma once
#include <cstdint>

#include "toolkit/inifile.h"
#include "toolkit/resource.h"
#include "zfa.h"

extern Resource gSysRes;
extern IniFile TorveINI;
extern int32_t gOldDisplayMode;
extern int32_t gGamma;
extern volatile int32_t gGameClock;  // 120 Hz, written only by ClockStrobe
extern int32_t gFrameClock;
extern int32_t gFrameTicks;

// The animation being edited, its file name and whether it has unsaved changes.
inline constexpr int32_t kEditBufferSize = sizeof(EditZFA);
extern EditZFA* gZFA;
extern char gZFAName[128];
extern uint8_t isModified;
extern char buffer[256];  // scratch text

// Every drawing loop starts a pass with this.
inline void UpdateFrameClock() {
    gFrameTicks = gGameClock - gFrameClock;
    gFrameClock += gFrameTicks;
}
