// The demo's generators of interface art and the gamma table, run as programs.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "gondra/zbitmap.h"
#include "pc/memory.h"
#include "testutil.h"
#include "toolkit/gfx.h"

namespace {

TEST(DemoData, CursorIsAnOutlinedArrowWithItsTipTopLeft) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKEGUI_PATH, {dir.path()}, dir.path()).status, 0);
    const Bytes b = ReadBytes(dir / "MOUSE1.ZBM");
    ASSERT_GE(b.size(), sizeof(ZBITMAP));
    const ZBITMAP* bm = reinterpret_cast<const ZBITMAP*>(b.data());
    EXPECT_EQ(bm->bitModel, BM_TRAW);
    EXPECT_EQ(bm->tcolor, 255);
    ASSERT_GE(bm->stride, bm->cols);
    // The size is exact, so the reads of data below, padding bytes included, stay inside the file.
    ASSERT_EQ(b.size(), sizeof(ZBITMAP) + size_t(bm->rows) * bm->stride);
    // Positions outside the picture count as transparent, so white on the very edge fails the
    // outline check below.
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= bm->cols || y >= bm->rows) return 255;
        return bm->data[y * bm->stride + x];
    };
    EXPECT_EQ(at(0, 0), 0) << "the hot spot is drawn";
    int white = 0;
    for (int y = 0; y < bm->rows; y++)
        for (int x = 0; x < bm->cols; x++) {
            const int c = at(x, y);
            ASSERT_TRUE(c == 0 || c == 15 || c == 255) << x << "," << y;
            if (c != 15) continue;
            white++;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                EXPECT_NE(at(x + dx, y + dy), 255)
                    << "white touches the outside at " << x << "," << y;
        }
    EXPECT_GT(white, 20);
    // Bytes between cols and stride belong to no pixel and must hold the transparent colour.
    for (int y = 0; y < bm->rows; y++)
        for (int x = bm->cols; x < bm->stride; x++) EXPECT_EQ(bm->data[y * bm->stride + x], 255);
}

TEST(DemoData, FontHoldsThePcCharactersTrimmed) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKEGUI_PATH, {dir.path()}, dir.path()).status, 0);
    const Bytes b = ReadBytes(dir / "FONT1.ZFN");
    ASSERT_GE(b.size(), sizeof(ZFONT));
    const ZFONT* f = reinterpret_cast<const ZFONT*>(b.data());
    EXPECT_EQ(f->type, FT_MONO);
    EXPECT_EQ(f->totalSize, b.size());
    EXPECT_GE(f->height, 8);
    const size_t dataSize = b.size() - sizeof(ZFONT);
    EXPECT_EQ(f->info[' '].cols, 0);
    EXPECT_GT(f->info[' '].hspace, 0);
    for (int ch = 0; ch < 256; ch++) {
        const CHARINFO& ci = f->info[ch];
        // Characters from '!' to '~' have a glyph. The space has no columns but still moves the
        // pen; the others must not move it.
        if (ch <= ' ' || ch > '~') {
            if (ch != ' ') {
                EXPECT_EQ(ci.hspace, 0) << ch;
            }
            continue;
        }
        const uint8_t* cell = pcLinear(kBiosFont8x8) + ch * 8;
        ASSERT_GT(ci.cols, 0) << ch;
        ASSERT_LE(ci.rows, 8) << ch;
        ASSERT_LE(ci.offset + ci.cols, dataSize) << ch;
        EXPECT_EQ(ci.hspace, ci.cols) << ch;
        // Put the glyph back into a cell at the character set's leftmost inked column.
        uint8_t ink = 0;
        // A column has ink if its bit is set in some row. Bit 7 is the leftmost, so an ink of 0x3C
        // has two leading zeros and left is 2.
        for (int r = 0; r < 8; r++) ink |= cell[r];
        const int left = std::countl_zero(ink);
        uint8_t back[8] = {};
        // Font data has one byte per column with bit 0 as the glyph's top row, while the cell has
        // one byte per row. With left 2, column 1 goes to 0x80 >> 3 = 0x10.
        for (int c = 0; c < ci.cols; c++)
            for (int r = 0; r < ci.rows; r++)
                if (f->data[ci.offset + c] >> r & 1) {
                    const int row = f->baseline + ci.voffset + r;
                    ASSERT_TRUE(row >= 0 && row < 8) << ch;
                    back[row] |= uint8_t(0x80 >> (left + c));
                }
        // An exact match shows that trimming lost no ink and that baseline plus voffset puts it at
        // the right height.
        EXPECT_EQ(memcmp(back, cell, 8), 0) << "character " << char(ch);
    }
}

TEST(DemoData, GammaLevelsStartAtIdentityAndBrighten) {
    TempDir dir;
    ASSERT_EQ(RunProgram(MAKEGAMMA_PATH, {dir / "GAMMA.DAT"}, dir.path()).status, 0);
    const Bytes g = ReadBytes(dir / "GAMMA.DAT");
    ASSERT_EQ(g.size(), 16u * 256);
    for (int c = 0; c < 256; c++) EXPECT_EQ(g[c], c);
    for (int n = 1; n < 16; n++) {
        const uint8_t* row = &g[n * 256];
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[255], 255);
        for (int c = 1; c < 256; c++) {
            EXPECT_GE(row[c], row[c - 1]) << n << " " << c;
            // row starts at least 256 bytes into g, so c - 256 is the same colour one level down.
            EXPECT_GE(row[c], row[c - 256]) << n << " " << c;
        }
        // The checks above would also hold if the levels were all the same; this one asks for a
        // real rise at 64.
        EXPECT_GT(row[64], g[(n - 1) * 256 + 64]) << n;
    }
}

}  // namespace
