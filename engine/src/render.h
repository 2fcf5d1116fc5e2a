// What the renderer's kernels share: a draw resolved to screen rows.
#pragma once
#include <cstdint>

// Translucency: none, the sprite over the screen (trans[screen * 256 + sprite])
// or the screen over the sprite (trans[sprite * 256 + screen]).
enum Blend : int { kOpaque = 0, kOver = 1, kUnder = 2 };

struct Source {
    const uint8_t* pic;  // column by column
    int32_t w, h;
    const uint8_t* shade;  // one row of a shade table
    const uint8_t* trans;  // the table of fixtransluscence
    int blend;             // a Blend
    bool mask;             // colour 255 is not drawn
};

// Tile position (16.16) at the centre of screen pixel (x, y):
// u = u0 + (x - x0) * dudx + (y - y0) * dudy, and v the same way.
struct Layout {
    int32_t x0, x1, y0, y1;  // rows and columns that may hold pixels
    int32_t pitch;           // bytes from one row of the target to the next
    int64_t u0, v0;
    int64_t dudx, dvdx, dudy, dvdy;
    int64_t limitU, limitV;  // tile width and height, 16.16
};

// A renderer: draws the layout `l` of `src` into `base` (rows l.pitch apart).
using Render = void (*)(uint8_t* base, const Layout& l, const Source& src);
