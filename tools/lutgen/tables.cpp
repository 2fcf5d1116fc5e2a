#include "tables.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "toolkit/error.h"
#include "toolkit/textio.h"

static const char THIS_FILE[] = "src\\lutgen";

RGB gGamePal[256];
int32_t gRedDist[256], gGreenDist[256], gBlueDist[256];

// The search looks only at the palette entries that can be nearest to some
// colour in a small cube around the wanted one: those whose least distance to
// the cube is no more than the smallest farthest distance of any entry. It
// therefore finds what a search over the whole palette finds. The cubes come
// in three sizes, 32, 16 and 8 levels a side; a cube's list, in index order,
// is made from the list of the cube twice its size when it is first needed.
// A list no shorter than its parent's stays the parent's list, so a list at
// level n holds at most 255 - n entries; the store holds them all, the whole
// palette first and room to make one more list last.
static constexpr int32_t kLevels = 3;
static constexpr int32_t kTopShift = 5;  // 32 levels a side
static constexpr uint16_t kUnbuilt = 0xFFFF;
static constexpr int32_t CellsAt(int32_t level) {
    return 1 << (3 * (8 - kTopShift + level));
}

struct CELL {
    uint32_t start;
    uint16_t count;  // kUnbuilt until made
};
static CELL cells0[CellsAt(0)], cells1[CellsAt(1)], cells2[CellsAt(2)];
static CELL* const cellsAt[kLevels] = {cells0, cells1, cells2};

static uint8_t lists[256 + CellsAt(0) * 255 + CellsAt(1) * 254 + CellsAt(2) * 253 + 256];
static uint32_t listsUsed;

void lutSetDistance(int32_t d, int32_t weightR, int32_t weightG, int32_t weightB) {
    gRedDist[d] = d * d * weightR;
    gGreenDist[d] = d * d * weightG;
    gBlueDist[d] = d * d * weightB;
}

// Weighted least and greatest distance of a component from a span of a
// cube's side, by the component's offset from the span's start (+255).
struct SPAN_DIST {
    int32_t nearest, farthest;
};
static SPAN_DIST spanDist[kLevels][3][511];

static void MakeSpanDistances() {
    const int32_t* dist[3] = {gRedDist, gGreenDist, gBlueDist};
    for (int32_t level = 0; level < kLevels; level++) {
        int32_t last = (1 << (kTopShift - level)) - 1;  // span 0..last
        for (int32_t axis = 0; axis < 3; axis++)
            for (int32_t x = -255; x <= 255; x++) {
                int32_t nearest = std::max(-x, 0) + std::max(x - last, 0);
                int32_t farthest = std::min(std::max(x, last - x), 255);  // beyond: never used
                spanDist[level][axis][x + 255] = {dist[axis][nearest], dist[axis][farthest]};
            }
    }
}

// Writes the entries of `from` that can be nearest within the cube of the
// level at r0, g0, b0 to `to`; returns how many.
static uint16_t Candidates(const uint8_t* from, int32_t n, int32_t level, int32_t r0, int32_t g0,
                           int32_t b0, uint8_t* to) {
    const SPAN_DIST* spanR = spanDist[level][0] + 255 - r0;
    const SPAN_DIST* spanG = spanDist[level][1] + 255 - g0;
    const SPAN_DIST* spanB = spanDist[level][2] + 255 - b0;
    int32_t nearest[256];
    int32_t bound = INT_MAX;
    for (int32_t k = 0; k < n; k++) {
        const RGB& c = gGamePal[from[k]];
        const SPAN_DIST &dr = spanR[c.r], &dg = spanG[c.g], &db = spanB[c.b];
        nearest[k] = dr.nearest + dg.nearest + db.nearest;
        bound = std::min(bound, dr.farthest + dg.farthest + db.farthest);
    }
    uint16_t count = 0;
    for (int32_t k = 0; k < n; k++) {
        to[count] = from[k];
        count += nearest[k] <= bound;
    }
    return count;
}

// The cell of the given level that holds the colour, its list made.
static const CELL& CellFor(int32_t level, int32_t r, int32_t g, int32_t b) {
    int32_t shift = kTopShift - level, bits = 8 - shift;
    CELL& cell = cellsAt[level][(((r >> shift) << bits | (g >> shift)) << bits) | (b >> shift)];
    if (cell.count != kUnbuilt) return cell;

    CELL parent{0, 256};
    if (level > 0) parent = CellFor(level - 1, r, g, b);
    uint16_t count = Candidates(lists + parent.start, parent.count, level, r >> shift << shift,
                                g >> shift << shift, b >> shift << shift, lists + listsUsed);
    if (count < parent.count) {
        cell = {listsUsed, count};
        listsUsed += count;
    } else {
        cell = parent;
    }
    return cell;
}

// Colours searched before: a table indexed by a hash of the colour, holding
// the colour (plus one, so that 0 marks an empty slot) and its result.
static constexpr int32_t kMemoBits = 17;
static uint32_t memoColor[1 << kMemoBits];
static uint8_t memoResult[1 << kMemoBits];

void lutPrepare() {
    std::fill(memoColor, memoColor + (1 << kMemoBits), 0u);
    MakeSpanDistances();
    for (int32_t i = 0; i < 256; i++) lists[i] = uint8_t(i);  // the whole palette
    listsUsed = 256;
    for (int32_t level = 0; level < kLevels; level++)
        std::fill(cellsAt[level], cellsAt[level] + CellsAt(level), CELL{0, kUnbuilt});
}

// The search proper, over the candidates of the colour's cube.
static uint8_t Search(int32_t r, int32_t g, int32_t b) {
    const CELL& cell = CellFor(kLevels - 1, r, g, b);
    const uint8_t* list = lists + cell.start;

    int32_t best = INT_MAX;
    uint8_t result = 0;
    for (uint16_t k = 0; k < cell.count; k++) {
        uint8_t i = list[k];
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

uint8_t lutClosest(int32_t r, int32_t g, int32_t b) {
    dassert(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
    uint32_t color = uint32_t(r << 16 | g << 8 | b);
    uint32_t slot = (color * 2654435761u) >> (32 - kMemoBits);
    if (memoColor[slot] != color + 1) {
        memoColor[slot] = color + 1;
        memoResult[slot] = Search(r, g, b);
    }
    return memoResult[slot];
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
            tlu[i * 256 + j] =
                lutClosest(lutMix(under.r, over.r, alpha), lutMix(under.g, over.g, alpha),
                           lutMix(under.b, over.b, alpha));
        }
    }
}

void lutBuildPAL(const uint8_t* table, RGB* pal) {
    for (int32_t k = 0; k < 256; k++) pal[k] = gGamePal[table[k]];
}
