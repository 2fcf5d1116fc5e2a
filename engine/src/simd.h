// Row kernels for CPUs with AVX-512 (F, BW, VL, VBMI): the same pixels as the
// portable renderer, many at a time. Every
// kernel draws through the shade row, transparency and translucency of `src`.
#pragma once
#include <cstdint>

#include "render.h"

// `rows` rows of n pixels from d on, `pitch` apart. Row t copies line
// lines + ((p0 + t * dp) >> 16) * stride, its pixel i from position
// (s0 + i * ds) >> 16 of the line, |ds| <= 1.0; every position lies in
// 0..len - 1.
void simdLineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n, const uint8_t* lines,
                  int32_t stride, int64_t p0, int64_t dp, int32_t len, int64_t s0, int64_t ds,
                  const Source& src);

// Tile rows v0 .. v0 + rows - 1 one to one onto screen rows d, d + step, ...:
// pixel i of a row from tile column u0 + i * du, du = 1 or -1. All inside the tile.
void simdCopyRows(uint8_t* d, int32_t step, int32_t rows, int32_t n, const Source& src, int32_t u0,
                  int32_t du, int32_t v0);

// Whether simdBlocks can draw it: an 8 x 8 block of the screen must take
// its pixels from 16 x 16 tile pixels (steps across and down adding up to
// about 2.0 at most), the tile must be 8192 x 8192 at most, and the draw
// not translucent (a block is stored over several rows at once).
bool simdBlocksFit(const Layout& l, const Source& src);
// The whole draw in blocks of 64 pixels, each picked from 16 x 16 tile pixels.
void simdBlocks(uint8_t* base, const Layout& l, const Source& src);

// n pixels d[i] from tile pixel (u >> 16, v >> 16) for u = u0 + i * du,
// v = v0 + i * dv, all inside the tile, which has 4 bytes or more.
void simdGatherSpan(uint8_t* d, int32_t n, const Source& src, int64_t u0, int64_t v0, int64_t du,
                    int64_t dv);

// Turns columns u0 .. u0 + cols - 1, rows v0 .. v0 + rows - 1 of a tile into
// rows: out[(v - v0) * pitch + u - u0]. `pitch` is a multiple of 64 and out
// holds pitch x (rows rounded up to 16) bytes.
void simdTranspose(uint8_t* out, int32_t pitch, const uint8_t* pic, int32_t h, int32_t u0,
                   int32_t cols, int32_t v0, int32_t rows);
