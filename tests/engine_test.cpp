// The sprite engine, with the program's hooks played by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/art.h"
#include "engine/build.h"
#include "engine/hooks.h"
#include "pc/display.h"
#include "pc/int386.h"
#include "pc/memory.h"
#include "pc/vga.h"
#include "target.h"

namespace {

// Memory of the hooks below and the answers they give. A test sets the answers before it draws and
// reads the records after. Assigning a new HookLog empties the records and also frees the blocks
// kmalloc handed out, so a page inside one of them is gone until initengine succeeds again.
struct HookLog {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<int32_t> kmallocSizes;
    int loadpaletteCalls = 0;
    int timerCalls = 0;
    std::vector<int32_t> loaded;         // tiles asked of loadtile
    // Keyed by tile number. An entry replaces waloff of that tile when loadtile is asked for it,
    // so a test can change the pixels between two draws without calling MakeTile again.
    std::map<int32_t, uint8_t*> supply;  // what loadtile hands out instead of waloff
    std::vector<std::pair<int32_t, int32_t>> animateCalls;
    // Added to the tile number by the engine: with 2 here, a draw of an animated tile 5 shows tile
    // 7.
    int32_t animateOffset = 0;
    std::vector<std::pair<int32_t, int32_t>> palookupCalls;
    // At -1 the shade itself, clamped to the 64 rows of the tables, is the answer. Any other value
    // goes back unclamped, so that 100 can test the engine's own limit on the row.
    int32_t forcedRow = -1;  // getpalookup's answer when >= 0
};
HookLog gLog;

// Shade table 0: row r maps colour i to i + r. Table 3: every row maps i to 255 - i.
uint8_t gShade0[64 * 256], gShade3[64 * 256];

}  // namespace

// The block belongs to gLog and lives until gLog is assigned anew; nothing is freed one by one.
// The size is kept at the same index as its block, which lets a test work out where the block
// ends.
void* kmalloc(int32_t size) {
    gLog.kmallocSizes.push_back(size);
    gLog.blocks.emplace_back(new uint8_t[size]);
    return gLog.blocks.back().get();
}

// Notes the request even when there is nothing to hand out. A tile without an entry in supply
// keeps its waloff, which may be null, as for tile 8 in NothingIsDrawnForBadRequests.
uint8_t* loadtile(int32_t tile) {
    gLog.loaded.push_back(tile);
    auto it = gLog.supply.find(tile);
    if (it != gLog.supply.end()) waloff[tile] = it->second;
    return waloff[tile];
}

int32_t animateoffs(int32_t tile, int32_t info) {
    gLog.animateCalls.push_back({tile, info});
    return gLog.animateOffset;
}

// Keeps both arguments, so a test can check what the engine passes. The clamp turns shade -3 into
// row 0 and shade 70 into row 63, the last row of the tables.
int32_t getpalookup(int32_t vis, int32_t shade) {
    gLog.palookupCalls.push_back({vis, shade});
    return gLog.forcedRow >= 0 ? gLog.forcedRow : std::clamp(shade, 0, 63);
}

// Rewrites both tables in full, so a test that has altered an entry can call it to undo the
// change. Sums wrap at 256: colour 255 in row 1 becomes 0. Only slots 0 and 3 of palookup are set
// here, which lets the shade test ask for a palette without a table.
void loadpalette() {
    gLog.loadpaletteCalls++;
    for (int r = 0; r < 64; r++)
        for (int i = 0; i < 256; i++) {
            gShade0[r * 256 + i] = uint8_t(i + r);
            gShade3[r * 256 + i] = uint8_t(255 - i);
        }
    palookup[0] = gShade0;
    palookup[3] = gShade3;
    numpalookups = 64;
}

void faketimerhandler() {
    gLog.timerCalls++;
}

void uninitengine() {}

namespace {

// As the right and lower clip bound it lies beyond any screen, so the engine's own cut to the
// screen is what limits the draw.
constexpr int32_t kAll = 0x7FFFFFFF;

// Reads frameplace at each call, because nextpage and some tests change it. A pointer kept across
// nextpage would still mean the page drawn before.
uint8_t* Page() {
    return reinterpret_cast<uint8_t*>(frameplace);
}
// Finds the line through ylookup, as set by initengine. The result is an int so that it compares
// with wants such as -1 and prints as a number when a check fails.
int Pixel(int x, int y) {
    return Page()[ylookup[y] + x];
}

// Gives a test an engine started at 64 x 48 with a blank page, makes tiles in the engine's tables
// and compares the page with a picture worked out in plain code. A test that needs another screen
// calls Start again, and then makes its tiles, since Start wipes the tables.
class EngineTest : public testing::Test {
protected:
    void SetUp() override { Start(64, 48); }

    // The tile tables are globals and outlive a test, so they are cleared here. The log is
    // replaced before initengine, so that what it holds afterwards, such as the one call of
    // loadpalette, comes from this start alone. The page can only be cleared once initengine has
    // set it up.
    void Start(int32_t w, int32_t h) {
        gLog = HookLog();
        std::memset(tilesizx, 0, sizeof tilesizx);
        std::memset(tilesizy, 0, sizeof tilesizy);
        std::memset(picanm, 0, sizeof picanm);
        std::memset(waloff, 0, sizeof waloff);
        std::memset(gotpic, 0, sizeof gotpic);
        ASSERT_EQ(initengine(1, w, h), 0);
        clearview(0);
    }

    // A tile whose pixel (u, v) is 1 + u * h + v, unless `fill` chooses.
    uint8_t* MakeTile(int16_t tile, int w, int h, int xoff = 0, int yoff = 0,
                      std::function<uint8_t(int, int)> fill = nullptr) {
        // Pixels lie column after column: in a 5 x 7 tile, pixel (2, 3) is at 2 * 7 + 3 = 17 and
        // holds 18. Without `fill` a tile should stay below 255 pixels, because index 254 would
        // get 255, the transparent colour, and index 255 would wrap to 0, the colour of the blank
        // page.
        auto& pixels = tiles_[tile];
        pixels.assign(size_t(w) * h, 0);
        for (int u = 0; u < w; u++)
            for (int v = 0; v < h; v++)
                pixels[u * h + v] = fill ? fill(u, v) : uint8_t(1 + u * h + v);
        tilesizx[tile] = int16_t(w);
        tilesizy[tile] = int16_t(h);
        picanm[tile] = picanmMake(0, PA_NONE, xoff, yoff, 0);
        // The engine gets the address of the fixture's own vector. Writing through the returned
        // pointer therefore changes what the next draw shows and what TilePixel returns.
        waloff[tile] = pixels.data();
        return pixels.data();
    }
    int TilePixel(int16_t tile, int u, int v) { return tiles_[tile][u * tilesizy[tile] + v]; }

    // Takes rotatesprite's arguments with shade and palette moved behind stat, so that most tests
    // can leave them out. sx, sy and z are 16.16 fixed point: 65536 is zoom 1, and 10 << 16 is
    // pixel 10.
    void Draw(int32_t sx, int32_t sy, int32_t z, int16_t a, int16_t tile, uint8_t stat,
              int8_t shade = 0, uint8_t pal = 0, int32_t cx1 = 0, int32_t cy1 = 0,
              int32_t cx2 = kAll, int32_t cy2 = kAll) {
        rotatesprite(sx, sy, z, a, tile, shade, pal, stat, cx1, cy1, cx2, cy2);
    }

    // Compares the page with `want` (-1: the background colour 0).
    void ExpectPage(const std::vector<int>& want) {
        // Counts the wrong pixels and reports the first eight, so that a picture shifted by one
        // pixel doesn't flood the output. The count goes up only on a mismatch, as && stops before
        // it otherwise.
        int bad = 0;
        for (int y = 0; y < ydim; y++)
            for (int x = 0; x < xdim; x++) {
                int w = want[y * xdim + x] < 0 ? 0 : want[y * xdim + x];
                if (Pixel(x, y) != w && bad++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Pixel(x, y)
                                  << ", want " << w;
            }
    }

    // The picture of a tile whose pixel (u, v) covers the z x z block at place(u, v).
    std::vector<int> Placed(int16_t tile, int z,
                            std::function<std::pair<int, int>(int, int)> place) {
        // Starts with background everywhere and drops what falls off the screen, so a place may be
        // negative or too large. Tile colours are copied as they are, with no shade and no
        // transparency, so the tile must not hold colour 255.
        std::vector<int> want(size_t(xdim) * ydim, -1);
        for (int u = 0; u < tilesizx[tile]; u++)
            for (int v = 0; v < tilesizy[tile]; v++) {
                auto [x, y] = place(u, v);
                for (int i = 0; i < z; i++)
                    for (int j = 0; j < z; j++)
                        if (x + i >= 0 && x + i < xdim && y + j >= 0 && y + j < ydim)
                            want[(y + j) * xdim + x + i] = TilePixel(tile, u, v);
            }
        return want;
    }

    bool PageIsBlank() {
        return std::all_of(Page(), Page() + xdim * ydim, [](uint8_t c) { return c == 0; });
    }

    // Owns the pixels waloff points to. Adding a tile to a std::map doesn't move the others, so
    // their addresses stay good; making the same tile again may move its pixels, and MakeTile then
    // sets waloff anew.
    std::map<int16_t, std::vector<uint8_t>> tiles_;
};

TEST_F(EngineTest, InitSetsTheScreenAndCallsTheProgram) {
    EXPECT_EQ(xdim, 64);
    EXPECT_EQ(ydim, 48);
    EXPECT_EQ(vidoption, 1);
    EXPECT_EQ(windowx1, 0);
    EXPECT_EQ(windowy1, 0);
    EXPECT_EQ(windowx2, 63);
    EXPECT_EQ(windowy2, 47);
    // The table reaches one entry past the last line of the tallest screen, and is filled to the
    // end even when the screen has only 48 lines.
    for (int y : {0, 1, 47, kMaxYDim}) EXPECT_EQ(ylookup[y], y * 64);
    EXPECT_EQ(numpages, kNumPages);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(gLog.loadpaletteCalls, 1);
    EXPECT_EQ(palookup[0], gShade0);

    // The page lies in a block asked of kmalloc.
    bool found = false;
    // The engine may ask for several blocks, so the page is looked for in each. The whole 64 x 48
    // bytes must fit between the block's start and its recorded size.
    for (size_t i = 0; i < gLog.blocks.size(); i++) {
        const intptr_t start = reinterpret_cast<intptr_t>(gLog.blocks[i].get());
        found |= frameplace >= start && frameplace + 64 * 48 <= start + gLog.kmallocSizes[i];
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(frameplace % 64, 0);
}

TEST_F(EngineTest, InitRefusesSizesBeyondTheTables) {
    // Zero and negative sizes, then each limit passed by one while the other side is fine, so that
    // each check is tested by itself.
    const int32_t sizes[][2] = {{0, 10}, {10, 0}, {-5, 5}, {kMaxXDim + 1, 10}, {10, kMaxYDim + 1}};
    for (auto& s : sizes) {
        // Empties the records of the start in SetUp, so that the checks below see only the refused
        // call: it must leave xdim alone, load no palette and ask for no memory. The old page goes
        // with the log, so nothing may be drawn until the accepted call after the loop.
        gLog = HookLog();
        EXPECT_EQ(initengine(1, s[0], s[1]), -1) << s[0] << " x " << s[1];
        EXPECT_EQ(xdim, 64);
        EXPECT_EQ(gLog.loadpaletteCalls, 0);
        EXPECT_TRUE(gLog.kmallocSizes.empty());
    }
    // The limits themselves are allowed; only sizes past them are refused.
    EXPECT_EQ(initengine(1, kMaxXDim, kMaxYDim), 0);
    EXPECT_EQ(ylookup[kMaxYDim], kMaxYDim * kMaxXDim);
}

TEST_F(EngineTest, ClearViewFillsOnlyTheWindow) {
    windowx1 = 10;
    windowy1 = 5;
    windowx2 = 20;
    windowy2 = 7;
    clearview(9);
    for (int y = 0; y < ydim; y++)
        for (int x = 0; x < xdim; x++) {
            bool inside = x >= 10 && x <= 20 && y >= 5 && y <= 7;
            ASSERT_EQ(Pixel(x, y), inside ? 9 : 0) << x << ", " << y;
        }
}

TEST_F(EngineTest, NextPageShowsTheDrawnPageAndFlips) {
    // DAC colour 7 is (63, 0, 32).
    vgaPortOut(0x3C8, 7);
    // Port 0x3C8 has chosen the colour; 0x3C9 then takes red, green and blue in turn, 0 to 63
    // each, so the order of these writes matters.
    vgaPortOut(0x3C9, 63);
    vgaPortOut(0x3C9, 0);
    vgaPortOut(0x3C9, 32);
    setgamemode();
    ASSERT_TRUE(displayIsOpen());
    EXPECT_EQ(displayWidth(), 64);
    EXPECT_EQ(displayHeight(), 48);

    // Kept to see the flip: after one nextpage the address must differ, and after the second it
    // must be this one again.
    const intptr_t first = frameplace;
    Page()[ylookup[3] + 5] = 7;
    nextpage();
    EXPECT_EQ(gLog.timerCalls, 1);
    EXPECT_NE(frameplace, first);
    EXPECT_EQ(page, 1);
    const uint32_t* shown = displayLastFrame();
    ASSERT_NE(shown, nullptr);
    // The six-bit parts are widened to eight: 63 becomes 0xFF, 0 stays 0, and 32 becomes 32 * 4 +
    // 2 = 130 = 0x82. The neighbour keeps colour 0, which is black.
    EXPECT_EQ(shown[3 * 64 + 5], 0xFF0082u);
    EXPECT_EQ(shown[3 * 64 + 6], 0u);
    EXPECT_EQ(Pixel(5, 3), 0);  // the other page

    nextpage();
    EXPECT_EQ(frameplace, first);
    EXPECT_EQ(page, 0);
    displayClose();
}

// Tile 5 is 5 x 7 with picture offsets (1, -2): its hot spot is (3, 1).
class PlacementTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The hot spot is half the size, rounded down, plus the picture offset: 5 / 2 + 1 = 3
        // across and 7 / 2 - 2 = 1 down.
        MakeTile(5, 5, 7, 1, -2);
    }
    static constexpr int sx = 30, sy = 20, hx = 3, hy = 1;
};

TEST_F(PlacementTest, EveryWayOfPlacingGivesTheExpectedPicture) {
    using Place = std::function<std::pair<int, int>(int, int)>;
    // `place` gives the upper left screen pixel of the block that tile pixel (u, v) covers. A full
    // turn is 2048, so 512 is a quarter. Where an axis is reversed the formula has an extra -1,
    // because the tile turns about a pixel's corner, not its centre: unturned, pixel (3, 1) lands
    // on (30, 20), but after a half turn on 30 + 3 - 1 - 3 = 29 and 20 + 1 - 1 - 1 = 19.
    struct Case {
        const char* name;
        int16_t angle;
        uint8_t stat;
        int zoom;
        Place place;
    } cases[] = {
        {"hot spot", 0, 0, 1, [](int u, int v) { return std::pair(sx - hx + u, sy - hy + v); }},
        {"top-left", 0, RS_TOPLEFT, 1, [](int u, int v) { return std::pair(sx + u, sy + v); }},
        {"mirrored top to bottom", 0, RS_YFLIP, 1,
         [](int u, int v) { return std::pair(sx - hx + u, sy + hy - 1 - v); }},
        {"half turn and mirror: left to right", 1024, RS_YFLIP, 1,
         [](int u, int v) { return std::pair(sx + hx - 1 - u, sy - hy + v); }},
        {"quarter turn", 512, 0, 1,
         [](int u, int v) { return std::pair(sx + hy - 1 - v, sy - hx + u); }},
        {"half turn", 1024, 0, 1,
         [](int u, int v) { return std::pair(sx + hx - 1 - u, sy + hy - 1 - v); }},
        {"three quarters", 1536, 0, 1,
         [](int u, int v) { return std::pair(sx - hy + v, sy + hx - 1 - u); }},
        {"angle past a full turn", 2048 + 512, 0, 1,
         [](int u, int v) { return std::pair(sx + hy - 1 - v, sy - hx + u); }},
        {"negative angle", -512, 0, 1,
         [](int u, int v) { return std::pair(sx - hy + v, sy + hx - 1 - u); }},
        {"quarter turn at the top-left corner", 512, RS_TOPLEFT, 1,
         [](int u, int v) { return std::pair(sx - 1 - v, sy + u); }},
        {"zoom 2 at the hot spot", 0, 0, 2,
         [](int u, int v) { return std::pair(sx + 2 * (u - hx), sy + 2 * (v - hy)); }},
        {"zoom 2 at the top-left", 0, RS_TOPLEFT, 2,
         [](int u, int v) { return std::pair(sx + 2 * u, sy + 2 * v); }},
        {"zoom 2 turned", 512, 0, 2,
         [](int u, int v) { return std::pair(sx + 2 * (hy - 1 - v), sy + 2 * (u - hx)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a blank page, since ExpectPage also checks that nothing is left outside
        // the tile.
        clearview(0);
        Draw(sx << 16, sy << 16, c.zoom << 16, c.angle, 5, c.stat);
        ExpectPage(Placed(5, c.zoom, c.place));
    }
}

TEST_F(PlacementTest, PositionsRoundToThePixelWhoseCentreIsCovered) {
    // At x + 0.75 the left edge passes the centre of the next pixel.
    Draw((sx << 16) + 0xC000, (sy << 16) + 0x4000, 65536, 0, 5, RS_TOPLEFT);
    ExpectPage(Placed(5, 1, [](int u, int v) { return std::pair(sx + 1 + u, sy + v); }));
}

TEST_F(PlacementTest, ClipsAtEveryEdgeOfTheWindow) {
    struct Window {
        int32_t x1, y1, x2, y2;
    } windows[] = {
        {sx - 1, 0, 63, 47},           // left edge through the tile
        {0, 0, sx + 1, 47},            // right edge
        {0, sy, 63, 47},               // top edge
        {0, 0, 63, sy + 2},            // bottom edge
        {sx - 1, sy, sx + 1, sy + 2},  // all four
        {sx, sy + 1, sx, sy + 1},      // one pixel
        {-50, -50, 10000, 10000},      // beyond the screen
    };
    // Straight, a quarter turn and an eighth of a turn. The last gives slanted edges that Placed
    // can't describe, so the wanted picture is cut out of a draw that only the screen clips.
    for (int16_t angle : {0, 512, 256}) {
        clearview(0);
        Draw(sx << 16, sy << 16, 65536, angle, 5, 0);
        std::vector<uint8_t> whole(Page(), Page() + xdim * ydim);
        for (auto& w : windows) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " window " << w.x1 << ", "
                                            << w.y1 << " - " << w.x2 << ", " << w.y2);
            clearview(0);
            Draw(sx << 16, sy << 16, 65536, angle, 5, 0, 0, 0, w.x1, w.y1, w.x2, w.y2);
            std::vector<int> want(size_t(xdim) * ydim, -1);
            // Window bounds are inclusive and may lie off the screen; max and min cut them to it.
            // A clipped draw must match the whole one pixel for pixel, so clipping may not shift
            // the steps through the tile.
            for (int y = std::max(w.y1, 0); y <= std::min(w.y2, ydim - 1); y++)
                for (int x = std::max(w.x1, 0); x <= std::min(w.x2, xdim - 1); x++)
                    want[y * xdim + x] = whole[y * xdim + x];
            ExpectPage(want);
        }
    }
}

TEST_F(PlacementTest, ClipsAtTheScreenEdges) {
    struct {
        // At zoom 3 the tile is 15 x 21 pixels. The first four spots push it over one edge at a
        // time or start it on the last column or line, (-2, -3) cuts into its first blocks, and
        // (66, 50) lies wholly off the screen, where the page must stay blank.
        int x, y;
    } spots[] = {{0, 20}, {63, 20}, {30, 0}, {30, 47}, {-2, -3}, {66, 50}};
    for (auto& s : spots) {
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
        clearview(0);
        Draw(s.x << 16, s.y << 16, 3 << 16, 0, 5, RS_TOPLEFT);
        ExpectPage(Placed(5, 3, [&](int u, int v) { return std::pair(s.x + 3 * u, s.y + 3 * v); }));
    }
}

TEST_F(EngineTest, ThePictureOfTheRightSizeIsDrawnInThe320x200Space) {
    Start(640, 400);
    MakeTile(5, 4, 6, 0, 0);
    // Hot spot (2, 3) at (100, 50) of the 320 x 200 space: 2 x 2 screen pixels each.
    Draw(100 << 16, 50 << 16, 65536, 0, 5, RS_SCALE);
    // At 640 x 400 a unit is two pixels both ways. The tile's corner is the hot spot's place less
    // (2, 3), so (98, 47) in the space and (196, 94) on the screen.
    ExpectPage(Placed(5, 2, [](int u, int v) { return std::pair(2 * (98 + u), 2 * (47 + v)); }));
}

TEST_F(EngineTest, FullWidthStretchesThe320x200SpaceToTheScreen) {
    Start(800, 400);  // 2.5 screen pixels across per unit, 2 down
    MakeTile(5, 4, 2, 0, 0);
    Draw(0, 0, 65536, 0, 5, RS_SCALE | RS_TOPLEFT | RS_FULLWIDTH);
    for (int x = 0; x < 12; x++)
        EXPECT_EQ(Pixel(x, 0), x < 10 ? TilePixel(5, x * 2 / 5, 0) : 0) << x;
    EXPECT_NE(Pixel(0, 3), 0);
    EXPECT_EQ(Pixel(0, 4), 0);

    // Without it the space keeps its proportions and is centred: 2 x 2 per unit.
    clearview(0);
    Draw(0, 0, 65536, 0, 5, RS_SCALE | RS_TOPLEFT);
    // Kept in proportion, the space is 640 pixels wide on a screen of 800, which leaves a margin
    // of (800 - 640) / 2 = 80 on the left.
    ExpectPage(Placed(5, 2, [](int u, int v) { return std::pair(80 + 2 * u, 2 * v); }));
}

TEST_F(EngineTest, ShadeRowsAndPaletteLookups) {
    MakeTile(5, 3, 3);
    struct {
        int8_t shade;
        uint8_t pal;
        int32_t forcedRow;
        std::function<int(int)> colour;
    } cases[] = {
        {0, 0, -1, [](int c) { return c; }},       {5, 0, -1, [](int c) { return c + 5; }},
        {-3, 0, -1, [](int c) { return c; }},  // the hook clamps
        {0, 3, -1, [](int c) { return 255 - c; }},   // palette lookup 3
        {0, 7, -1, [](int c) { return c; }},   // no table 7: table 0
        {0, 0, 100, [](int c) { return c + 63; }},  // rows past the table: the last
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shade " << int(c.shade) << " pal " << int(c.pal));
        clearview(0);
        gLog.palookupCalls.clear();
        gLog.forcedRow = c.forcedRow;
        Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT, c.shade, c.pal);
        // The shade is looked up once for a whole draw, not once per column or pixel.
        ASSERT_EQ(gLog.palookupCalls.size(), 1u);
        EXPECT_EQ(gLog.palookupCalls[0], std::pair(0, int32_t(c.shade)));
        for (int u = 0; u < 3; u++)
            for (int v = 0; v < 3; v++)
                EXPECT_EQ(Pixel(10 + u, 10 + v), c.colour(TilePixel(5, u, v)));
    }
}

TEST_F(EngineTest, TranslucencyInBothWeightings) {
    // Static because transluc keeps pointing to it after the test has returned.
    static uint8_t table[65536];
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) table[i * 256 + j] = uint8_t(i * 7 + j * 3 + 1);
    transluc = table;
    fixtransluscence();
    MakeTile(5, 3, 3, 0, 0, [](int u, int v) { return u == 1 && v == 1 ? 255 : 10 + u * 3 + v; });
    struct {
        uint8_t stat;
        std::function<int(int screen, int sprite)> mix;
    } cases[] = {
        {RS_TRANS, [](int s, int c) { return table[s * 256 + c]; }},
        {RS_TRANS | RS_TRANSREV, [](int s, int c) { return table[c * 256 + s]; }},
        {RS_TRANSREV, [](int, int c) { return c; }},  // bit 32 alone is opaque
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.stat));
        clearview(9);
        Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT | c.stat, 2);
        for (int u = 0; u < 3; u++)
            for (int v = 0; v < 3; v++) {
                // The sprite's colour goes through the shade table first, here + 2, and is then
                // mixed with the screen. Transparency is decided on the unshaded colour: the 255
                // in the middle leaves the 9 as it is.
                int want = u == 1 && v == 1 ? 9 : c.mix(9, TilePixel(5, u, v) + 2);
                EXPECT_EQ(Pixel(10 + u, 10 + v), want) << u << ", " << v;
            }
    }

    // The table in use is the one given to fixtransluscence.
    static uint8_t other[65536];
    transluc = other;
    clearview(9);
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT | RS_TRANS);
    // `other` is all zeros, so the mix would be 0 if the engine read transluc while drawing.
    // Instead it is 9 * 7 + 10 * 3 + 1 = 94, from the table that was set up.
    EXPECT_EQ(Pixel(10, 10), table[9 * 256 + 10]);
    transluc = table;
}

TEST_F(EngineTest, Colour255IsTransparentUnlessBit64) {
    MakeTile(5, 4, 4, 0, 0, [](int u, int v) { return (u + v) % 2 ? 255 : 40 + u; });
    for (uint8_t stat : {uint8_t(0), uint8_t(RS_NOMASK)}) {
        clearview(3);
        Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT | stat, 1);
        for (int u = 0; u < 4; u++)
            for (int v = 0; v < 4; v++) {
                // With the bit set, 255 is an ordinary colour and gets shaded: row 1 wraps it to
                // 0, which differs from the background 3. Without the bit the 3 shows through.
                int want = (u + v) % 2 ? (stat ? uint8_t(255 + 1) : 3) : 40 + u + 1;
                EXPECT_EQ(Pixel(10 + u, 10 + v), want) << int(stat) << ": " << u << ", " << v;
            }
    }
}

TEST_F(EngineTest, NothingIsDrawnForBadRequests) {
    MakeTile(5, 4, 4);
    MakeTile(6, 0, 4);
    MakeTile(7, 4, 0);
    // Has a size, so it passes the checks on the tables, but waloff is null and loadtile has
    // nothing for it. The engine finds that out only by asking.
    tilesizx[8] = tilesizy[8] = 4;  // no pixels anywhere
    struct {
        const char* name;
        int32_t z;
        int16_t tile;
        int32_t cx1, cy1, cx2, cy2;
    } cases[] = {
        {"zoom 16", 16, 5, 0, 0, kAll, kAll},
        {"zoom 0", 0, 5, 0, 0, kAll, kAll},
        {"negative zoom", -65536, 5, 0, 0, kAll, kAll},
        {"window inside out across", 65536, 5, 20, 0, 19, kAll},
        {"window inside out down", 65536, 5, 0, 20, kAll, 19},
        {"window off the screen", 65536, 5, 100, 0, 200, kAll},
        {"width 0", 65536, 6, 0, 0, kAll, kAll},
        {"height 0", 65536, 7, 0, 0, kAll, kAll},
        {"no pixels", 65536, 8, 0, 0, kAll, kAll},
        {"negative tile", 65536, -1, 0, 0, kAll, kAll},
        {"tile past the tables", 65536, kMaxTiles, 0, 0, kAll, kAll},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page isn't cleared between cases, as it must be blank after each; once one case
        // draws something, the later ones fail too.
        Draw(20 << 16, 20 << 16, c.z, 0, c.tile, 0, 0, 0, c.cx1, c.cy1, c.cx2, c.cy2);
        EXPECT_TRUE(PageIsBlank());
    }
    // No refused draw may mark its tile as used: tiles 5 to 7 have their bits in this byte.
    EXPECT_EQ(gotpic[0], 0);
    EXPECT_EQ(gLog.loaded, std::vector<int32_t>{8});  // only the tile that might show
}

TEST_F(EngineTest, AsksLoadtileForEveryTileItDraws) {
    MakeTile(5, 2, 2);
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_EQ(gLog.loaded, (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(gotpic[0], 1 << 5);

    // What loadtile returns is what is drawn, whatever waloff held before.
    std::vector<uint8_t> fresh = {90, 91, 92, 93};
    gLog.supply[5] = fresh.data();
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_EQ(Pixel(10, 10), 90);
    EXPECT_EQ(Pixel(11, 11), 93);
}

TEST_F(EngineTest, AnimatedTilesDrawTheFrameTheProgramChooses) {
    MakeTile(5, 2, 2, 0, 0, [](int, int) { return 50; });
    MakeTile(7, 2, 2, 0, 0, [](int, int) { return 70; });
    picanm[5] = picanmMake(3, PA_FORWARD, 0, 0, 0);
    gLog.animateOffset = 2;
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_EQ(gLog.animateCalls, (std::vector<std::pair<int32_t, int32_t>>{{5, 0xC000}}));
    EXPECT_EQ(Pixel(10, 10), 70);
    // The animation is settled before the pixels are fetched, so tile 5 itself is not asked for.
    EXPECT_EQ(gLog.loaded, std::vector<int32_t>{7});

    // A frame outside the tables draws nothing; a still tile asks nothing.
    clearview(0);
    // Makes the tile number 5 - 10 = -5, which the engine has to check after adding the offset,
    // not only before.
    gLog.animateOffset = -10;
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_TRUE(PageIsBlank());
    gLog.animateCalls.clear();
    Draw(10 << 16, 10 << 16, 65536, 0, 7, RS_TOPLEFT);
    EXPECT_TRUE(gLog.animateCalls.empty());
}

TEST_F(EngineTest, Bit128DrawsOnEveryPage) {
    MakeTile(5, 2, 2);
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT | RS_ALLPAGES);
    EXPECT_EQ(Pixel(10, 10), 1);
    nextpage();
    EXPECT_EQ(Pixel(10, 10), 1);
    // Without the bit the sprite lands on the current page only, so after the flip the other page
    // shows background at this spot.
    Draw(20 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    nextpage();
    EXPECT_EQ(Pixel(20, 10), 0);
}

// Any request draws only inside its window and only colours of the tile.
TEST_F(EngineTest, RandomRequestsStayInsideTheirWindows) {
    // Colours run from 1 to 100, with neither 0 nor 255. A page pixel of 0 is therefore untouched,
    // and anything above 100 can't have come from the tile.
    MakeTile(5, 13, 9, 2, -1, [](int u, int v) { return uint8_t(1 + (u * 9 + v) % 100); });
    // A fixed seed, so a failing index i names the same request on the next run.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 400; i++) {
        clearview(0);
        // The far side may lie up to two pixels before the near one, so empty windows turn up as
        // well.
        const int32_t x1 = pick(-10, 70), y1 = pick(-10, 50), x2 = pick(x1 - 2, 80),
                      y2 = pick(y1 - 2, 60);
        // One request in fifty uses a tiny zoom from 17 up, just above the 16 that is refused,
        // where the steps through the tile are largest.
        const int32_t z = i % 50 == 0 ? pick(17, 2000) : pick(0x2000, 0x60000);
        // Translucency is left out because mixed colours need not be the tile's. Angles, flips and
        // the other bits stay random.
        const uint8_t stat = uint8_t(pick(0, 255) & ~(RS_TRANS | RS_ALLPAGES));
        Draw(pick(-20, 84) << 16 | pick(0, 0xFFFF), pick(-20, 68) << 16, z, int16_t(pick(0, 4095)),
             5, stat, 0, 0, x1, y1, x2, y2);
        for (int y = 0; y < ydim; y++)
            for (int x = 0; x < xdim; x++) {
                int c = Pixel(x, y);
                if (c == 0) continue;
                ASSERT_TRUE(x >= x1 && x <= x2 && y >= y1 && y <= y2)
                    << i << ": " << x << ", " << y;
                ASSERT_LE(c, 100) << i;
            }
    }
}

// The kernels of every instruction set the CPU runs give the portable
// renderer's pixels, translucent ones too (over a patterned screen, through a
// table without symmetry).
TEST_F(EngineTest, EveryTargetDrawsThePortablePixels) {
    const std::vector<int64_t> targets = engTargets();
    // The portable renderer has to come first: its picture is stored in `want`, and the other
    // targets are compared with it in the same loop.
    ASSERT_EQ(targets.front(), kPortable);
    ASSERT_GT(targets.size(), 1u) << "no vector kernels for this CPU";
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static uint8_t table[65536];
    for (uint8_t& t : table) t = uint8_t(pick(0, 255));
    transluc = table;
    const int32_t zooms[] = {65536, 131072, 32768, 65536 * 3 / 2, 40000, 200000, 0x1000, 100000};
    // The second screen stretches the 320 x 200 space 6.25 times more down
    // than across: tall tiles then overflow the scratch of turned rows.
    for (auto [w, h] : {std::pair(64, 48), std::pair(200, 20)}) {
        // Clears the tile tables, so the tiles are made again for each screen.
        Start(w, h);
        fixtransluscence();
        MakeTile(5, 70, 45, 3, -2, [](int u, int v) {
            return (u * 7 + v * 3) % 23 == 0 ? 255 : 1 + (u * 45 + v) % 254;
        });
        MakeTile(6, 2, 1);
        MakeTile(7, 1, 130);
        MakeTile(8, 220, 300, 0, 0, [](int u, int v) { return 1 + (u * 3 + v * 5) % 250; });
        MakeTile(9, 40, 10, -1, 2, [](int u, int v) { return (u + v) % 5 ? 255 - u - v : 255; });
        // Indexed by i % 10, so six draws in ten use tile 5, which has transparent pixels. The
        // others are a tiny, a thin tall, a very large and a mostly transparent tile.
        const int16_t kinds[] = {6, 7, 8, 9, 5, 5, 5, 5, 5, 5};
        for (int i = 0; i < 600; i++) {
            int16_t tile = kinds[i % 10];
            // Two draws in three are turned by whole quarters and the third by any angle, so that
            // straight and slanted drawing both get many tries.
            int16_t angle = int16_t(i % 3 ? pick(0, 3) * 512 : pick(-4096, 4095));
            int32_t z = i % 4 ? zooms[pick(0, 7)] : pick(0x800, 0x40000);
            uint8_t stat = uint8_t(pick(0, 255) & ~RS_ALLPAGES);
            if (w == 200 && i % 2) stat |= RS_SCALE | RS_FULLWIDTH;
            int32_t sx = pick(-40, w + 40) << 16 | pick(0, 0xFFFF);
            int32_t sy = pick(-40, h + 40) << 16 | pick(0, 0xFFFF);
            int32_t x1 = pick(-5, w / 2), y1 = pick(-5, h / 2), x2 = pick(x1, w + 5),
                    y2 = pick(y1, h + 5);
            // Random picks could miss this case, so the first four draws force it: i % 2 chooses
            // upright or a half turn, i / 2 adds the flip, which makes all four combinations.
            if (w == 200 && i < 4) {  // wide and tall in view: more than the scratch holds
                tile = 8;
                angle = int16_t(i % 2 * 1024);
                z = 131072;
                stat = uint8_t(RS_SCALE | RS_FULLWIDTH | (i / 2 ? RS_YFLIP : 0));
                sx = 160 << 16;
                sy = 100 << 16;
                x1 = y1 = 0;
                x2 = y2 = 1000;
            }
            const int shade = pick(0, 3);
            std::vector<uint8_t> want;
            for (int64_t target : targets) {
                engUseTarget(target);
                // The pattern is laid again before each target. Translucent pixels depend on what
                // lies beneath, and the page would otherwise still hold the previous target's
                // picture.
                for (int32_t p = 0; p < xdim * ydim; p++) Page()[p] = uint8_t(p * 37 / 5);
                Draw(sx, sy, z, angle, tile, stat, int8_t(shade), 0, x1, y1, x2, y2);
                if (target == kPortable)
                    want.assign(Page(), Page() + xdim * ydim);
                else
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), Page()))
                        << engTargetName(target) << ", " << xdim << " x " << ydim << ", draw " << i
                        << ": tile " << tile << " angle " << angle << " zoom " << z << " stat "
                        << int(stat);
            }
        }
    }
}

// Turned draws at the edges of what the block kernels take: tiles just as
// tall as their window and the widest they take, steps just inside and
// outside the window, every block shape, translucency both ways and colour
// 255 drawn or not, placed across every edge of the screen.
TEST_F(EngineTest, TurnedDrawsAtTheKernelsLimitsGiveThePortablePixels) {
    const std::vector<int64_t> targets = engTargets();
    ASSERT_GT(targets.size(), 1u) << "no vector kernels for this CPU";
    static uint8_t table[65536];
    // Shifts bind tighter than ^, so this is (i * 131 >> 5) ^ (i >> 8). As the screen and sprite
    // colours form the two bytes of i, swapping them generally gives another colour.
    for (int i = 0; i < 65536; i++) table[i] = uint8_t(i * 131 >> 5 ^ i >> 8);
    transluc = table;
    Start(200, 150);
    fixtransluscence();
    auto fill = [](int u, int v) {
        // The remainder keeps the other colours within 1 to 250, so 255 comes from the first rule
        // alone and the holes are scattered over the tile.
        return (u * 5 + v * 3) % 17 == 0 ? 255 : 1 + (u * 29 + v) % 250;
    };
    struct Case {
        int w, h;
        int16_t angle;
        int32_t z;
        uint8_t stat;
    };
    const Case cases[] = {
        {40, 16, 100, 65536, 0},
        {40, 17, 100, 65536, 0},
        {16, 16, 300, 65536, RS_NOMASK},
        {300, 16, 700, 65536, 0},
        {8192, 16, 100, 65536, 0},
        {8193, 16, 100, 65536, 0},
        {60, 60, 3, 65536, 0},
        {60, 60, 40, 65536, 0},
        {60, 60, 256, 65536, 0},
        {60, 60, 500, 65536, 0},
        {60, 60, 1500, 65536, RS_YFLIP},
        {60, 60, 100, 32768, 0},
        {60, 60, 100, 34000, 0},
        {60, 60, 256, 32768, 0},
        {60, 60, 300, 46341, 0},
        {60, 60, 900, 200000, 0},
        {60, 60, 100, 65536, RS_TRANS},
        {60, 60, 100, 65536, RS_TRANS | RS_TRANSREV},
        {60, 60, 1800, 65536, RS_TRANS | RS_NOMASK},
    };
    // Hot spots near every corner and edge of the screen, and inside it.
    const int32_t places[][2] = {{-20, -20}, {100, -25}, {225, 75}, {210, 170},
                                 {-15, 160}, {100, 75},  {3, 75},   {197, 2}};
    for (const Case& c : cases) {
        MakeTile(5, c.w, c.h, 0, 0, fill);
        for (auto [x, y] : places) {
            // Adds a fraction of a pixel, about 0.35 across and 0.76 down, so edges don't fall on
            // whole pixels. It adds to negative places too: -20 becomes about -19.65.
            const int32_t sx = x << 16 | 0x5A5A, sy = y << 16 | 0xC3C3;
            std::vector<uint8_t> want;
            for (int64_t target : targets) {
                engUseTarget(target);
                for (int32_t p = 0; p < xdim * ydim; p++) Page()[p] = uint8_t(p * 37 / 5);
                Draw(sx, sy, c.z, c.angle, 5, c.stat, 2, 0, 0, 0, kAll, kAll);
                if (target == kPortable)
                    want.assign(Page(), Page() + xdim * ydim);
                else
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), Page()))
                        << engTargetName(target) << ": " << c.w << " x " << c.h << " angle "
                        << c.angle << " zoom " << c.z << " stat " << int(c.stat) << " at " << x
                        << ", " << y;
            }
        }
    }
}

// The kernels offered are those of every instruction set the CPU has, as
// the system's own list of CPU flags tells.
TEST_F(EngineTest, EveryTargetTheCpuRunsIsOffered) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::set<std::string> flags;
    // Stops after the first line of flags that holds any, so one processor's list stands for the
    // machine.
    for (std::string line; std::getline(cpuinfo, line) && flags.empty();) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;) flags.insert(w);
    }
    ASSERT_FALSE(flags.empty()) << "no CPU flags in /proc/cpuinfo";
    auto has = [&](std::initializer_list<const char*> names) {
        return std::all_of(names.begin(), names.end(),
                           [&](const char* n) { return flags.count(n); });
    };
    // Each level includes the one before it, so a CPU that lacks one flag of a level gets none of
    // the higher ones either, even if it has their own flags.
    const bool sse4 = has({"ssse3", "sse4_1", "sse4_2", "pclmulqdq", "aes"});
    const bool avx2 = sse4 && has({"avx", "avx2", "bmi1", "bmi2", "fma", "f16c"});
    const bool avx3 = avx2 && has({"avx512f", "avx512vl", "avx512dq", "avx512bw"});
    const bool dl = avx3 && has({"vpclmulqdq", "avx512vbmi", "avx512_vbmi2", "vaes", "avx512_vnni",
                                 "avx512_bitalg", "avx512_vpopcntdq"});
    std::vector<std::string> want = {"portable"};
    for (auto [runs, name] : {std::pair(sse4, "SSE4"), std::pair(avx2, "AVX2"),
                              std::pair(avx3, "AVX3"), std::pair(dl, "AVX3_DL")})
        if (runs) want.push_back(name);
    std::vector<std::string> offered;
    for (int64_t target : engTargets()) offered.push_back(engTargetName(target));
    // Compares the order as well, from portable up to the widest set.
    // BothColumnCopiesDrawTheSamePixels relies on that order when it takes the last target as the
    // best.
    EXPECT_EQ(offered, want);
}

// A page of the program's own: nothing is written past its last pixel.
TEST_F(EngineTest, DrawsOntoAPageOfTheProgramsOwnStayInside) {
    MakeTile(6, 9, 7, 0, 0, [](int u, int v) { return (u + v) % 4 == 1 ? 255 : 9 + u; });
    const size_t size = size_t(xdim) * ydim;
    for (int64_t target : engTargets()) {
        SCOPED_TRACE(engTargetName(target));
        engUseTarget(target);
        // The 64 bytes behind the page are a guard filled with 7. A kernel that stores a whole
        // vector at the end of the last line would change them.
        std::vector<uint8_t> own(size + 64, 7);
        frameplace = reinterpret_cast<intptr_t>(own.data());
        Draw((xdim - 5) << 16, (ydim - 4) << 16, 65536, 0, 6, RS_TOPLEFT);
        // With its corner at (59, 44), tile pixel (4, 3) falls on (63, 47), the last of the page.
        // It is opaque, so this shows that the draw really reached the end and was not merely cut
        // short.
        EXPECT_EQ(own[size - 1], TilePixel(6, 4, 3));
        // Turned and zoomed draws around (62, 46) hang over the right and lower edges; after all
        // of them the guard must still be intact.
        for (int16_t angle : {512, 1024, 1536, 100})
            for (int32_t z : {65536, 131072, 40000})
                Draw((xdim - 2) << 16, (ydim - 2) << 16, z, angle, 6, 0);
        EXPECT_TRUE(std::all_of(own.begin() + size, own.end(), [](uint8_t c) { return c == 7; }));
    }
}

// Every draw is made anew from what it is given now: the tile's pixels, the
// shade row, another tile of the same size in the same memory.
TEST_F(EngineTest, RedrawsFollowChangedPixels) {
    uint8_t* pixels = MakeTile(5, 4, 4);
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_EQ(Pixel(11, 12), TilePixel(5, 1, 2));

    // Pixel (1, 2) in columns of four. It is changed in place, with the address and size the
    // engine saw before, so a picture kept from the first draw would show the old colour.
    pixels[1 * 4 + 2] = 200;
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_EQ(Pixel(11, 12), 200);

    pixels[1 * 4 + 2] = 255;  // now transparent
    // A transparent pixel writes nothing, so the 200 of the last draw would remain without this.
    clearview(0);
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT);
    EXPECT_EQ(Pixel(11, 12), 0);
    EXPECT_EQ(Pixel(10, 10), TilePixel(5, 0, 0));

    // Pixel (0, 0) has colour 1, so this is entry 1 of row 7, normally 8. It is changed twice to
    // show that a shaded copy isn't reused for the same shade and tile.
    gShade0[7 * 256 + TilePixel(5, 0, 0)] = 77;
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT, 7);
    EXPECT_EQ(Pixel(10, 10), 77);
    gShade0[7 * 256 + TilePixel(5, 0, 0)] = 99;
    Draw(10 << 16, 10 << 16, 65536, 0, 5, RS_TOPLEFT, 7);
    EXPECT_EQ(Pixel(10, 10), 99);
    // Puts the altered row back before the next part draws.
    loadpalette();

    // Tile 6 takes tile 5's memory over.
    waloff[5] = nullptr;
    // Tile 6 has the same address and size as tile 5 had, so only the number and the pixels tell
    // them apart. Pixel (1, 2) is byte 6 and must show 106.
    tilesizx[6] = tilesizy[6] = 4;
    waloff[6] = pixels;
    for (int k = 0; k < 16; k++) pixels[k] = uint8_t(100 + k);
    Draw(10 << 16, 10 << 16, 65536, 0, 6, RS_TOPLEFT);
    EXPECT_EQ(Pixel(11, 12), 100 + 1 * 4 + 2);
}

TEST_F(EngineTest, HugeZoomsStayClipped) {
    MakeTile(5, 3, 3);
    Draw(30 << 16, 20 << 16, 0x7FFFFFFF, 300, 5, 0);
    // A tile pixel is now about 32768 screen pixels wide and the hot spot is inside the tile, so
    // the tile covers the whole screen. Its colours are 1 to 9, so any 0 is a gap.
    EXPECT_TRUE(std::none_of(Page(), Page() + xdim * ydim, [](uint8_t c) { return c == 0; }));

    // Zoomed 32768 times, the hot spot (1, 1) at (30, 20) of the 320 x 200
    // space, (6, 4.8) on this screen, parts the screen between four pixels.
    clearview(0);
    Draw(30 << 16, 20 << 16, 0x7FFFFFFF, 0, 5, RS_SCALE | RS_FULLWIDTH);
    EXPECT_EQ(Pixel(0, 0), TilePixel(5, 0, 0));
    EXPECT_EQ(Pixel(5, 4), TilePixel(5, 0, 0));
    EXPECT_EQ(Pixel(6, 4), TilePixel(5, 1, 0));
    EXPECT_EQ(Pixel(5, 5), TilePixel(5, 0, 1));
    EXPECT_EQ(Pixel(63, 47), TilePixel(5, 1, 1));
}

TEST_F(EngineTest, SmallFontTextAdvancesFourPixels) {
    // "1": .#. ##. .#. .#. ### in rows 1..5 of a 4 x 6 cell.
    const char* one[6] = {"....", ".#..", "##..", ".#..", ".#..", "###."};
    // A background of -1 leaves the unlit pixels of a cell alone, while the third text paints them
    // in colour 2. The second "1" has to start at x = 14.
    printext256(10, 20, 14, -1, "11", 1);
    printext256(30, 20, 14, 2, "1", 1);
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 4; c++) {
            int lit = one[r][c] == '#' ? 14 : -1;
            EXPECT_EQ(Pixel(10 + c, 20 + r), lit < 0 ? 0 : lit) << r << ", " << c;
            EXPECT_EQ(Pixel(14 + c, 20 + r), lit < 0 ? 0 : lit) << r << ", " << c;
            EXPECT_EQ(Pixel(30 + c, 20 + r), lit < 0 ? 2 : lit) << r << ", " << c;
        }
    EXPECT_EQ(Pixel(18, 22), 0);
}

TEST_F(EngineTest, LowerCaseUsesTheCapitalsAndUnknownCharactersAreBlank) {
    printext256(0, 0, 14, -1, "a", 1);
    printext256(0, 10, 14, -1, "A", 1);
    // A character the font lacks still takes up its cell: with background 5 all 4 x 6 pixels are
    // painted.
    printext256(0, 20, 14, 5, "\x80", 1);
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(Pixel(c, r), Pixel(c, 10 + r));
            EXPECT_EQ(Pixel(c, 20 + r), 5);
        }
    // Makes sure that the comparison above wasn't between two blank cells.
    EXPECT_NE(Pixel(1, 1), 0);
}

TEST_F(EngineTest, Font0IsTheBiosCharacterSet) {
    const uint8_t glyph[8] = {0x81, 0x42, 0x24, 0x18, 0x00, 0xFF, 0x0F, 0xF0};
    uint8_t saved[8];
    // The font lies in the emulated PC's memory, which other code shares, so the old bytes are
    // kept and written back row by row below. The checks there are EXPECT, not ASSERT, so a wrong
    // pixel doesn't end the loop before the rest is restored.
    for (int r = 0; r < 8; r++) {
        saved[r] = pcPeek8(kBiosFont8x8 + 'A' * 8 + r);
        pcPoke8(kBiosFont8x8 + 'A' * 8 + r, glyph[r]);
    }
    printext256(8, 8, 15, 1, "A", 0);
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 8; c++)
            EXPECT_EQ(Pixel(8 + c, 8 + r), glyph[r] >> (7 - c) & 1 ? 15 : 1);
        pcPoke8(kBiosFont8x8 + 'A' * 8 + r, saved[r]);
    }
    EXPECT_EQ(Pixel(16, 8), 0);
}

TEST_F(EngineTest, TextIsClippedToTheScreen) {
    // The first cell covers columns -2 to 1 and lines -3 to 2, so pixel (0, 0) is its column 2 in
    // row 3, the lit middle bar of the 8. The second text has only its upper left 2 x 3 pixels on
    // the screen.
    printext256(-2, -3, 14, 6, "888", 1);
    printext256(62, 45, 14, 6, "888", 1);
    // "8" is ### #.# ### #.# ### in rows 1..5, columns 0..2.
    EXPECT_EQ(Pixel(0, 0), 14);
    EXPECT_EQ(Pixel(1, 0), 6);    // the cell's free column
    EXPECT_EQ(Pixel(2, 3), 0);    // below the cells
    EXPECT_EQ(Pixel(63, 45), 6);  // the cell's free row
    EXPECT_EQ(Pixel(62, 46), 14);
    EXPECT_EQ(Pixel(63, 47), 6);
}

TEST_F(EngineTest, ColumnCopiesStepThroughTheSourceAndTheShadeTable) {
    const uint8_t column[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    // Sets how many bits of a position are fraction. With 16, 0x8000 is a step of half a row.
    setupvlineasm(16);
    // Half steps from 1.0: rows 1, 1, 2, 2, 3.
    uint32_t end = vlineasm1(0x8000, gShade0 + 2 * 256, 5, 0x10000, column, Page() + 4);
    // The return value is the position after the last pixel, 1.0 + 5 * 0.5 = 3.5, so a caller
    // could go on from there. The wanted colours are the source's plus 2, from shade row 2.
    EXPECT_EQ(end, 0x10000u + 5 * 0x8000);
    const int want[] = {13, 13, 14, 14, 15, 0};
    for (int y = 0; y < 6; y++) EXPECT_EQ(Pixel(4, y), want[y]) << y;

    const uint8_t other[8] = {40, 41, 42, 43, 44, 45, 46, 47};
    // Four columns with their own start, step and source: column c starts at row c and moves (c +
    // 1) / 2 rows per pixel. Column 2 reads rows 2, 3.5 and 5 of `other`, which gives 42, 43 and
    // 45.
    for (int c = 0; c < 4; c++) {
        bufplce[c] = c == 2 ? other : column;
        vplce[c] = c << 16;
        vince[c] = 0x10000 * (c + 1) / 2;  // steps of 0.5, 1, 1.5, 2
        palookupoffse[c] = gShade0;
    }
    vlineasm4(3, Page() + ylookup[10] + 20);
    const int cols[4][3] = {{10, 10, 11}, {11, 12, 13}, {42, 43, 45}, {13, 15, 17}};
    // The end positions are written back to vplce: column 0 ends at 3 * 0.5 = 1.5, column 3 at 3 +
    // 3 * 2 = 9.
    EXPECT_EQ(vplce[0], 3 * 0x8000);
    EXPECT_EQ(vplce[3], (3 << 16) + 3 * 0x20000);
    for (int c = 0; c < 4; c++)
        for (int y = 0; y < 3; y++) EXPECT_EQ(Pixel(20 + c, 10 + y), cols[c][y]) << c << ", " << y;
    EXPECT_EQ(Pixel(20, 13), 0);
}

// The column kernels of every target give the portable loop's pixels
// and end positions: columns stepping alike at any shift, step and start, and
// the cases it leaves to the loop (columns unlike, steps backwards, positions
// that wrap).
TEST_F(EngineTest, BothColumnCopiesDrawTheSamePixels) {
    const std::vector<int64_t> targets = engTargets();
    const int64_t best = targets.back();
    std::mt19937 rng(23);
    auto pick = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    std::vector<uint8_t> shades(2 * 256);
    for (uint8_t& s : shades) s = uint8_t(pick(0, 255));
    for (int i = 0; i < 2000; i++) {
        const bool backwards = i % 17 == 0, wraps = i % 19 == 0;
        // Runs that go backwards or wrap keep shift 16, since their positions below are made for
        // it. Of the others, every third tries another shift.
        const int32_t shift = i % 3 || backwards || wraps ? 16 : int32_t(pick(4, 24));
        const int32_t count = int32_t(pick(1, ydim));
        const bool alike = i % 5 != 0;
        uint32_t pos[4], step[4];
        pos[0] = uint32_t(pick(0, int64_t(5) << shift));
        step[0] = uint32_t(pick(0, int64_t(i % 2 ? 2 : 40) << shift));
        if (backwards) {
            step[0] = uint32_t(-int32_t(pick(1, 1 << 16)));
            // Starting at `count` with steps of at most one row back, the last pixel is read at
            // row 1 or later, so the position doesn't pass below zero.
            pos[0] = uint32_t(count) << 16;
        }
        // Up to two rows below 2 to the 32nd, so a forward step can carry the position past the
        // end and back to row 0. The source then needs 65536 bytes, as the first row read is 65534
        // or 65535.
        if (wraps) pos[0] = uint32_t(-int32_t(pick(1, 2 << 16)));
        std::vector<uint8_t> columns[4];
        for (int c = 0; c < 4; c++) {
            pos[c] = alike ? pos[0] : uint32_t(pick(0, int64_t(5) << shift));
            step[c] = alike || c == 0 ? step[0] : uint32_t(pick(0, int64_t(3) << shift));
            // Exactly the bytes the column reads, so that reads past them show.
            uint32_t last = 0;
            // Walks the column in the same unsigned 32-bit arithmetic, wrapping included, to find
            // the highest row read. That isn't always the last one: backwards it is the first.
            for (uint32_t k = 0, at = pos[c]; k < uint32_t(count); k++, at += step[c])
                last = std::max(last, at >> shift);
            columns[c].resize(last + 1);
            for (uint8_t& b : columns[c]) b = uint8_t(pick(0, 255));
        }
        const int32_t x = int32_t(pick(0, xdim - 4));
        // Index 0 holds the portable result, which comes first in `targets`; index 1 is
        // overwritten by each vector target in turn.
        std::vector<uint8_t> pages[2];
        int32_t ends[2][4];
        for (int64_t target : targets) {
            const bool simd = target != kPortable;
            engUseTarget(target);
            setupvlineasm(shift);
            for (int c = 0; c < 4; c++) {
                bufplce[c] = columns[c].data();
                // vlineasm4 moves these positions on, so they are loaded again for each target.
                vplce[c] = int32_t(pos[c]);
                vince[c] = int32_t(step[c]);
                // When the columns differ, the odd ones also get another shade table, so a kernel
                // that used one table for all four would be noticed.
                palookupoffse[c] = shades.data() + (alike || c % 2 == 0 ? 0 : 256);
            }
            for (int32_t p = 0; p < xdim * ydim; p++) Page()[p] = uint8_t(p * 37 / 5);
            vlineasm4(count, Page() + x);
            pages[simd].assign(Page(), Page() + xdim * ydim);
            std::copy_n(vplce, 4, ends[simd]);
            if (!simd) continue;
            ASSERT_EQ(pages[0], pages[1])
                << engTargetName(target) << ", " << i << ": shift " << shift << " count " << count
                << " pos " << pos[0] << " step " << step[0];
            ASSERT_TRUE(std::equal(ends[0], ends[0] + 4, ends[1])) << engTargetName(target) << i;
        }
    }
    // The target and the shift are global, so they are set back here for the tests that follow.
    engUseTarget(best);
    setupvlineasm(16);
}

TEST_F(EngineTest, InitmouseReportsTheMouseDriver) {
    // Interrupt 0x33 with ax = 0 resets the mouse driver and returns 0 in ax if there is none.
    // Asking it directly lets the test hold with or without a mouse.
    REGS regs{};
    int386(0x33, &regs, &regs);
    EXPECT_EQ(initmouse() != 0, regs.w.ax != 0);
}

}  // namespace
