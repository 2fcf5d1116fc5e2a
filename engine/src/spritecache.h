// Draws kept rendered. The editor redraws the same sprites many times a
// second; a repeated draw is then a copy of what its first one rendered: the
// box of screen pixels it can touch, turned, zoomed and shaded, and which of
// them the tile covers. A kept rendering serves only while the tile's pixels
// and the shade row are what they were when it was made.
#pragma once
#include <cstdint>

#include "render.h"

struct Sprite;

// The kept rendering of the draw `box` (within the screen, before the clip
// window), made with `render` when there is none or it is out of date; null
// when the draw is not worth keeping.
const Sprite* spriteFind(const Layout& box, const Source& src, Render render);

// The part of `sprite` in columns x0..x1 and rows y0..y1 (inclusive, inside
// `box`) onto `base` at the box's place, through src's translucency.
void spriteDraw(uint8_t* base, int32_t pitch, const Sprite& sprite, const Layout& box, int32_t x0,
                int32_t x1, int32_t y0, int32_t y1, const Source& src);

// Drops every kept rendering.
void spriteForgetAll();
