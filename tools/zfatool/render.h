// Frames of the loaded animation (gZFA) drawn off screen by the editor's own code.
#pragma once
#include <cstdint>
#include <vector>

// A picture of palette indices, row by row.
struct PICTURE {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// A box of a picture, half-open.
struct BOX {
    int32_t x0, y0, x1, y1;
};

// Starts the editor's screen as its start-up does, in the current folder and
// without a display: TORVE.RFF with the folder's loose files, the engine at
// 320 x 200 times `scale` (which loads the palettes and tables), the tile store,
// and the gamma of TORVE.INI on the DAC.
void renderInit(int32_t scale);
// The frame showing `ticks` after the start over `background`, drawn as the
// editor draws it: Draw(ticks, 0, 2).
PICTURE renderFrame(int32_t ticks, uint8_t background);
// The frame as renderFrame draws it over 0, the pixels it leaves as they were
// 255: translucent layers over nothing blend with black, as the editor shows them.
PICTURE renderTransparent(int32_t ticks);
// The box of the pixels the frame draws; empty (x0 == x1) when it draws none.
BOX renderBounds(int32_t ticks);
// The colours the screen shows: the DAC's 6-bit values widened to 8 bits.
std::vector<uint8_t> renderPalette();
PICTURE renderCrop(const PICTURE& picture, const BOX& box);
