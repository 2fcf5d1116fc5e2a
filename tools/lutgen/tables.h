// Colour tables of the game, matched against the game palette by a weighted
// closest-colour search.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct RGB {
    uint8_t r, g, b;  // 0..255
};
#pragma pack(pop)
static_assert(sizeof(RGB) == 3);

inline constexpr int32_t kPalSize = 256 * 3;    // PAL
inline constexpr int32_t kCLUSize = 256;        // CLU
inline constexpr int32_t kFLUSize = 256 * 256;  // 16 fog levels x 16 shades x 256 colours
inline constexpr int32_t kTLUSize = 256 * 256;  // colour j over colour i at i * 256 + j

// The target of all matching.
extern RGB gGamePal[256];
// Weighted squares of component differences: red[d] = d * d * WeightR ...
extern int32_t gRedDist[256], gGreenDist[256], gBlueDist[256];

// Fills entry d of the three distance tables.
void lutSetDistance(int32_t d, int32_t weightR, int32_t weightG, int32_t weightB);
// Readies the search for the present game palette and distance tables; call
// it after changing either. Weights must not be negative.
void lutPrepare();

// Game-palette index nearest to the colour: the lowest index of least
// weighted squared distance.
uint8_t lutClosest(int32_t r, int32_t g, int32_t b);

// Component c mixed toward t by f (16.16, 0..65536), rounded half up.
inline int32_t lutMix(int32_t c, int32_t t, int32_t f) {
    return int32_t((int64_t(c) * (65536 - f) + int64_t(t) * f + 32768) >> 16);
}

// The builders draw the console gauge, one step per row.
void lutBuildCLU(const RGB* pal, uint8_t* clu);
// `plu` holds nLookups * 256 bytes; row s darkens by s * maxDark / nLookups.
void lutBuildPLU(const RGB* pal, int32_t nLookups, int32_t maxDark, uint8_t* plu);
// Game palette darkened and fogged toward `gray` (0..255) at `opacity` percent.
void lutBuildFLU(int32_t gray, int32_t opacity, uint8_t* flu);
// Game palette over itself at `opacity` percent.
void lutBuildTLU(int32_t opacity, uint8_t* tlu);
// Palette of the game colours a CLU or PLU row 0 names.
void lutBuildPAL(const uint8_t* table, RGB* pal);
