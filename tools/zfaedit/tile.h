// The tile store: the ART files' headers fill the engine's tile tables, and
// pixels are read on demand into purgeable memory of the resource heap.
#pragma once
#include <cstdint>

#include "engine/build.h"
#include "toolkit/resource.h"

inline constexpr int32_t kMaxArtFiles = 256;

extern int hTileFile[kMaxArtFiles];
extern int32_t tileStart[kMaxArtFiles], tileEnd[kMaxArtFiles];
extern int32_t nTileFiles;
extern uint8_t artLoaded;
extern CACHENODE tileNode[kMaxTiles];
extern int32_t nLastTile;

// Reads the headers of TILES000.ART, TILES001.ART, ... once; the number of files.
int32_t tileInit();
// The tile's pixels, read if they are not in memory; null for a tile of size 0.
uint8_t* tileLoadTile(int32_t nTile);
// A tile's size and signed picture offsets; all 0 for an id outside the tables.
struct TILE_GEOMETRY {
    int32_t width, height, xoff, yoff;
};
TILE_GEOMETRY tileGeometry(int32_t id);

struct TILE_FRAME;
// The point of a layer's tile that its position places: the top-left corner
// with kFlagTopLeft, else the centre moved by the picture offsets.
void tileHotSpot(const TILE_FRAME& layer, int32_t* hx, int32_t* hy);

// Closes the ART files.
void tileTerm();
// picsiz: the number of powers of two up to the width, plus 16 times that of the height.
void CalcPicsiz(int32_t tile, int32_t width, int32_t height);
