#include "tables.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "toolkit/error.h"
#include "toolkit/textio.h"

static const char THIS_FILE[] = "src\\lutgen";

RGB gGamePal[256];
int32_t gRedDist[256], gGreenDist[256], gBlueDist[256];

// The colour cube is cut into cells of 32 x 32 x 32 colours. Each cell lists,
// in index order, the palette entries that can be nearest to some colour in
// it: those whose least distance to the cell is no more than the smallest
// farthest distance of any entry. The search runs over that list only, so it
// finds what a search over the whole palette finds.
static constexpr int32_t kCellShift = 5;
static constexpr int32_t kCellSize = 1 << kCellShift;
static constexpr int32_t kCellsPerAxis = 256 / kCellSize;
static constexpr int32_t kCells = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;

static uint32_t cellStart[kCells + 1];
static uint8_t cellList[kCells * 256];

void lutSetDistance(int32_t d, int32_t weightR, int32_t weightG, int32_t weightB) {
    gRedDist[d] = d * d * weightR;
    gGreenDist[d] = d * d * weightG;
    gBlueDist[d] = d * d * weightB;
}

// Least and greatest distance of component c to the cell span lo..lo+31.
static int32_t NearDelta(int32_t c, int32_t lo) {
    int32_t hi = lo + kCellSize - 1;
    return c < lo ? lo - c : c > hi ? c - hi : 0;
}
static int32_t FarDelta(int32_t c, int32_t lo) {
    int32_t hi = lo + kCellSize - 1;
    return std::max(abs(c - lo), abs(c - hi));
}

void lutPrepare() {
    uint32_t count = 0;
    for (int32_t cell = 0; cell < kCells; cell++) {
        int32_t r0 = (cell / (kCellsPerAxis * kCellsPerAxis)) * kCellSize;
        int32_t g0 = (cell / kCellsPerAxis % kCellsPerAxis) * kCellSize;
        int32_t b0 = (cell % kCellsPerAxis) * kCellSize;

        int32_t nearest[256];
        int32_t bound = INT_MAX;
        for (int32_t i = 0; i < 256; i++) {
            const RGB& c = gGamePal[i];
            nearest[i] = gRedDist[NearDelta(c.r, r0)] + gGreenDist[NearDelta(c.g, g0)] +
                         gBlueDist[NearDelta(c.b, b0)];
            int32_t farthest = gRedDist[FarDelta(c.r, r0)] + gGreenDist[FarDelta(c.g, g0)] +
                               gBlueDist[FarDelta(c.b, b0)];
            if (farthest < bound) bound = farthest;
        }
        cellStart[cell] = count;
        for (int32_t i = 0; i < 256; i++)
            if (nearest[i] <= bound) cellList[count++] = uint8_t(i);
    }
    cellStart[kCells] = count;
}

uint8_t lutClosest(int32_t r, int32_t g, int32_t b) {
    dassert(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
    int32_t cell = ((r >> kCellShift) * kCellsPerAxis + (g >> kCellShift)) * kCellsPerAxis +
                   (b >> kCellShift);
    int32_t best = INT_MAX;
    uint8_t result = 0;
    for (uint32_t k = cellStart[cell]; k < cellStart[cell + 1]; k++) {
        uint8_t i = cellList[k];
        const RGB& c = gGamePal[i];
        int32_t d = gGreenDist[abs(c.g - g)];
        if (d >= best) continue;
        d += gRedDist[abs(c.r - r)];
        if (d >= best) continue;
        d += gBlueDist[abs(c.b - b)];
        if (d >= best) continue;
        best = d;
        result = i;
        if (d == 0) break;
    }
    return result;
}

void lutBuildCLU(const RGB* pal, uint8_t* clu) {
    for (int32_t i = 0; tioGauge(i, 256); i++) clu[i] = lutClosest(pal[i].r, pal[i].g, pal[i].b);
}

void lutBuildPLU(const RGB* pal, int32_t nLookups, int32_t maxDark, uint8_t* plu) {
    for (int32_t s = 0; tioGauge(s, nLookups); s++) {
        int32_t f = int32_t(int64_t(s) * maxDark / nLookups);
        for (int32_t i = 0; i < 256; i++)
            plu[s * 256 + i] =
                lutClosest(lutMix(pal[i].r, 0, f), lutMix(pal[i].g, 0, f), lutMix(pal[i].b, 0, f));
    }
}

void lutBuildFLU(int32_t gray, int32_t opacity, uint8_t* flu) {
    int32_t a = int32_t(int64_t(opacity) * 65536 / 100);
    for (int32_t k = 0; tioGauge(k, 16); k++) {
        int32_t fog = k * a / 16;
        for (int32_t s = 0; s < 16; s++) {
            int32_t shade = s * 61440 / 16;
            uint8_t* row = flu + (k * 16 + s) * 256;
            for (int32_t i = 0; i < 256; i++) {
                const RGB& c = gGamePal[i];
                row[i] = lutClosest(lutMix(lutMix(c.r, 0, shade), gray, fog),
                                    lutMix(lutMix(c.g, 0, shade), gray, fog),
                                    lutMix(lutMix(c.b, 0, shade), gray, fog));
            }
        }
    }
}

void lutBuildTLU(int32_t opacity, uint8_t* tlu) {
    int32_t alpha = int32_t(int64_t(opacity) * 65536 / 100);
    for (int32_t i = 0; tioGauge(i, 256); i++) {
        const RGB& under = gGamePal[i];
        for (int32_t j = 0; j < 256; j++) {
            const RGB& over = gGamePal[j];
            tlu[i * 256 + j] = lutClosest(lutMix(under.r, over.r, alpha),
                                          lutMix(under.g, over.g, alpha),
                                          lutMix(under.b, over.b, alpha));
        }
    }
}

void lutBuildPAL(const uint8_t* table, RGB* pal) {
    for (int32_t k = 0; k < 256; k++) pal[k] = gGamePal[table[k]];
}
