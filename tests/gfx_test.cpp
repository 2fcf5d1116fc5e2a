#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/memory.h"
#include "testutil.h"
#include "toolkit/gfx.h"

namespace {

constexpr int kW = 320, kH = 200;
// Tests draw in other colours than this one, since a pixel drawn in it would count as untouched.
constexpr uint8_t kBack = 0xEE;

using Picture = std::vector<uint8_t>;

// A ZFONT image: header, 256 character records, glyph data.
struct FontImage {
    // A header of 32 bytes and 256 records of 8 bytes make 2080; glyph data is appended behind
    // them.
    Bytes bytes = Bytes(2080, 0);
    FontImage(uint16_t type, uint8_t baseline, uint8_t charSpace, uint8_t tcolor = 0) {
        bytes[6] = uint8_t(type);
        bytes[15] = baseline;
        bytes[16] = tcolor;
        bytes[17] = charSpace;
        bytes[19] = 14;  // height
    }
    // Fills the record of character c, which for 'a' (97) lies at byte 32 + 97 * 8 = 808. The
    // stored offset counts from the start of the glyph data, so the first glyph gets 0 and the
    // next begins where that one ends.
    void Glyph(uint8_t c, uint8_t cols, uint8_t rows, uint8_t hspace, int8_t voffset,
               const Bytes& data) {
        uint8_t* ci = &bytes[32 + c * 8];
        const uint32_t offset = uint32_t(bytes.size() - 2080);
        std::memcpy(ci, &offset, 4);
        ci[4] = cols;
        ci[5] = rows;
        ci[6] = hspace;
        ci[7] = uint8_t(voffset);
        // The insertion may move the buffer, so the record must be complete before it, and a
        // pointer from font() is good only until the next Glyph call.
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    const ZFONT* font() const { return reinterpret_cast<const ZFONT*>(bytes.data()); }
};

// Pixel (r, c) of an FT_MONO glyph: bit r mod 8 of column c in band r / 8.
bool MonoBit(const Bytes& glyph, int cols, int r, int c) {
    // With 3 columns, row 11 of column 1 is bit 3 of byte 1 * 3 + 1 = 4. The shift binds tighter
    // than the mask.
    return glyph[(r / 8) * cols + c] >> (r % 8) & 1;
}

class Gfx : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps gtest from running the test body, so nothing is drawn without
        // the mode.
        ASSERT_EQ(gFindMode(320, 200, 256, CHAIN256), 1);
        gfxSetClip(0, 0, kW, kH);
        std::memset(pcLinear(kVgaGraphics), kBack, kW * kH);
    }
    static uint8_t At(int x, int y) { return pcLinear(kVgaGraphics)[y * kW + x]; }
    static Picture Snap() {
        const uint8_t* p = pcLinear(kVgaGraphics);
        return Picture(p, p + kW * kH);
    }
    // Clears the pixels only; the clip and gColor stay as the test left them.
    static void Wipe() { std::memset(pcLinear(kVgaGraphics), kBack, kW * kH); }
    // Counts pixels, not drawing calls: one that is drawn twice counts once.
    static int Changed() {
        Picture p = Snap();
        return int(std::count_if(p.begin(), p.end(), [](uint8_t v) { return v != kBack; }));
    }
    // The 8 x 8 cell at (x, y) matches character c of the built-in font in colour.
    static void ExpectCell(int x, int y, uint8_t c, uint8_t color) {
        // The highest bit of a font byte is the leftmost column. Clear bits must still show kBack,
        // so this also checks that text leaves its background alone.
        const uint8_t* glyph = pcLinear(kBiosFont8x8) + c * 8;
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                ASSERT_EQ(At(x + j, y + i), (glyph[i] & 0x80 >> j) ? color : kBack)
                    << "char " << int(c) << " row " << i << " col " << j;
    }
};

TEST(GfxRect, Operations) {
    // The low edges belong to the rectangle and the high edges do not: 30 - 10 gives 20 columns,
    // and (29, 59) is the last point inside.
    Rect r(10, 20, 30, 60);
    EXPECT_EQ(r.cols(), 20);
    EXPECT_EQ(r.rows(), 40);
    EXPECT_TRUE(r.isValid());
    EXPECT_FALSE(r.isEmpty());
    EXPECT_FALSE(!r);

    EXPECT_TRUE(r.contains(10, 20));
    EXPECT_TRUE(r.contains(29, 59));
    EXPECT_FALSE(r.contains(30, 20));
    EXPECT_FALSE(r.contains(10, 60));
    EXPECT_FALSE(r.contains(9, 30));
    EXPECT_TRUE(r.contains(Rect(10, 20, 30, 60)));
    EXPECT_TRUE(r.contains(Rect(15, 25, 16, 26)));
    EXPECT_FALSE(r.contains(Rect(15, 25, 31, 26)));
    EXPECT_FALSE(r.contains(Rect(9, 25, 16, 26)));

    Rect moved = Rect(r).offset(-10, 5);
    EXPECT_EQ(moved.x0, 0);
    EXPECT_EQ(moved.y0, 25);
    EXPECT_EQ(moved.x1, 20);
    EXPECT_EQ(moved.y1, 65);
    EXPECT_EQ(r.x0, 10) << "copy construction shares nothing";

    Rect cut = r;
    // Intersection takes the larger low edges and the smaller high edges: x from 10 to 15, y from
    // 50 to 60.
    cut &= Rect(0, 50, 15, 100);
    EXPECT_EQ(cut.x0, 10);
    EXPECT_EQ(cut.y0, 50);
    EXPECT_EQ(cut.x1, 15);
    EXPECT_EQ(cut.y1, 60);

    Rect apart = r;
    // Here the larger low x is 40 and the smaller high x is 30, so nothing is left.
    apart &= Rect(40, 0, 50, 10);
    EXPECT_TRUE(apart.isEmpty());
    EXPECT_TRUE(!apart);
    EXPECT_TRUE(Rect(3, 3, 3, 10).isEmpty());

    EXPECT_EQ(ClipLow(-3, 2), 2);
    EXPECT_EQ(ClipHigh(-3, 2), -3);
}

TEST_F(Gfx, PixelsInsideTheClipOnly) {
    gfxSetClip(10, 10, 20, 20);
    gColor = 1;
    gfxPixel(10, 10);
    gfxPixel(19, 19);
    gfxPixel(20, 15);
    gfxPixel(15, 20);
    gfxPixel(9, 15);
    EXPECT_EQ(At(10, 10), 1);
    EXPECT_EQ(At(19, 19), 1);
    EXPECT_EQ(Changed(), 2);
}

TEST_F(Gfx, LinesAreClippedNotSwapped) {
    // Unlike boxes, lines include both ends, so 25 to 25 is one pixel. The field at holds y for a
    // horizontal line and x for a vertical one. From 100 to 400 under a clip that ends at 300
    // leaves 100 to 299, which is 200 pixels.
    struct Case {
        bool horizontal;
        int at, from, to;
        int first, last;  // the run drawn; first > last for nothing
    } cases[] = {
        {true, 50, 30, 25, 1, 0},         // right to left: nothing
        {true, 50, 25, 25, 25, 25},       // one pixel
        {true, 50, 100, 400, 100, 299},   // stops at clipRect.x1 - 1
        {true, 50, -20, 30, 20, 30},      // starts at the left clip edge
        {true, 9, 30, 40, 1, 0},          // row above the clip
        {true, 150, 30, 40, 1, 0},        // row on clipRect.y1
        {true, 50, 300, 310, 1, 0},       // starts on clipRect.x1
        {false, 50, 100, 400, 100, 149},  // stops at clipRect.y1 - 1
        {false, 50, 0, 12, 10, 12},       // starts at the top clip edge
        {false, 50, 12, 11, 1, 0},        // bottom to top: nothing
        {false, 300, 20, 30, 1, 0},       // column on clipRect.x1
        {false, 19, 20, 30, 1, 0},        // column left of the clip
    };
    for (const Case& c : cases) {
        Wipe();
        gfxSetClip(20, 10, 300, 150);
        gColor = 4;
        if (c.horizontal)
            gfxHLine(c.at, c.from, c.to);
        else
            gfxVLine(c.at, c.from, c.to);
        const int n = c.first <= c.last ? c.last - c.first + 1 : 0;
        const std::string what = (c.horizontal ? "H " : "V ") + std::to_string(c.at) + " " +
                                 std::to_string(c.from) + ".." + std::to_string(c.to);
        EXPECT_EQ(Changed(), n) << what;
        // For an empty run, first and last are only markers and no position to read.
        if (n) {
            EXPECT_EQ(c.horizontal ? At(c.first, c.at) : At(c.at, c.first), 4) << what;
            EXPECT_EQ(c.horizontal ? At(c.last, c.at) : At(c.at, c.last), 4) << what;
        }
    }
}

TEST_F(Gfx, BoxesAreHalfOpenAndClipped) {
    gColor = 6;
    gfxFillBox(3, 3, 3, 10);  // zero width
    gfxFillBox(3, 3, 10, 3);  // zero height
    EXPECT_EQ(Changed(), 0);
    gfxSetClip(10, 10, 20, 20);
    // The clip leaves columns 10 and 11 and rows 10 to 12 of this box. The two boxes after it must
    // add nothing to those 6 pixels.
    gfxFillBox(0, 0, 12, 13);
    EXPECT_EQ(Changed(), 2 * 3);
    EXPECT_EQ(At(10, 10), 6);
    EXPECT_EQ(At(11, 12), 6);
    gfxFillBox(30, 30, 40, 40);  // outside
    gfxFillBox(20, 10, 25, 20);  // starts on clipRect.x1
    EXPECT_EQ(Changed(), 6);
}

// A 6 x 3 bitmap of distinct colours 1..18 in rows of 8 bytes.
Bytes MakeBitmap(uint8_t model, uint8_t tcolor = 0) {
    // Rows are 8 bytes apart but only 6 wide, so stepping by the width would give wrong colours
    // from the second row on. The colour at row r, column c is 1 + r * 6 + c, which lets a test
    // tell which source pixel was drawn.
    Bytes b;
    Put8(b, model);
    Put8(b, tcolor);
    Put16(b, 6);
    Put16(b, 3);
    Put16(b, 8);
    Put16(b, 99);
    Put16(b, 99);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 8; c++) Put8(b, c < 6 ? uint8_t(1 + r * 6 + c) : 0xEE);
    return b;
}
// The result points into b, which must outlive its use.
const ZBITMAP* AsBitmap(const Bytes& b) {
    return reinterpret_cast<const ZBITMAP*>(b.data());
}

TEST_F(Gfx, BitmapsAreCutAtTheClip) {
    Bytes raw = MakeBitmap(BM_RAW);
    gfxDrawBitmap(AsBitmap(raw), 50, 60);
    EXPECT_EQ(Changed(), 18);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++) EXPECT_EQ(At(50 + c, 60 + r), 1 + r * 6 + c);

    // Half outside at the left and the top: drawing starts at the clip edge.
    Wipe();
    gfxSetClip(100, 100, 200, 200);
    // Two columns and one row fall outside, leaving 4 x 2 pixels. The first one visible is row 1,
    // column 2 of the source, colour 9.
    gfxDrawBitmap(AsBitmap(raw), 98, 99);
    EXPECT_EQ(Changed(), 4 * 2);
    EXPECT_EQ(At(100, 100), 1 + 6 + 2);
    EXPECT_EQ(At(103, 101), 1 + 12 + 5);
    EXPECT_EQ(At(99, 100), kBack);

    // Wholly outside, and touching the clip edge from outside.
    Wipe();
    gfxDrawBitmap(AsBitmap(raw), 10, 10);
    // Columns 94 to 99 end just before the clip's left edge at 100; the next bitmap starts on its
    // excluded bottom edge.
    gfxDrawBitmap(AsBitmap(raw), 94, 120);
    gfxDrawBitmap(AsBitmap(raw), 120, 200);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(Gfx, TransparentAndRunLengthBitmaps) {
    Bytes traw = MakeBitmap(BM_TRAW, 8);
    // Colour 8 occurs once, at row 1, column 1, so 17 of the 18 pixels are drawn.
    gfxDrawBitmap(AsBitmap(traw), 0, 0);
    EXPECT_EQ(Changed(), 17);
    EXPECT_EQ(At(1, 1), kBack);  // colour 8 is transparent
    EXPECT_EQ(At(0, 1), 7);

    Wipe();
    // This model is accepted without an assertion but draws no pixel.
    Bytes rle = MakeBitmap(BM_RLE);
    gfxDrawBitmap(AsBitmap(rle), 0, 0);
    EXPECT_EQ(Changed(), 0);
}

// A bit model that draws nothing may claim any size: nothing is read or drawn,
// wherever it lies.
TEST_F(Gfx, BitmapsThatDrawNothingClaimAnySize) {
    Bytes rle = MakeBitmap(BM_RLE);
    for (size_t i : {2u, 4u, 6u}) rle[i] = rle[i + 1] = 0xFF;  // 65535 columns, rows, stride
    for (int32_t y : {0, -65000, -65534})
        for (int32_t x : {0, -65000}) gfxDrawBitmap(AsBitmap(rle), x, y);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(Gfx, NullBitmapIsAnAssertion) {
    // EXPECT_EXIT matches its pattern against stderr alone, so the child points descriptor 1 at
    // it. Four backslashes in the source become two in the pattern, which match one.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the report goes to stdout
            gfxDrawBitmap(nullptr, 0, 0);
        },
        ::testing::ExitedWithCode(1), "Assertion failed: zbm != NULL in file src\\\\gfx at line");
}

TEST_F(Gfx, BuiltInFontIsTheBiosSet) {
    const uint8_t* font = pcLinear(kBiosFont8x8);
    // The table is used in place: fontTable is the address in BIOS memory and not a copy.
    EXPECT_EQ(fontTable, font);
    const uint8_t smiley[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    EXPECT_EQ(std::memcmp(font + 1 * 8, smiley, 8), 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(font[' ' * 8 + i], 0);
    int letters = 0;
    for (int c = 'A'; c <= 'Z'; c++)
        for (int i = 0; i < 8; i++) letters += font[c * 8 + i] != 0;
    // There are 26 * 8 = 208 rows in the letters, and more than 130 of them must have pixels,
    // which a blank or mostly empty table would not reach.
    EXPECT_GT(letters, 26 * 5);
}

TEST_F(Gfx, BuiltInFontDrawsWholeCellsOnly) {
    gfxDrawText(16, 20, 9, "Hi!", nullptr);
    ExpectCell(16, 20, 'H', 9);
    ExpectCell(24, 20, 'i', 9);
    ExpectCell(32, 20, '!', 9);
    EXPECT_EQ(gColor, 9);

    // A cell crossing the clip edge is skipped; the next one is still 8 further on.
    Wipe();
    gfxDrawText(44, 100, 3, "A", nullptr);
    const Picture onlyA = Snap();
    Wipe();
    gfxSetClip(0, 0, 58, kH);
    gfxDrawText(44, 100, 3, "ABC", nullptr);
    EXPECT_EQ(Snap(), onlyA) << "B crosses the edge and C lies outside";
    Wipe();
    // The cell of x covers columns 44 to 51 and crosses the edge at 50, so it is left out whole,
    // even its visible columns.
    gfxSetClip(50, 0, kW, kH);
    gfxDrawText(44, 100, 3, "xAB", nullptr);
    ExpectCell(44 + 8, 100, 'A', 3);
    ExpectCell(44 + 16, 100, 'B', 3);
    EXPECT_EQ(At(50, 100), kBack);

    // Codes past the table are blank and still advance the pen.
    gfxSetClip(0, 0, kW, kH);
    Wipe();
    gfxDrawText(16, 0, 3, "A", nullptr);
    const Picture a16 = Snap();
    Wipe();
    // An octal escape ends after three digits, so the A stays a character of its own. It follows
    // two blank cells and lands at 16.
    gfxDrawText(0, 0, 3, "\304\333A", nullptr);
    EXPECT_EQ(Snap(), a16);
}

TEST_F(Gfx, MonoGlyphsRiseAboveTheBaseline) {
    // 3 columns, 12 rows (two bands), top 10 rows above the baseline.
    const Bytes glyph = {0x81, 0x3C, 0xFF, 0x05, 0x0A, 0x0F};
    FontImage f(FT_MONO, 12, 1);
    f.Glyph('a', 3, 12, 4, -10, glyph);
    // The top row is y + baseline + voffset, here 30 + 12 - 10 = 32. The two glyphs cover columns
    // 40 to 42 and 45 to 47 and do not overlap, so the pixel count is twice that of one glyph.
    gfxDrawText(40, 30, 7, "aa", f.font());
    for (int pen : {40, 45})  // advance hspace 4 + charSpace 1
        for (int r = 0; r < 12; r++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(At(pen + c, 30 + 12 - 10 + r), MonoBit(glyph, 3, r, c) ? 7 : kBack)
                    << pen << " " << r << " " << c;
    int set = 0;
    for (int r = 0; r < 12; r++)
        for (int c = 0; c < 3; c++) set += MonoBit(glyph, 3, r, c);
    EXPECT_EQ(Changed(), 2 * set);
}

TEST_F(Gfx, MonoGlyphCutByTheClipStartsInItsBand) {
    // 2 columns, 16 rows; each row a different pattern so any wrong band shows.
    Bytes glyph(4);
    for (int r = 0; r < 16; r++) {
        const int pattern = (r * 5 + 1) % 4;  // bit 0: column 0, bit 1: column 1
        for (int c = 0; c < 2; c++)
            if (pattern >> c & 1) glyph[(r / 8) * 2 + c] |= uint8_t(1 << (r % 8));
    }
    FontImage f(FT_MONO, 0, 0);
    // Of the 16 rows, 0 to 10 lie above the clip. Row 11 is bit 3 of the second band, so drawing
    // has to begin partway into a byte.
    f.Glyph('m', 2, 16, 3, 0, glyph);
    gfxSetClip(0, 111, kW, kH);  // rows from 11 of the glyph drawn at y = 100
    gfxDrawText(10, 100, 5, "m", f.font());
    int expected = 0;
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 2; c++) {
            const bool on = r >= 11 && MonoBit(glyph, 2, r, c);
            expected += on;
            ASSERT_EQ(At(10 + c, 100 + r), on ? 5 : kBack) << r << " " << c;
        }
    // Makes sure the comparison above was not between two blank areas.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(Changed(), expected);

    // Cut at the left: the first visible column comes from the glyph's column 1.
    Wipe();
    gfxSetClip(11, 0, kW, kH);
    gfxDrawText(10, 100, 5, "m", f.font());
    for (int r = 0; r < 16; r++) {
        EXPECT_EQ(At(11, 100 + r), MonoBit(glyph, 2, r, 1) ? 5 : kBack) << r;
        EXPECT_EQ(At(10, 100 + r), kBack);
    }
}

TEST_F(Gfx, ColourGlyphsKeepTheirOwnColours) {
    const Bytes glyph = {1, 0, 2, 0, 3, 0};  // 3 x 2, transparent colour 0
    FontImage f(FT_COLOR, 4, 2, 0);
    f.Glyph('c', 3, 2, 3, -1, glyph);
    gfxSetClip(0, 0, 102, kH);  // cuts the second glyph after its first column
    // The colour 200 passed here must not appear, because the glyph bytes are the colours. The top
    // row is 10 + 4 - 1 = 13, and the second glyph starts at 96 + 3 + 2 = 101, the last column
    // inside the clip.
    gfxDrawText(96, 10, 200, "cc", f.font());
    EXPECT_EQ(At(96, 13), 1);
    EXPECT_EQ(At(97, 13), kBack);
    EXPECT_EQ(At(98, 13), 2);
    EXPECT_EQ(At(97, 14), 3);
    EXPECT_EQ(At(101, 13), 1);
    EXPECT_EQ(At(102, 14), kBack);
    EXPECT_EQ(Changed(), 3 + 1);
}

// The hot-key mark is there to show that the underline is left out along with the glyph.
TEST_F(Gfx, UnknownFontTypeDrawsNothing) {
    FontImage f(7, 4, 1);
    f.Glyph('x', 2, 2, 3, 0, {1, 1, 1, 1});
    gfxDrawLabel(10, 10, 3, "&x", f.font());
    EXPECT_EQ(Changed(), 0);
}

TEST_F(Gfx, LabelsUnderlineTheHotKey) {
    const Bytes glyph = {0x01, 0x02, 0x04, 0x08};  // a 4 x 4 diagonal
    FontImage f(FT_MONO, 6, 1);
    for (uint8_t c : {'C', 'a', 'n'}) f.Glyph(c, 4, 4, 5, -4, glyph);

    gfxDrawText(20, 40, 11, "Can", f.font());
    const Picture text = Snap();
    Wipe();
    gfxDrawLabel(20, 40, 11, "&Can", f.font());
    Picture label = Snap();
    // The glyphs fill rows 42 to 45 and the underline lies in row 48, so erasing it leaves exactly
    // the plain text.
    for (int x = 20; x < 24; x++) {  // row baseline + 2, the glyph's 4 columns
        EXPECT_EQ(label[(40 + 6 + 2) * kW + x], 11) << x;
        label[(40 + 6 + 2) * kW + x] = kBack;
    }
    EXPECT_EQ(label, text);
    EXPECT_EQ(gfxGetLabelLen("&Can", f.font()), gfxGetTextNLen("Can", f.font(), 99));
    // Each character advances 5 + 1, and the space after the last one is not counted: 18 - 1 = 17.
    EXPECT_EQ(gfxGetLabelLen("&Can", f.font()), 3 * 6 - 1);

    // A mark in the middle underlines only its character; a trailing mark nothing.
    Wipe();
    // Marks take no width, so the a still stands at 20 + 6 = 26, the same place as in the plain
    // text.
    gfxDrawLabel(20, 40, 11, "C&an&", f.font());
    label = Snap();
    for (int x = 26; x < 30; x++) {
        EXPECT_EQ(label[48 * kW + x], 11) << x;
        label[48 * kW + x] = kBack;
    }
    EXPECT_EQ(label, text);
}

TEST_F(Gfx, LabelsInTheBuiltInFont) {
    gfxDrawText(8, 8, 2, "Yes", nullptr);
    const Picture text = Snap();
    Wipe();
    gfxDrawLabel(8, 8, 2, "&Yes", nullptr);
    Picture label = Snap();
    // In the built-in font the underline is 7 pixels long, one less than the cell, and lies in the
    // row just below it, 8 + 8 = 16.
    for (int x = 8; x <= 14; x++) {
        EXPECT_EQ(label[16 * kW + x], 2) << x;
        label[16 * kW + x] = kBack;
    }
    EXPECT_EQ(label, text);
    EXPECT_EQ(gfxGetLabelLen("&Yes", nullptr), 24);

    // A hot key whose cell is not drawn gets no underline.
    Wipe();
    gfxSetClip(0, 0, 12, kH);
    gfxDrawLabel(8, 8, 2, "&Y", nullptr);
    EXPECT_EQ(Changed(), 0);
    // The underline itself is clipped like any line.
    gfxSetClip(0, 0, kW, 17);
    // The cell fills rows 9 to 16 and is drawn, but its underline would fall in row 17, the first
    // one outside the clip.
    gfxDrawLabel(8, 9, 2, "&Y", nullptr);
    ExpectCell(8, 9, 'Y', 2);
    EXPECT_EQ(At(8, 17), kBack);
}

TEST(GfxMeasure, WidthsAndPositions) {
    FontImage f(FT_MONO, 6, 2);
    f.Glyph('a', 4, 4, 5, 0, Bytes(4));  // width 7
    f.Glyph('b', 8, 4, 9, 0, Bytes(8));  // width 11
    const ZFONT* font = f.font();

    // The width is the sum of the advances less one charSpace: ab gives 7 + 11 - 2 = 16. The
    // subtraction also happens for no characters, so callers can get -2. A count beyond the end of
    // the text stops at the end.
    struct NLen {
        const char* text;
        const ZFONT* font;
        int32_t n, width;
    } lens[] = {
        {"", font, 10, -2},  {"ab", font, 0, -2},     {"ab", font, 1, 5},      {"ab", font, 2, 16},
        {"ab", font, 9, 16}, {"abc", nullptr, 2, 16}, {"abc", nullptr, 9, 24}, {"", nullptr, 3, 0},
    };
    for (const NLen& c : lens)
        EXPECT_EQ(gfxGetTextNLen(c.text, c.font, c.n), c.width)
            << c.text << " n=" << c.n << (c.font ? " font" : "");

    EXPECT_EQ(gfxGetLabelLen("", font), -2);
    EXPECT_EQ(gfxGetLabelLen("&a&b", font), 16);
    EXPECT_EQ(gfxGetLabelLen("&", nullptr), 0);

    // The index is the number of leading characters whose width by gfxGetTextNLen is at most px.
    // For ab those widths are 5 and 16, so px 4 gives 0, 5 to 15 give 1 and 16 gives 2. A negative
    // px gives 0, and one far past the end gives the text length.
    struct Pos {
        const char* text;
        const ZFONT* font;
        int32_t px, index;
    } positions[] = {
        {"ab", font, -50, 0},    {"ab", font, 0, 0},       {"ab", font, 4, 0},
        {"ab", font, 5, 1},      {"ab", font, 15, 1},      {"ab", font, 16, 2},
        {"ab", font, 500, 2},    {"", font, 3, 0},         {"abc", nullptr, 0, 0},
        {"abc", nullptr, 7, 0},  {"abc", nullptr, 8, 1},   {"abc", nullptr, 23, 2},
        {"abc", nullptr, 24, 3}, {"abc", nullptr, 500, 3}, {"abc", nullptr, -9, 0},
    };
    for (const Pos& c : positions)
        EXPECT_EQ(gfxFindTextPos(c.text, c.font, c.px), c.index)
            << c.text << " px=" << c.px << (c.font ? " font" : "");
}

}  // namespace
