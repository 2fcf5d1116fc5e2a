// Tile art files (TILESnnn.ART) and the animation word of a tile.
#pragma once
#include <cstdint>

#include "engine/build.h"

#pragma pack(push, 1)
// Followed by the widths (int16), heights (int16) and animation words (int32)
// of tiles first..last, then their pixels, column by column.
struct ARTHEADER {
    int32_t version;
    int32_t numtiles;
    int32_t first;
    int32_t last;
};
#pragma pack(pop)
static_assert(sizeof(ARTHEADER) == 16);

enum : int32_t { PA_NONE = 0, PA_OSCILLATE = 1, PA_FORWARD = 2, PA_BACKWARD = 3 };

inline int32_t picanmFrames(int32_t a) {
    return a & 0x1F;
}
inline int32_t picanmType(int32_t a) {
    return (a >> 6) & 3;
}
inline int32_t picanmXOffset(int32_t a) {
    return int8_t(a >> 8);
}
inline int32_t picanmYOffset(int32_t a) {
    return int8_t(a >> 16);
}
inline int32_t picanmSpeed(int32_t a) {
    return (a >> 24) & 15;
}
inline int32_t picanmMake(int32_t frames, int32_t type, int32_t xoff, int32_t yoff, int32_t speed) {
    return int32_t((uint32_t(frames) & 0x1F) | (uint32_t(type) & 3) << 6 |
                   uint32_t(uint8_t(xoff)) << 8 | uint32_t(uint8_t(yoff)) << 16 |
                   (uint32_t(speed) & 15) << 24);
}

// The tile range of a header must lie in 0..kMaxTiles - 1.
inline bool artRangeValid(const ARTHEADER& h) {
    return h.first >= 0 && h.first <= h.last && h.last < kMaxTiles;
}
inline int32_t artTileCount(const ARTHEADER& h) {
    return h.last - h.first + 1;
}
// Byte position of the first tile's pixels.
inline int64_t artDataStart(const ARTHEADER& h) {
    return int64_t(sizeof(ARTHEADER)) + 8 * int64_t(artTileCount(h));
}
