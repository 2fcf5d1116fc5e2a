#include "tables.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/textio.h"

static const char THIS_FILE[] = "src\\lutgen";

RGB gGamePal[256];
int32_t gRedDist[256], gGreenDist[256], gBlueDist[256];

// A palette entry as the search reads it: its colour and its index.
struct ENTRY {
    uint8_t r, g, b, index;
};

// The search looks only at the palette entries that can be nearest to some
// colour in a small cube around the wanted one (see Candidates), so it finds
// what a search over the whole palette finds. The cubes come in four sizes,
// 64, 32, 16 and 8 levels a side; a cube's list, in index order, is made from
// the list of the cube twice its size when it is first needed. A list no
// shorter than its parent's stays the parent's list. The store holds the
// whole palette first, then the lists in the order made.
static constexpr int32_t kLevels = 4;
static constexpr int32_t kTopShift = 6;  // 64 levels a side
static constexpr uint16_t kUnbuilt = 0xFFFF;
static constexpr int32_t CellsAt(int32_t level) {
    return 1 << (3 * (8 - kTopShift + level));
}

struct CELL {
    uint32_t start;
    uint16_t count;  // kUnbuilt until made
};
static CELL cells0[CellsAt(0)], cells1[CellsAt(1)], cells2[CellsAt(2)], cells3[CellsAt(3)];
static CELL* const cellsAt[kLevels] = {cells0, cells1, cells2, cells3};

static std::vector<ENTRY> lists;
static uint32_t listsUsed;

// The weights the distance tables were made with: entry d is d * d * weight.
static int32_t weights[3];

void lutSetDistance(int32_t d, int32_t weightR, int32_t weightG, int32_t weightB) {
    weights[0] = weightR;
    weights[1] = weightG;
    weights[2] = weightB;
    gRedDist[d] = d * d * weightR;
    gGreenDist[d] = d * d * weightG;
    gBlueDist[d] = d * d * weightB;
}

// The distance tables by signed difference (+255), so that a table moved by
// the wanted component is indexed by the entry's component.
static int32_t redBy[511], greenBy[511], blueBy[511];

// Weighted least and greatest distance of a component from a span of a
// cube's side, by the component's offset from the span's start (+255).
struct SPAN_DIST {
    int32_t nearest, farthest;
};
static SPAN_DIST spanDist[kLevels][3][511];

static void MakeDistances() {
    for (int32_t x = -255; x <= 255; x++) {
        redBy[x + 255] = gRedDist[abs(x)];
        greenBy[x + 255] = gGreenDist[abs(x)];
        blueBy[x + 255] = gBlueDist[abs(x)];
    }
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

// Least over the span lo..hi of the weighted squared distance to a, less the
// distance to p, along one axis: w * (p - a) * (2x - a - p) is linear in x.
static int64_t LeastCloser(int32_t w, int32_t a, int32_t p, int32_t lo, int32_t hi) {
    return int64_t(w) * (p - a) * (2 * (p > a ? lo : hi) - a - p);
}

// Whether a is as near as p or nearer somewhere in the cube at r0, g0, b0
// that is last + 1 levels a side.
static bool NearerSomewhere(const ENTRY& a, const ENTRY& p, int32_t r0, int32_t g0, int32_t b0,
                            int32_t last) {
    return LeastCloser(weights[0], a.r, p.r, r0, r0 + last) +
               LeastCloser(weights[1], a.g, p.g, g0, g0 + last) +
               LeastCloser(weights[2], a.b, p.b, b0, b0 + last) <=
           0;
}

// Writes the entries of `from` that can be nearest within the cube of the
// level at r0, g0, b0 to `to`; returns how many. An entry is dropped when its
// least distance to the cube exceeds the smallest farthest distance, or when
// the entry of that smallest farthest distance is nearer than it throughout
// the cube.
static uint16_t Candidates(const ENTRY* from, int32_t n, int32_t level, int32_t r0, int32_t g0,
                           int32_t b0, ENTRY* to) {
    const SPAN_DIST* spanR = spanDist[level][0] + 255 - r0;
    const SPAN_DIST* spanG = spanDist[level][1] + 255 - g0;
    const SPAN_DIST* spanB = spanDist[level][2] + 255 - b0;
    int32_t nearest[256];
    int32_t bound = INT_MAX, closest = 0;
    for (int32_t k = 0; k < n; k++) {
        const ENTRY& e = from[k];
        const SPAN_DIST &dr = spanR[e.r], &dg = spanG[e.g], &db = spanB[e.b];
        nearest[k] = dr.nearest + dg.nearest + db.nearest;
        int32_t farthest = dr.farthest + dg.farthest + db.farthest;
        closest = farthest < bound ? k : closest;
        bound = std::min(bound, farthest);
    }
    const ENTRY& p = from[closest];
    int32_t last = (1 << (kTopShift - level)) - 1;
    uint16_t count = 0;
    for (int32_t k = 0; k < n; k++) {
        const ENTRY& e = from[k];
        to[count] = e;
        count += nearest[k] <= bound && NearerSomewhere(e, p, r0, g0, b0, last);
    }
    return count;
}

// The cell of the given level that holds the colour, its list made.
static CELL CellFor(int32_t level, int32_t r, int32_t g, int32_t b) {
    int32_t shift = kTopShift - level, bits = 8 - shift;
    CELL& cell = cellsAt[level][(((r >> shift) << bits | (g >> shift)) << bits) | (b >> shift)];
    if (cell.count != kUnbuilt) return cell;

    CELL parent{0, 256};
    if (level > 0) parent = CellFor(level - 1, r, g, b);
    if (lists.size() < listsUsed + parent.count) lists.resize(2 * lists.size());
    uint16_t count =
        Candidates(lists.data() + parent.start, parent.count, level, r >> shift << shift,
                   g >> shift << shift, b >> shift << shift, lists.data() + listsUsed);
    if (count < parent.count) {
        cell = {listsUsed, count};
        listsUsed += count;
    } else {
        cell = parent;
    }
    return cell;
}

// Colours searched before. The colour, scrambled by an odd multiplier (one to
// one on 24 bits), picks a slot with its high bits; the slot keeps the low
// bits as a tag, a mark that it is in use, and the result.
static constexpr int32_t kMemoBits = 17, kTagBits = 24 - kMemoBits;
static constexpr uint16_t kMemoUsed = 0x8000;
static uint16_t memo[1 << kMemoBits];

void lutPrepare() {
    std::fill(memo, memo + (1 << kMemoBits), uint16_t(0));
    MakeDistances();
    lists.resize(std::max(lists.size(), size_t(1) << 16));  // grows by doubling
    for (int32_t i = 0; i < 256; i++) {                     // the whole palette
        const RGB& c = gGamePal[i];
        lists[size_t(i)] = {c.r, c.g, c.b, uint8_t(i)};
    }
    listsUsed = 256;
    for (int32_t level = 0; level < kLevels; level++)
        std::fill(cellsAt[level], cellsAt[level] + CellsAt(level), CELL{0, kUnbuilt});
}

// The search proper, over the candidates of the colour's cube.
static uint8_t Search(int32_t r, int32_t g, int32_t b) {
    CELL cell = CellFor(kLevels - 1, r, g, b);
    const ENTRY* list = lists.data() + cell.start;
    const int32_t *red = redBy + 255 - r, *green = greenBy + 255 - g, *blue = blueBy + 255 - b;

    int32_t best = INT_MAX;
    uint8_t result = 0;
    for (uint16_t k = 0; k < cell.count; k++) {
        const ENTRY& e = list[k];
        int32_t d = green[e.g];
        if (d >= best) continue;
        d += red[e.r];
        if (d >= best) continue;
        d += blue[e.b];
        if (d >= best) continue;
        best = d;
        result = e.index;
        if (d == 0) break;
    }
    return result;
}

uint8_t lutClosest(int32_t r, int32_t g, int32_t b) {
    dassert(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
    uint32_t key = (uint32_t(r << 16 | g << 8 | b) * 0x9E3779u) & 0xFFFFFF;
    uint16_t& slot = memo[key >> kTagBits];
    uint16_t tag = uint16_t(kMemoUsed | (key & ((1 << kTagBits) - 1)) << 8);
    if ((slot & 0xFF00) != tag) slot = uint16_t(tag | Search(r, g, b));
    return uint8_t(slot);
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

// A row darkens and fogs every component alike: it maps each of the 256
// component values once.
void lutBuildFLU(int32_t gray, int32_t opacity, uint8_t* flu) {
    int32_t a = int32_t(int64_t(opacity) * 65536 / 100);
    for (int32_t k = 0; tioGauge(k, 16); k++) {
        int32_t fog = k * a / 16;
        for (int32_t s = 0; s < 16; s++) {
            int32_t shade = s * 61440 / 16;
            int32_t fogged[256];
            for (int32_t v = 0; v < 256; v++) fogged[v] = lutMix(lutMix(v, 0, shade), gray, fog);
            uint8_t* row = flu + (k * 16 + s) * 256;
            for (int32_t i = 0; i < 256; i++) {
                const RGB& c = gGamePal[i];
                row[i] = lutClosest(fogged[c.r], fogged[c.g], fogged[c.b]);
            }
        }
    }
}

// Few colours of a translucency table repeat, but at 50 % the table is its
// own transpose: entry j, i mixes the same two colours as entry i, j.
void lutBuildTLU(int32_t opacity, uint8_t* tlu) {
    int32_t alpha = int32_t(int64_t(opacity) * 65536 / 100);
    bool symmetric = alpha == 32768;
    for (int32_t i = 0; tioGauge(i, 256); i++) {
        const RGB& under = gGamePal[i];
        for (int32_t j = symmetric ? i : 0; j < 256; j++) {
            const RGB& over = gGamePal[j];
            tlu[i * 256 + j] =
                Search(lutMix(under.r, over.r, alpha), lutMix(under.g, over.g, alpha),
                       lutMix(under.b, over.b, alpha));
            if (symmetric) tlu[j * 256 + i] = tlu[i * 256 + j];
        }
    }
}

void lutBuildPAL(const uint8_t* table, RGB* pal) {
    for (int32_t k = 0; k < 256; k++) pal[k] = gGamePal[table[k]];
}
