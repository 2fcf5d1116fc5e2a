// The tile picker: a full-screen grid of tile thumbnails to choose from.
#pragma once
#include <cstdint>

#include "engine/build.h"

inline constexpr int32_t kPickSizes = 7;

extern int16_t tileIndex[kMaxTiles];  // tile numbers in display order
extern int32_t tileIndexCount;
extern const int32_t pickSize[kPickSizes];
extern int32_t nZoom;  // index into pickSize, kept between calls

// Lets the user choose a tile, starting at nTile; nDefault when left without
// choosing. nHist is -1: the list holds every tile in number order.
int32_t tilePick(int32_t nTile, int32_t nDefault, int32_t nHist);
// One picture of the grid: list positions from top, selection at pos, cells of
// `size` pixels, `count` entries in the list.
void tileDrawTileScreen(int32_t top, int32_t pos, int32_t size, int32_t count);
