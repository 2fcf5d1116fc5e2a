// Draws kept rendered. The editor redraws the same sprites many times a
// second; a repeated draw is then a copy of what its first one rendered: the
// box of pixels it can touch in its window, turned, zoomed and shaded, and which of
// them the tile covers. A kept rendering serves only while the tile's pixels
// and the shade row are what they were when it was made.
//
// It is kept as the page's 32-byte blocks that the box touches, so a copy
// stores whole aligned blocks, rewriting as they were the bytes around the box
// that share a block with it: pages need kPageSlack bytes after their end.
#pragma once
#include <cstdint>

#include "render.h"

struct Sprite;

inline constexpr int32_t kPageSlack = 32;

// The kept rendering of the draw `box` onto `page`, made with `render` when
// there is none or it is out of date; null when the draw is not worth keeping.
const Sprite* spriteFind(const Layout& box, const Source& src, const uint8_t* page, Render render);

// `sprite`, kept for `box`, onto the page `base` (rows box.pitch apart)
// through src's translucency.
void spriteDraw(uint8_t* base, const Sprite& sprite, const Layout& box, const Source& src);

// Drops every kept rendering.
void spriteForgetAll();
