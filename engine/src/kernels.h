// The renderer's vector kernels, for the instruction set chosen in target.h:
// the same pixels as the portable renderer, many at a time. Every kernel draws
// through the shade row, transparency and translucency of `src`.
#pragma once
#include <cstdint>

#include "render.h"

// `rows` rows of n pixels from d on, `pitch` apart. Row t copies line
// lines + ((p0 + t * dp) >> 16) * stride, its pixel i from position
// (s0 + i * ds) >> 16 of the line, |ds| <= 1.0; every position lies in
// 0..len - 1, and 16 bytes can be read from every line's start. `shaded`,
// when not null, holds the lines already shaded, at the same offsets.
void kernelLineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n, const uint8_t* lines,
                    const uint8_t* shaded, int32_t stride, int64_t p0, int64_t dp, int32_t len,
                    int64_t s0, int64_t ds, const Source& src);

// Tile rows v0 .. v0 + rows - 1 one to one onto screen rows d, d + step, ...:
// pixel i of a row from tile column u0 + i * du, du = 1 or -1. All inside the tile.
void kernelCopyRows(uint8_t* d, int32_t step, int32_t rows, int32_t n, const Source& src,
                    int32_t u0, int32_t du, int32_t v0);

// A turned draw in blocks of pixels, each picked from 16 x 16 pixels of the
// tile; false when not drawn (the steps too large for such blocks, or the
// tile under 16 pixels tall or over 8192 either way).
bool kernelBlocks(uint8_t* base, const Layout& l, const Source& src);

// vlineasm4's four columns of `count` pixels from p down, `pitch` apart,
// texel row = position >> shift; false when left to the portable loop.
bool kernelColumns(int32_t count, uint8_t* p, int32_t pitch, int32_t shift);

// Whether the kernels draw translucent pixels faster than the portable renderer.
bool kernelBlends();

// Turns columns u0 .. u0 + cols - 1, rows v0 .. v0 + rows - 1 of src's tile
// into rows: out[(v - v0) * pitch + u - u0], and the same through its shade
// row into shaded. `pitch` is a multiple of 64 and both hold pitch x (rows
// rounded up to 16) bytes.
void kernelTranspose(uint8_t* out, uint8_t* shaded, int32_t pitch, const Source& src, int32_t u0,
                     int32_t cols, int32_t v0, int32_t rows);
