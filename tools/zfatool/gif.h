// Animated GIF files through giflib.
#pragma once
#include <cstdint>
#include <vector>

#include "render.h"

// Hundredths of a second for each of `frames` frames of `ticksPerFrame` 120 Hz
// ticks, rounded so that every frame ends as close as it can to its true time.
std::vector<int32_t> gifDelays(int32_t frames, int32_t ticksPerFrame);

// Writes the pictures (all of one size) as a GIF looping for ever with the
// 768-byte palette as its colour table, through the safe writer; `transparent`
// is a colour index shown as transparent, or -1. False on failure.
bool gifWrite(const char* path, const std::vector<PICTURE>& frames,
              const std::vector<int32_t>& delays, const std::vector<uint8_t>& palette,
              int32_t transparent);
