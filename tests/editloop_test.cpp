// The layer and origin moves of the command loop.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "toolkit/key.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

namespace {

// Calls ClipTileFrame and SetOrigin directly on the global gZFA. The edit buffer is allocated once
// for the whole suite, so SetUp clears it and restores the size of tile 5 and the Ctrl keys before
// each test; otherwise frames or a held key would carry over.
class EditMoves : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Resource::heap = new ZHeap(1 << 20);
        gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    }
    void SetUp() override {
        memset(static_cast<void*>(gZFA), 0, sizeof(EditZFA));
        gZFA->Reset();
        // Tile 5: 20 x 10, picture offsets (2, -3): its hot spot is (12, 2).
        tilesizx[5] = 20;
        tilesizy[5] = 10;
        // Two signed bytes, x in bits 8 to 15 and y in bits 16 to 23, so -3 is stored as 0xFD. The
        // hot spot is half the size plus the offset: 20 / 2 + 2 = 12 and 10 / 2 - 3 = 2.
        picanm[5] = (2 & 0xFF) << 8 | (-3 & 0xFF) << 16;
        keystatus[0x1D] = keystatus[0x9D] = 0;
    }
    static TILE_FRAME Tile(int32_t x, int32_t y, int32_t flags = 0) {
        TILE_FRAME t{};
        t.id = 5;
        t.x = x;
        t.y = y;
        t.flags = flags;
        return t;
    }
};

struct ClipCase {
    int32_t x, y, flags;
    int32_t wantX, wantY;
};

TEST_F(EditMoves, ClipKeepsAColumnAndARowOnTheScreen) {
    // Origin (160, 100): x in -167..171 and y in -107..101; top-left placed: -179..159, -109..99.
    const ClipCase cases[] = {
        {0, 0, 0, 0, 0},
        {1000, 1000, 0, 171, 101},
        {-1000, -1000, 0, -167, -107},
        {171, -107, 0, 171, -107},
        {1000, 1000, kFlagTopLeft, 159, 99},
        {-1000, -1000, kFlagTopLeft, -179, -109},
    };
    // At x = 171 the tile's left column is at 160 + 171 - 12 = 319, the last one; at -167 its
    // right column is at 160 - 167 - 12 + 19 = 0. With kFlagTopLeft the hot spot drops out: 160 +
    // 159 = 319.
    for (const ClipCase& c : cases) {
        TILE_FRAME t = Tile(c.x, c.y, c.flags);
        gZFA->ClipTileFrame(&t);
        EXPECT_EQ(t.x, c.wantX) << c.x << "," << c.y << " flags " << c.flags;
        EXPECT_EQ(t.y, c.wantY) << c.x << "," << c.y << " flags " << c.flags;
    }
}

TEST_F(EditMoves, OriginWithCtrlKeepsTheTilesOnTheScreen) {
    gZFA->nFrames = 2;
    gZFA->frames[0].layers[0] = Tile(10, 20);
    gZFA->frames[1].layers[7] = Tile(-5, 0);
    gZFA->frames[2].layers[0] = Tile(1, 1);  // past the last frame: not moved
    keystatus[0x9D] = 1;
    gZFA->SetOrigin(400, -50, true);
    EXPECT_EQ(gZFA->x, 319);
    EXPECT_EQ(gZFA->y, 0);
    EXPECT_EQ(gZFA->frames[0].layers[0].x, 10 - 159);
    EXPECT_EQ(gZFA->frames[0].layers[0].y, 20 + 100);
    EXPECT_EQ(gZFA->frames[1].layers[7].x, -5 - 159);
    EXPECT_EQ(gZFA->frames[0].layers[3].x, -159) << "unused layers move too";
    EXPECT_EQ(gZFA->frames[2].layers[0].x, 1);
}

TEST_F(EditMoves, OriginWithoutCtrlTakesTheTilesAlongAndClipsThem) {
    gZFA->nFrames = 1;
    gZFA->frames[0].layers[0] = Tile(150, 0);
    gZFA->SetOrigin(300, 100, false);
    EXPECT_EQ(gZFA->x, 300);
    // The hot spot 12 - 300 + 319 = 31 is the furthest right it may go now.
    EXPECT_EQ(gZFA->frames[0].layers[0].x, 31);
    EXPECT_EQ(gZFA->frames[0].layers[0].y, 0);
}

// Origins and positions from a file may take any 32-bit value: the bounds are
// worked out in 64 bits and the result stops at the 32-bit limits.
struct ExtremeClipCase {
    const char* name;
    int32_t originX, originY;
    TILE_FRAME layer;
    int32_t wantX, wantY;
};

TEST_F(EditMoves, ClipOfExtremeValuesStopsAtTheLimits) {
    TILE_FRAME empty = Tile(0, 0);
    empty.id = 7;  // no size: the hot spot is (0, 0) and the bounds ex + 1 .. ex + 319
    const ExtremeClipCase cases[] = {
        // ex = 12 + 2^31: from ex - 19 = 2147483641; ey = 2 + 2^31: from ey - 9
        {"lowest origin", INT32_MIN, INT32_MIN, Tile(0, 0), 2147483641, 2147483641},
        {"lowest origin, top left", INT32_MIN, INT32_MIN, Tile(0, 0, kFlagTopLeft), 2147483629,
         2147483639},
        {"lowest origin, highest layer", INT32_MIN, INT32_MIN, Tile(INT32_MAX, INT32_MAX),
         INT32_MAX, INT32_MAX},
        {"lowest origin, no size", INT32_MIN, INT32_MIN, empty, INT32_MAX, INT32_MAX},
        // ex = 12 - (2^31 - 1): up to ex + 319; ey = 2 - (2^31 - 1): up to ey + 199
        {"highest origin", INT32_MAX, INT32_MAX, Tile(0, 0), -2147483316, -2147483446},
        {"highest origin, lowest layer", INT32_MAX, INT32_MAX, Tile(INT32_MIN, INT32_MIN),
         INT32_MIN, INT32_MIN},
    };
    for (const ExtremeClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        gZFA->x = c.originX;
        gZFA->y = c.originY;
        TILE_FRAME t = c.layer;
        gZFA->ClipTileFrame(&t);
        EXPECT_EQ(t.x, c.wantX);
        EXPECT_EQ(t.y, c.wantY);
    }
}

TEST_F(EditMoves, OriginWithCtrlFromAnExtremeOriginStopsTheTilesAtTheLimits) {
    gZFA->nFrames = 1;
    gZFA->x = INT32_MIN;
    gZFA->y = INT32_MAX;
    gZFA->frames[0].layers[0] = Tile(0, 0);
    gZFA->frames[0].layers[1] = Tile(-5, 500);
    gZFA->SetOrigin(0, 199, true);  // dx = 2^31, dy = 199 - (2^31 - 1)
    EXPECT_EQ(gZFA->frames[0].layers[0].x, INT32_MIN);
    EXPECT_EQ(gZFA->frames[0].layers[0].y, INT32_MAX - 199);
    EXPECT_EQ(gZFA->frames[0].layers[1].x, INT32_MIN);
    EXPECT_EQ(gZFA->frames[0].layers[1].y, INT32_MAX);
}

}  // namespace
