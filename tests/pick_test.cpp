// The tile picker: its pictures by palette index, and its keys on the virtual keyboard.
#include <climits>
#include <deque>

#include "editorscreen.h"
#include "gondra/gondra.h"
#include "gui.h"
#include "guifixture.h"
#include "pc/display.h"
#include "pc/mouse33.h"
#include "pick.h"
#include "toolkit/gfx.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace {

// Scan codes of the digit keys.
uint8_t Digit(char c) {
    // '1' to '9' are consecutive codes, '1' giving 0x02 and '9' giving 0x0A. '0' follows '9' at
    // 0x0B, as on the keyboard's top row, so it needs its own case. Any other character would give
    // a meaningless code.
    return c == '0' ? 0x0B : uint8_t(0x02 + (c - '1'));
}

// Special tiles; every other tile below kTiles is 2 x 2 of one colour.
constexpr int32_t kTiles = 4096;
// The order matters to the tests below: kNoHeight directly follows kNoWidth so that both land in
// neighbouring cells, and kThin is followed by kSmall, whose label shows that drawing goes on
// after a tile with nothing to draw.
constexpr int32_t kNoWidth = 7, kNoHeight = 8, kWide = 9, kScreenTile = 10, kTall = 11, kThin = 12,
                  kSmall = 13, kExact = 14;

// Pixel (column, row) of the large tiles.
uint8_t Texel(int c, int r) {
    // Columns and rows weigh differently, so a picture with swapped axes or a wrong step shows up:
    // Texel(1, 0) is 7 but Texel(0, 1) is 3. The sum wraps at 256, for example Texel(100, 0) is
    // 700 - 512 = 188.
    return uint8_t(c * 7 + r * 3);
}
// Pixels are stored column by column, so pixel (c, r) sits at index c * h + r. The outer loop must
// therefore run over the columns.
ArtTile Textured(int16_t w, int16_t h) {
    Bytes b;
    for (int c = 0; c < w; c++)
        for (int r = 0; r < h; r++) b.push_back(Texel(c, r));
    return ArtTile(w, h, 0, b);
}

// Fixture for the picker: it loads a full set of small tiles with a few odd sizes among them.
// Tests either draw one picture directly with Screen, or run the whole picker with Pick and
// compare its pages with pictures drawn by Screen.
class PickTest : public EditorScreenTest {
protected:
    Bytes font = guitest::TestFont();

    void SetUp() override {
        EditorScreenTest::SetUp();
        std::vector<ArtTile> art;
        // The colours run from 64 to 191 and repeat after 128 tiles, for example tile 4000 gets 64
        // + 32 = 96. That keeps the tile data away from 14 and 15, which the tests count as label
        // ink and selection frame.
        for (int32_t t = 0; t < kTiles; t++) art.push_back(Solid(2, 2, uint8_t(64 + t % 128)));
        // Two kinds of tile without pixels: this one has a height but no width, the next a width
        // but no height.
        art[kNoWidth] = Solid(0, 5, 1);
        art[kNoHeight] = ArtTile(5, 0);
        art[kWide] = Textured(1000, 500);
        art[kScreenTile] = Textured(320, 200);
        art[kTall] = Textured(10, 100);
        art[kThin] = Textured(1000, 10);
        art[kSmall] = Textured(3, 5);
        art[kExact] = Textured(64, 20);
        art[kSmall].pixels[4] = 255;  // drawn like any other colour
        LoadTiles(art);

        guitest::OpenGuiOverScreen(font, kScreenW, kScreenH);
        gfxSetClip(0, 0, kScreenW, kScreenH);
        // Zoom step 3 means cells of 64 pixels. The step is a global that outlives a picker call,
        // so it has to be put back for each test.
        nZoom = 3;
        SetBlinkOn();
        // The list tilePick builds, for pictures drawn without it.
        for (int32_t i = 0; i < kTiles; i++) tileIndex[i] = int16_t(i);
        tileIndexCount = kTiles;
    }
    void TearDown() override {
        // Ends the resource object and builds a fresh one in the same storage, so the next test
        // starts without the resources of this one. The two statements belong together: the object
        // must be alive again when its own lifetime ends.
        gGuiRes.~Resource();
        new (&gGuiRes) Resource();
        EditorScreenTest::TearDown();
    }

    // The picture tileDrawTileScreen makes, drawn into the page being shown.
    static Page Screen(int32_t top, int32_t pos, int32_t size) {
        tileDrawTileScreen(top, pos, size, kTiles);
        return Current();
    }

    // Runs the picker; page n taps keys[n] (0: none) after `check` looked at it.
    int32_t Pick(int32_t nTile, int32_t nDefault, std::vector<std::vector<uint8_t>> keys,
                 std::function<void(int, const Page&)> check = nullptr) {
        // Called with the page number for a page shown by the picker. It holds `check` and `keys`
        // by reference, so it is valid only while this Pick call runs; the next call installs its
        // own.
        step = [&](int n, const Page& page) {
            // The check runs before the keys are tapped, so it sees the page as it was before they
            // take effect. It may also tap keys itself, which is how some tests end the picker.
            if (check) check(n, page);
            // Pages past the end of `keys` get no input. The list, the check or a key already held
            // must therefore end the picker, or it keeps waiting.
            if (n < int(keys.size()))
                for (uint8_t k : keys[n]) Tap(k);
        };
        // Page numbers start again at 0, so a test can run the picker twice with the same
        // numbering.
        shown = 0;
        return tilePick(nTile, nDefault, -1);
    }

    // The label of tile t in the cell at (x, y), as the engine's small font prints it.
    static bool ShowsLabel(const Page& page, int32_t t, int x, int y) {
        // Prints the expected label with the engine itself and compares it with the page, so no
        // glyph shapes are copied into the test. The frame buffer serves as scratch space and gets
        // its old contents back at the end.
        const std::string text = std::to_string(t);
        const Page saved = Current();
        uint8_t* p = reinterpret_cast<uint8_t*>(frameplace);
        // The fill value differs from the ink colour 14, so after printing a 14 can come only from
        // a glyph.
        std::memset(p, 0xEE, kScreenW * kScreenH);
        printext256(x + 1, y, 14, -1, text.c_str(), 1);
        bool same = true;
        // The box is 7 rows high and 4 pixels a digit wide, plus one column on the left: "123"
        // covers 13 columns. Inside it whatever is not ink must be 0, which proves that the box
        // hides the thumbnail.
        for (int r = 0; r < 7; r++)
            for (int c = 0; c <= 4 * int(text.size()); c++) {
                const uint8_t ink = p[(y + r) * kScreenW + x + c];
                same &= page.At(x + c, y + r) == (ink == 14 ? 14 : 0);
            }
        std::memcpy(p, saved.pixels.data(), saved.pixels.size());
        return same;
    }
    static size_t Count(const Page& page, uint8_t color) {
        return size_t(std::count(page.pixels.begin(), page.pixels.end(), color));
    }
};

// ---- pictures

TEST_F(PickTest, CellsShowTheirTilesLabelsInRowsFromTop) {
    SetBlinkOff();
    const Page page = Screen(70, 123, 64);
    // Cells of 64 pixels make 10 columns and 6 whole rows, hence 60 labels. With i = 23 the cell
    // is column 3 of row 2, at (192, 128).
    for (int32_t i = 0; i < 60; i++) {
        const int x = i % 10 * 64, y = i / 10 * 64;
        EXPECT_TRUE(ShowsLabel(page, 70 + i, x, y)) << 70 + i;
    }
    EXPECT_EQ(page.At(5 * 64, 1), 0) << "the label box lies over the thumbnail";
    EXPECT_EQ(Count(page, 15), 0u) << "no selection frame while the blink hides it";
}

TEST_F(PickTest, SmallTilesAreCopiedUnscaledAndOpaqueThroughShadeTable0) {
    // Caps Lock hides the labels, which would otherwise cover the top left of the thumbnail, the
    // very pixels compared here.
    keystatus[kScanCapsLock] = 1;
    SetBlinkOff();
    const Page page = Screen(kSmall, kSmall, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            uint8_t want = 0;
            // x * 5 + y is the index in the column-wise pixel data of the 3 x 5 tile. Index 4 is
            // column 0, row 4, the pixel SetUp changed to 255, and it must be drawn rather than
            // left out as transparent.
            if (x < 3 && y < 5) want = ShadeOf(0, 0, x * 5 + y == 4 ? 255 : Texel(x, y));
            ASSERT_EQ(page.At(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(page.At(0, 4), ShadeOf(0, 0, 255));
    // A tile as large as the cell is not shrunk.
    const Page exact = Screen(kExact, kExact, 64);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(exact.At(x, y), ShadeOf(0, 0, Texel(x, y)));
}

// The step is the longer side divided by the cell size, and the drawn sides are the tile's sides
// divided by it, rounded down. For 320 x 200 in 20 pixels that is 320 / 20 = 16, so 20 columns and
// 200 / 16 = 12 rows.
struct ShrinkCase {
    const char* name;
    int32_t tile, size, w, h;  // drawn size
    double step;               // tile pixels per drawn pixel
};

TEST_F(PickTest, LargeTilesAreShrunkWithOneStepForBothAxes) {
    keystatus[kScanCapsLock] = 1;
    SetBlinkOff();
    const ShrinkCase cases[] = {
        {"1000x500 in 64", kWide, 64, 64, 32, 15.625},
        {"320x200 in 64", kScreenTile, 64, 64, 40, 5.0},
        {"320x200 in 20", kScreenTile, 20, 20, 12, 16.0},
        {"10x100 in 20", kTall, 20, 2, 20, 5.0},
        {"1000x500 in 160", kWide, 160, 160, 80, 6.25},
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = Screen(c.tile, c.tile, c.size);
        for (int y = 0; y < c.size; y++)
            for (int x = 0; x < c.size; x++) {
                uint8_t want = 0;
                // Sampling takes the tile pixel at the truncated position without blending: with a
                // step of 15.625, drawn column 3 reads tile column 46 (46.875 cut).
                if (x < c.w && y < c.h)
                    want = ShadeOf(0, 0, Texel(int(x * c.step), int(y * c.step)));
                ASSERT_EQ(page.At(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(PickTest, TilesWithoutPixelsShowOnlyTheirNumberAndFlatOnesNothing) {
    SetBlinkOff();
    const Page page = Screen(kNoWidth, kNoWidth, 64);
    for (int32_t t : {kNoWidth, kNoHeight}) {
        const int x = (t - kNoWidth) * 64;
        EXPECT_TRUE(ShowsLabel(page, t, x, 0)) << t;
        // Both numbers have one digit, so their label ends at column 4. From column 6 on the cell
        // must be empty, and so must its first column below the 7 label rows.
        for (int y = 0; y < 64; y++)
            for (int c = 4 * 1 + 2; c < 64; c++) ASSERT_EQ(page.At(x + c, y), 0) << t;
        for (int y = 7; y < 64; y++) ASSERT_EQ(page.At(x, y), 0) << t;
    }
    // 1000 x 10 in 20 pixels is 0 rows high: not even its label.
    const Page thin = Screen(kThin, kThin, 20);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(thin.At(x, y), 0);
    // The neighbour is still drawn: a thumbnail that shrinks to no rows skips its own cell, not
    // the rest of the grid.
    EXPECT_TRUE(ShowsLabel(thin, kThin + 1, 20, 0));
}

TEST_F(PickTest, CapsLockHidesEveryLabel) {
    SetBlinkOff();
    keystatus[kScanCapsLock] = 1;
    // From tile 4000 on all tiles are 2 x 2, so with the labels gone only the first two rows and
    // columns of a cell may hold colour.
    const Page page = Screen(4000, 4000, 64);
    EXPECT_EQ(Count(page, 14), 0u);
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            if (x % 64 >= 2 || y % 64 >= 2) {
                ASSERT_EQ(page.At(x, y), 0) << x << "," << y;
            }
    // The counter-check: the same picture with Caps Lock off does contain label ink, so the zero
    // above is not an accident of the tiles chosen.
    keystatus[kScanCapsLock] = 0;
    EXPECT_GT(Count(Screen(4000, 4000, 64), 14), 0u);
}

TEST_F(PickTest, TheBlinkingFrameBordersTheSelectedCell) {
    keystatus[kScanCapsLock] = 1;
    const struct {
        int32_t top, pos, size;
    } cases[] = {{70, 123, 64}, {1000, 1000, 20}, {1000, 1639, 20}, {4088, 4095, 160}};
    for (auto c : cases) {
        SetBlinkOn();
        const Page page = Screen(c.top, c.pos, c.size);
        // Works out the cell from the distance to the first tile. For top 1000, selection 1639 and
        // size 20 there are 32 columns and d = 639, so column 31 of row 19, at (620, 380).
        const int32_t cols = kScreenW / c.size, d = c.pos - c.top;
        const int cx = d % cols * c.size, cy = d / cols * c.size;
        size_t white = 0;
        for (int y = 0; y < kScreenH; y++)
            for (int x = 0; x < kScreenW; x++) {
                const bool border =
                    x >= cx && x < cx + c.size && y >= cy && y < cy + c.size &&
                    (x == cx || x == cx + c.size - 1 || y == cy || y == cy + c.size - 1);
                if (border) {
                    ASSERT_EQ(page.At(x, y), 15) << c.pos << ": " << x << "," << y;
                }
                white += page.At(x, y) == 15;
            }
        // The outline of a square has four sides with shared corners, 4 * 64 - 4 = 252 pixels for
        // a cell of 64. An equal count over the whole screen rules out a second frame elsewhere.
        EXPECT_EQ(white, size_t(4 * c.size - 4)) << c.pos;
        SetBlinkOff();
        EXPECT_EQ(Count(Screen(c.top, c.pos, c.size), 15), 0u);
    }
}

TEST_F(PickTest, TheListEndsTheGrid) {
    SetBlinkOff();
    // Six tiles are left from 4090 on, 4090 to 4095. They fill 6 * 64 = 384 pixels of the first
    // row, and everything right of and below them must stay black.
    tileDrawTileScreen(4090, 4095, 64, kTiles);
    const Page page = Current();
    for (int32_t i = 0; i < 6; i++) EXPECT_TRUE(ShowsLabel(page, 4090 + i, i * 64, 0));
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            if (y >= 64 || x >= 6 * 64) {
                ASSERT_EQ(page.At(x, y), 0) << x << "," << y;
            }
}

// ---- the picker's keys

TEST_F(PickTest, TheSelectionStartsInTheBottomRowUnlessOnTheFirstScreen) {
    // The first tile shown is the start of the selection's row minus five rows, but not below 0:
    // 123 gives 120 - 50 = 70, 59 gives 0 and 60 gives 10. Numbers outside the list, such as -1
    // and 70000, start at tile 0.
    const struct {
        int32_t tile, pos, top;
    } cases[] = {{123, 123, 70},     {5, 5, 0},  {59, 59, 0},  {60, 60, 10},
                 {4095, 4095, 4040}, {-1, 0, 0}, {70000, 0, 0}};
    for (auto c : cases) {
        Page want, got;
        const int32_t result = Pick(c.tile, 321, {{kScanEsc}}, [&](int n, const Page& page) {
            if (n == 0) got = page, want = Screen(c.top, c.pos, 64);
        });
        EXPECT_EQ(result, 321);
        EXPECT_TRUE(got.pixels == want.pixels) << c.tile;
        EXPECT_EQ(Count(Current(), 0), size_t(kScreenW * kScreenH)) << "the view is cleared";
    }
}

struct KeyCase {
    const char* name;
    int32_t start;
    std::vector<uint8_t> keys;  // one a page
    int32_t pos, top;
};
// GoogleTest calls this to name a parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class PickKeyTest : public PickTest, public testing::WithParamInterface<KeyCase> {};

// One key goes to each page, so page number `at` shows the effect of the last one; the check looks
// at it before Enter is tapped there. No expected tile may be one without pixels, since Enter
// would then return the default -5 instead.
TEST_P(PickKeyTest, MovesTheSelectionAndKeepsItOnScreen) {
    const KeyCase& c = GetParam();
    std::vector<std::vector<uint8_t>> keys;
    for (uint8_t k : c.keys) keys.push_back({k});
    keys.push_back({kScanEnter});
    Page last, want;
    const size_t at = c.keys.size();
    const int32_t result = Pick(c.start, -5, keys, [&](int n, const Page& page) {
        if (n == int(at)) last = page, want = Screen(c.top, c.pos, 64);
    });
    EXPECT_EQ(result, c.pos);
    EXPECT_TRUE(last.pixels == want.pixels);
}

// A move that would leave the list is ignored as a whole instead of being cut: PgDn from 4050
// would reach 4110, so nothing moves. Otherwise the top row follows as little as needed: from 15,
// PgDn gives 75 with top 60, and three Ups give 65, 55 and 45 with tops 60, 50 and 40.
INSTANTIATE_TEST_SUITE_P(
    Keys, PickKeyTest,
    testing::Values(
        KeyCase{"RightOnTheLastTile", 4095, {kScanRight}, 4095, 4040},
        KeyCase{"LeftOnTile0", 0, {kScanLeft}, 0, 0}, KeyCase{"PgUpFrom30", 30, {kScanPgUp}, 30, 0},
        KeyCase{"UpInTheFirstRow", 5, {kScanUp}, 5, 0},
        KeyCase{"DownOnTheLastRow", 4090, {kScanDown}, 4090, 4040},
        KeyCase{"PgDnNearTheEnd", 4050, {kScanPgDn}, 4050, 4000},
        KeyCase{"Right", 20, {kScanRight, kScanRight}, 22, 0},
        KeyCase{"LeftScrollsUp", 70, {kScanHome, kScanPgDn, kScanLeft}, 59, 50},
        KeyCase{"RightScrollsDown", 129, {kScanRight}, 130, 80},
        KeyCase{"Down", 5, {kScanDown, kScanDown}, 25, 0}, KeyCase{"Up", 123, {kScanUp}, 113, 70},
        KeyCase{"UpScrolls", 15, {kScanPgDn, kScanUp, kScanUp, kScanUp}, 45, 40},
        KeyCase{"PgDn", 123, {kScanPgDn}, 183, 130}, KeyCase{"PgUp", 123, {kScanPgUp}, 63, 10},
        KeyCase{"PgUpKeepsTopAt0", 65, {kScanPgUp}, 5, 0}, KeyCase{"Home", 123, {kScanHome}, 0, 0},
        KeyCase{"OtherKeysDoNothing", 123, {0x1E, kScanCapsLock}, 123, 70}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickTest, KeysTypedWhileDrawingDoNotPileUp) {
    // Three Rights on one page move just one tile, 5 to 6, since the picker takes one key and
    // drops the rest. The empty key buffer afterwards shows that nothing leaks to the caller.
    EXPECT_EQ(Pick(5, -1, {{kScanRight, kScanRight, kScanRight}, {kScanEnter}}), 6);
    EXPECT_EQ(keyGet(), 0);
}

TEST_F(PickTest, EnterOnATileWithoutPixelsAndEscReturnTheDefault) {
    // The default comes back unchanged even when it is no tile number, here 70000 and -1, so
    // callers can use such values to recognise a cancelled choice.
    EXPECT_EQ(Pick(kNoWidth, 70000, {{kScanEnter}}), 70000);
    EXPECT_EQ(Pick(kNoHeight, -1, {{kScanEnter}}), -1);
    EXPECT_EQ(Pick(4000, -1, {{kScanEnter}}), 4000);
    kbcKeyEvent(kScanEsc, true);  // held down
    EXPECT_EQ(Pick(123, 70000, {}), 70000);
    // The picker itself clears the key's state, although the release event comes only on the next
    // line. The caller's loop thus does not see the same Esc again.
    EXPECT_EQ(keystatus[kScanEsc], 0) << "Esc reads as released";
    kbcKeyEvent(kScanEsc, false);
}

// The picker draws no pointer: the host's hides over it, and shows again after.
TEST_F(PickTest, HostPointerHidesOverThePicker) {
    displaySetOwnPointer(false);
    bool during = false;
    EXPECT_EQ(Pick(123, -1, {},
                   [&](int, const Page&) {
                       // Setting the value the picker should already have set changes nothing, and
                       // the return value tells what was in force. After the picker the same call
                       // must report false again.
                       during = displaySetOwnPointer(true);
                       Tap(kScanEnter);
                   }),
              123);
    EXPECT_TRUE(during);
    EXPECT_FALSE(displaySetOwnPointer(false));
}

TEST_F(PickTest, CellSizesChangeWithinTheirRangeAndAreKept) {
    Page last, want;
    // Six taps from step 3 reach step 6 after three and then have no effect. Tile 123 is in row 30
    // of 4 columns, and with two rows shown the top is row 29, tile 116.
    EXPECT_EQ(Pick(123, -1, std::vector<std::vector<uint8_t>>(6, {kScanPadSlash}),
                   [&](int n, const Page& page) {
                       if (n == 6) {
                           last = page, want = Screen(116, 123, 160);
                           Tap(kScanEnter);
                       }
                   }),
              123);
    EXPECT_EQ(nZoom, 6);
    EXPECT_EQ(pickSize[nZoom], 160);
    EXPECT_TRUE(last.pixels == want.pixels) << "4 x 2 cells of 160";

    // The size is kept for the next call.
    Pick(123, -1, {{kScanEsc}}, [&](int n, const Page& page) {
        if (n == 0) last = page, want = Screen(116, 123, 160);
    });
    EXPECT_TRUE(last.pixels == want.pixels);
}

TEST_F(PickTest, ThreeStepsDownFromTheStartGive20Pixels) {
    Page last, want;
    Pick(700, -1, std::vector<std::vector<uint8_t>>(4, {kScanPadStar}),
         [&](int n, const Page& page) {
             if (n == 4) {
                 // Four taps from step 3 stop at step 0. 700 is in row 21 of 32 columns; as the
                 // last of 20 rows it puts row 2 on top, which begins with tile 64.
                 last = page, want = Screen(64, 700, 20);  // 32 x 20 cells, 700 in the bottom row
                 Tap(kScanEsc);
             }
         });
    EXPECT_EQ(nZoom, 0);
    EXPECT_TRUE(last.pixels == want.pixels);
}

struct GotoCase {
    const char* name;
    std::string typed;  // keys in the number box; "-" is Home, minus, End
    int32_t pos, top;
};

TEST_F(PickTest, GotoTileSelectsOnlyATileOfTheList) {
    // 65553 is 65536 + 17, so it would wrongly select tile 17 if the number were cut to 16 bits
    // before the range check. Numbers outside the list leave both selection and top as they were.
    const GotoCase cases[] = {
        {"17", "17", 17, 10},        {"5000", "5000", 123, 70},    {"negative", "-1", 123, 70},
        {"65553", "65553", 123, 70}, {"4095", "4095", 4095, 4040},
    };
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> keys = {{kScanG}};
        for (char ch : c.typed) {
            if (ch == '-') {
                keys.push_back({kScanHome});
                keys.push_back({kScanMinus});
                keys.push_back({kScanEnd});
            } else {
                keys.push_back({Digit(ch)});
            }
        }
        keys.push_back({kScanEnter});             // the box
        // For "17" the list has four entries, G, 1, 7 and Enter, on pages 0 to 3. Page 4 is the
        // last one of the box, so the picker's own picture is page 5.
        const int picked = int(keys.size()) + 1;  // after the box's last page
        Page last, want;
        const int32_t result = Pick(123, -1, keys, [&](int n, const Page& page) {
            if (n == picked) {
                last = page, want = Screen(c.top, c.pos, 64);
                Tap(kScanEnter);
            }
        });
        EXPECT_EQ(result, c.pos);
        EXPECT_TRUE(last.pixels == want.pixels);
    }
}

TEST_F(PickTest, GotoCancelledKeepsTheSelection) {
    // Keys typed on the box's last page are flushed with the G.
    EXPECT_EQ(Pick(123, -1, {{kScanG}, {Digit('9')}, {kScanEsc}, {}, {kScanEnter}}), 123);
}

}  // namespace
