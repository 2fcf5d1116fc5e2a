// The map's tables: a version 4 map read into them, written out as version 5.1.
#pragma once
#include <cstdint>

#include "iob.h"
#include "maprecord.h"

inline constexpr int kMaxTiles = 4096;

// Tile heights and animation words from the ART files, for the sprite heights.
extern int16_t gTileHeight[kMaxTiles];
extern int32_t gTileAnim[kMaxTiles];

// The signature of a version 4 map.
bool IsMap4(const MAPSIGNATURE& signature);
// Parses a version 4 map after its signature into the tables.
bool ReadMap4(IOB& iob);
// Bytes of the version 5.1 file of the tables.
int32_t OutputSize();
// Lays out the version 5.1 file with its checksum.
void WriteMap5(uint8_t* buffer, int32_t size);
