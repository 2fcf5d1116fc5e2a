// Playback and the status texts drawn over an animation.
#pragma once
#include <cstdint>

#include "zfa.h"

// Plays gZFA from its start at the 120 Hz clock until its end or, with `loop`, until Esc.
void PlayIt(bool loop);
// The frame's trigger and sound lines.
void DrawEditFrame(const FRAME* frame);
// A status text in standard colour 15 in the built-in font at (x, y), moved left
// just enough to end at the screen's right edge when it would pass it.
void DrawStatusText(int32_t x, int32_t y, const char* text);
