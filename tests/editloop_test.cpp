// The layer and origin moves of the command loop.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "toolkit/key.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

namespace {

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
    gZFA->SetOrigin(400, -50);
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
    gZFA->SetOrigin(300, 100);
    EXPECT_EQ(gZFA->x, 300);
    // The hot spot 12 - 300 + 319 = 31 is the furthest right it may go now.
    EXPECT_EQ(gZFA->frames[0].layers[0].x, 31);
    EXPECT_EQ(gZFA->frames[0].layers[0].y, 0);
}

}  // namespace
