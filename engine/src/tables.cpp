// The engine's tables and screen state.
#include "engine/build.h"
#include "internal.h"

int16_t tilesizx[kMaxTiles], tilesizy[kMaxTiles];
int32_t picanm[kMaxTiles];
uint8_t picsiz[kMaxTiles];
uint8_t* waloff[kMaxTiles];
uint8_t gotpic[kMaxTiles / 8];
uint8_t tilefilenum[kMaxTiles];
int32_t tilefileoffs[kMaxTiles];
int32_t artversion, numtiles;

int32_t xdim, ydim, vidoption;
int32_t windowx1, windowy1, windowx2, windowy2;
intptr_t frameplace;
// Byte offset of each row from frameplace; entry 1 doubles as the row pitch in the column copies.
int32_t ylookup[kMaxYDim + 1];
int32_t page, numpages;

uint8_t* palookup[kMaxPalookups];
int32_t numpalookups;
uint8_t palette[768];
uint8_t paletteloaded;
uint8_t* transluc;

const uint8_t* bufplce[4];
// vlineasm4 writes the advanced positions back to vplce, so a following call continues each
// column.
int32_t vplce[4], vince[4];
const uint8_t* palookupoffse[4];

uint8_t* engPages[kNumPages];
int32_t* engSinTable;
const uint8_t* engTransTable;
uint8_t* engScratch;
int32_t engScratchSize;
// Zero at start, which is kPortable, so vlineasm4 then takes its plain loop.
int64_t engTarget;
