// State shared by the engine's own modules.
#pragma once
#include <cstdint>

#include "engine/build.h"

extern uint8_t* engPages[kNumPages];
extern int32_t* engSinTable;          // 2048 entries, sin * 2^30
extern const uint8_t* engTransTable;  // set by fixtransluscence
// Tile parts turned into rows: engScratchSize bytes as they are, then as many shaded.
extern uint8_t* engScratch;
extern int32_t engScratchSize;
extern int64_t engTarget;  // the renderer in use (target.h)
