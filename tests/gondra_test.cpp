/*
 * Checks a 320x200, 256-colour VGA driver from mode lookup through drawing and blits to palette
 * writes. Drawing tests call through the global Video record that gFindMode fills and then read
 * the video memory at 0xA0000 directly; a call is judged by the bytes it sets and, through a count
 * of changed pixels, by those it must leave alone. The driver takes its colour, raster operation,
 * page layout and row offsets from globals, so a test sets these before it draws. The palette
 * tests record port writes instead and check their order and values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gondra/gondra.h"
#include "pc/int386.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/vga.h"

namespace {

struct PortWrite {
    uint16_t port;
    uint8_t value;
};
// The trace hook is a plain function with no context argument, so its log has to be global. A test
// clears it before installing the hook and removes the hook before checking.
std::vector<PortWrite> gWrites;
void RecordPort(bool isWrite, uint16_t port, uint8_t value) {
    if (isWrite) gWrites.push_back({port, value});
}

// The MCGA driver installed, its screen at 0xA0000 cleared to `kBack`.
class Mcga : public ::testing::Test {
protected:
    // Drawn values must differ from this byte, because Changed cannot see a pixel that was
    // overwritten with the background.
    static constexpr uint8_t kBack = 0xEE;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test draws through a
        // Video record that was not filled.
        ASSERT_EQ(gFindMode(320, 200, 256, CHAIN256), 1);
        // Clears the whole 64 KB window, not just the 64000 bytes of page 0, so that the rows of
        // page 1 also start out as background.
        std::memset(pcLinear(kVgaGraphics), kBack, 0x10000);
        gROP = ROP_COPY;
    }
    static uint8_t At(int x, int y) { return pcLinear(kVgaGraphics)[y * 320 + x]; }
    // Counts the pixels of the first `rows` rows that differ from kBack.
    static int Changed(int rows = 200) {
        // Rows 200 to 203 belong to page 1, so the default count covers page 0 alone. 204 is the
        // largest usable value: 204 * 320 = 65280 stays inside the 65536 cleared bytes, while 205
        // rows would need 65600.
        int n = 0;
        for (int i = 0; i < rows * 320; i++) n += pcLinear(kVgaGraphics)[i] != kBack;
        return n;
    }
};

TEST(GondraFindMode, FindsOnlyTheChained320x200Mode) {
    struct Case {
        int32_t x, y, colors, model, found;
    } cases[] = {
        {320, 200, 256, CHAIN256, 1}, {320, 200, 256, NONCHAIN256, 0}, {320, 200, 255, CHAIN256, 0},
        {320, 200, 511, CHAIN256, 1}, {640, 400, 256, CHAIN256, 0},    {320, 240, 256, CHAIN256, 0},
        {320, 200, 16, CHAIN256, 0},
    };
    // The colour cases fit a match on whole bits: 256 and 511 both give 8 and are found, 255 gives
    // 7 and is not.
    for (const Case& c : cases) {
        // Zeroed for each case, or the name left by an earlier hit would still be there when a
        // later miss expects a null pointer.
        std::memset(&Video, 0, sizeof Video);
        EXPECT_EQ(gFindMode(c.x, c.y, c.colors, c.model), c.found)
            << c.x << "x" << c.y << " " << c.colors << " model " << c.model;
        if (c.found) {
            EXPECT_STREQ(Video.name, "MCGA 320x200 256 Color");
            EXPECT_EQ(Video.cRes, 8);
        } else {
            EXPECT_EQ(Video.name, nullptr) << "Video changed although nothing was found";
        }
    }
}

TEST(GondraFindMode, VideoIsACopyOfTheListRecord) {
    ASSERT_EQ(gFindMode(320, 200, 256, CHAIN256), 1);
    VGT& listed = **VGTBegin;
    const char* name = listed.name;
    // The list record is global, so its name is put back below. The check between is an EXPECT,
    // which does not return early, so the restore runs even if it fails.
    listed.name = "changed";
    EXPECT_STREQ(Video.name, "MCGA 320x200 256 Color");
    listed.name = name;
    EXPECT_EQ(VGTEnd - VGTBegin, 1);
}

TEST(GondraFindMode, InstallRunsInit) {
    // Both values are spoiled first, so the expected ones can only come from the driver's init run
    // by InstallDriver: 199 * 320 = 63680.
    gPages = 0;
    gYLookup[199] = 0;
    InstallDriver(VGTBegin);
    EXPECT_EQ(gPages, 2);
    EXPECT_EQ(gYLookup[199], 63680);
}

TEST_F(Mcga, InitFillsThePageAndRowTables) {
    EXPECT_EQ(gPages, 2);
    EXPECT_EQ(gYLookup[0], 0);
    EXPECT_EQ(gYLookup[199], 63680);
    // The row table reaches far beyond the 200 visible rows; entry 1199 is still a plain multiple
    // of 320.
    EXPECT_EQ(gYLookup[1199], 1199 * 320);
    const PAGE_STRUCT& p0 = gPageTable[0];
    EXPECT_EQ(p0.flags, 1u);
    EXPECT_EQ(p0.begin, 0xA0000u);
    EXPECT_EQ(p0.size, 64000u);
    EXPECT_EQ(p0.width, 320u);
    EXPECT_EQ(p0.height, 200u);
    EXPECT_EQ(p0.bytesPerRow, 320u);
    const PAGE_STRUCT& p1 = gPageTable[1];
    EXPECT_EQ(p1.flags, 0u);
    // Page 1 begins at 0xA0000 + 64000. Of the 65536 - 64000 = 1536 bytes left in the window, four
    // whole rows fit, which gives 1280 bytes and a height of 4.
    EXPECT_EQ(p1.begin, 0xAFA00u);
    EXPECT_EQ(p1.size, 1280u);
    EXPECT_EQ(p1.width, 320u);
    EXPECT_EQ(p1.height, 4u);
    EXPECT_EQ(p1.bytesPerRow, 320u);
}

TEST_F(Mcga, SetColorAndPixels) {
    Video.SetColor(7);
    EXPECT_EQ(gColor, 7);
    Video.SetPixel(0, 319, 199);
    Video.SetPixel(1, 0, 0);  // page 1 starts right after page 0
    EXPECT_EQ(At(319, 199), 7);
    EXPECT_EQ(pcLinear(0xAFA00)[0], 7);
    // Counts 204 rows so that the pixel on page 1 is included with the one on page 0.
    EXPECT_EQ(Changed(204), 2);
    EXPECT_EQ(Video.GetPixel(0, 319, 199), 7);
    EXPECT_EQ(Video.GetPixel(0, 0, 0), kBack);
}

TEST_F(Mcga, LinesAndBoxesCoverExactlyTheirPixels) {
    gColor = 3;
    // HLine takes the row first, then both end columns, and both ends are drawn. The counts below
    // add up over the whole test: 1, then 10 more for columns 5 to 14.
    Video.HLine(0, 10, 20, 20);  // one pixel
    EXPECT_EQ(At(20, 10), 3);
    EXPECT_EQ(Changed(), 1);

    Video.HLine(0, 11, 5, 14);
    EXPECT_EQ(At(4, 11), kBack);
    EXPECT_EQ(At(5, 11), 3);
    EXPECT_EQ(At(14, 11), 3);
    EXPECT_EQ(At(15, 11), kBack);
    EXPECT_EQ(Changed(), 11);

    Video.VLine(0, 100, 50, 59);
    EXPECT_EQ(At(100, 49), kBack);
    EXPECT_EQ(At(100, 50), 3);
    EXPECT_EQ(At(100, 59), 3);
    EXPECT_EQ(At(100, 60), kBack);
    EXPECT_EQ(Changed(), 21);

    // Unlike the lines, a box leaves out its right and bottom edge, so 200..201 by 100..101 is a
    // single pixel.
    Video.FillBox(0, 200, 100, 201, 101);  // one pixel
    EXPECT_EQ(At(200, 100), 3);
    EXPECT_EQ(Changed(), 22);

    gColor = 4;
    Video.FillBox(0, 1, 150, 31, 160);  // 30 x 10, half-open; lengths cross the 12-byte rule
    // The 22 pixels so far plus 30 * 10 = 300 for the box, which overlaps none of them.
    EXPECT_EQ(Changed(), 322);
    EXPECT_EQ(At(1, 150), 4);
    EXPECT_EQ(At(30, 159), 4);
    EXPECT_EQ(At(31, 150), kBack);
    EXPECT_EQ(At(1, 160), kBack);
}

TEST_F(Mcga, LineIncludesBothEnds) {
    gColor = 9;
    Video.Line(0, 10, 10, 20, 15);
    EXPECT_EQ(At(10, 10), 9);
    EXPECT_EQ(At(20, 15), 9);
    EXPECT_EQ(Changed(), 11);       // one pixel per column of the longer axis
    Video.Line(0, 50, 60, 50, 40);  // drawn upwards
    EXPECT_EQ(At(50, 40), 9);
    EXPECT_EQ(At(50, 60), 9);
    // The vertical line adds rows 40 to 60, which is 21 pixels on top of the 11.
    EXPECT_EQ(Changed(), 32);
}

TEST_F(Mcga, RasterOperationsCombineWithTheScreen) {
    struct Case {
        int32_t rop;
        uint8_t expect;
    } cases[] = {{ROP_COPY, 0x0F}, {ROP_AND, 0x0E}, {ROP_OR, 0xEF}, {ROP_XOR, 0xE1}};
    gColor = 0x0F;
    for (const Case& c : cases) {
        // Each operation needs a fresh background, since all but the copy depend on what is
        // already on the screen.
        std::memset(pcLinear(kVgaGraphics), kBack, 64000);
        gROP = c.rop;
        Video.HLineROP(0, 5, 10, 12);
        Video.VLineROP(0, 40, 5, 7);
        EXPECT_EQ(At(10, 5), c.expect) << "rop " << c.rop;
        EXPECT_EQ(At(12, 5), c.expect);
        EXPECT_EQ(At(40, 7), c.expect);
        EXPECT_EQ(At(13, 5), kBack);
        EXPECT_EQ(At(40, 8), kBack);
    }
    gROP = ROP_COPY;
}

TEST_F(Mcga, ClearZeroesThePage) {
    Video.Clear(0);
    EXPECT_EQ(Changed(), 64000);
    EXPECT_EQ(At(0, 0), 0);
    EXPECT_EQ(At(319, 199), 0);
    EXPECT_EQ(pcLinear(0xAFA00)[0], kBack);
}

TEST_F(Mcga, SetModeAsksTheBiosForMode13h) {
    Video.SetMode();
    EXPECT_EQ(pcPeek8(kBdaVideoMode), 0x13);
    REGS r{};
    // Function 0 of the video BIOS with mode 3 in the low byte returns to text mode, so the
    // machine does not stay in mode 13h.
    r.x.eax = 0x0003;
    int386(0x10, &r, &r);
    EXPECT_EQ(pcPeek8(kBdaVideoMode), 3);
}

TEST_F(Mcga, PagesAreRemembered) {
    Video.SetPage(1, 0, 0, false);
    EXPECT_EQ(Video.GetPage(), 1);
    Video.SetPage(0, 0, 0, true);
    EXPECT_EQ(Video.GetPage(), 0);
    EXPECT_EQ(Video.Valid(), 1);
}

TEST_F(Mcga, BlitCopiesRowsByStride) {
    uint8_t src[3 * 20];
    for (int i = 0; i < 60; i++) src[i] = uint8_t(i);
    Video.BlitM2V(src, 20, 15, 3, 0, 100, 50);  // 15 of every 20 bytes
    // 15 * 3 = 45. The source values 0 to 59 never equal the background, so each copied pixel is
    // counted.
    EXPECT_EQ(Changed(), 45);
    EXPECT_EQ(At(100, 50), 0);
    EXPECT_EQ(At(114, 50), 14);
    EXPECT_EQ(At(115, 50), kBack);
    EXPECT_EQ(At(100, 51), 20);
    // Row 2, column 14 comes from source byte 2 * 20 + 14 = 54; the five bytes at the end of each
    // row are skipped.
    EXPECT_EQ(At(114, 52), 54);
}

TEST_F(Mcga, TransparentBlitSkipsTheColour) {
    const uint8_t src[] = {1, 255, 2, 255, 255, 3};
    Video.BlitMT2V(src, 255, 3, 3, 2, 0, 10, 10);
    EXPECT_EQ(At(10, 10), 1);
    EXPECT_EQ(At(11, 10), kBack);
    EXPECT_EQ(At(12, 10), 2);
    EXPECT_EQ(At(10, 11), kBack);
    EXPECT_EQ(At(11, 11), kBack);
    EXPECT_EQ(At(12, 11), 3);
    EXPECT_EQ(Changed(), 3);
}

TEST_F(Mcga, MonoBandsFollowTheMask) {
    // Two bands of 8 rows, 2 columns: column 0 has bit 7 of band 0 and bit 0 of band 1.
    const uint8_t glyph[] = {0x80, 0x00, 0x01, 0x02};
    gColor = 5;
    // The mask picks the bit for the first row. It moves up one bit per row, and after bit 7 it
    // starts again at bit 0 of the next band, two bytes further on.
    Video.BlitMono(glyph, 0x80, 2, 2, 3, 0, 30, 20);
    EXPECT_EQ(At(30, 20), 5);  // row 0: bit 7 of the first band
    EXPECT_EQ(At(31, 20), kBack);
    EXPECT_EQ(At(30, 21), 5);  // row 1: bit 0 of the second band
    EXPECT_EQ(At(31, 21), kBack);
    EXPECT_EQ(At(31, 22), 5);  // row 2: bit 1 of the second band
    EXPECT_EQ(Changed(), 3);
}

TEST_F(Mcga, MonoFullBandFromTheTop) {
    const uint8_t glyph[] = {0xFF, 0x55};
    gColor = 6;
    Video.BlitMono(glyph, 1, 2, 2, 8, 0, 0, 0);
    for (int r = 0; r < 8; r++) {
        EXPECT_EQ(At(0, r), 6) << r;
        EXPECT_EQ(At(1, r), (0x55 >> r & 1) ? 6 : kBack) << r;
    }
    // 0xFF sets all eight rows of column 0 and 0x55 sets rows 0, 2, 4 and 6 of column 1, so 8 + 4
    // = 12.
    EXPECT_EQ(Changed(), 12);
}

TEST_F(Mcga, ScreenToBitmapCopy) {
    gColor = 8;
    Video.FillBox(0, 10, 10, 12, 12);
    // The pixels follow the header directly, so one aligned buffer holds the header and the 4 x 4
    // bytes.
    alignas(ZBITMAP) uint8_t store[sizeof(ZBITMAP) + 4 * 4] = {};
    auto* bm = reinterpret_cast<ZBITMAP*>(store);
    bm->cols = bm->rows = bm->stride = 4;
    // The source is 3 columns by 2 rows, one column wider than the box, and lands at column 1, row
    // 2. Both target rows therefore read 0, 8, 8, background.
    Video.BlitV2M(0, 10, 10, 13, 12, bm, 1, 2);
    const uint8_t expect[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, kBack, 0, 8, 8, kBack};
    EXPECT_EQ(std::memcmp(bm->data, expect, 16), 0);
}

TEST_F(Mcga, RunLengthBitmapsDrawNothing) {
    alignas(ZBITMAP) uint8_t store[sizeof(ZBITMAP) + 4] = {BM_RLE, 0, 2, 0, 2, 0, 2, 0};
    // The pixel bytes are nonzero and differ from the background, so drawing them would show up in
    // the count.
    std::memset(store + sizeof(ZBITMAP), 1, 4);
    Video.BlitRLE2V(reinterpret_cast<ZBITMAP*>(store), 0, 0, 0);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(Mcga, PageZeroCanPointAnywhere) {
    std::vector<uint8_t> frame(64 * 8, 0);
    // The page start may be an ordinary pointer. The row table has to be changed with it, as it
    // still holds multiples of 320 and would lead outside this 512-byte frame.
    gPageTable[0].begin = reinterpret_cast<uintptr_t>(frame.data());
    gPageTable[0].bytesPerRow = 64;
    for (int k = 0; k < 8; k++) gYLookup[k] = k * 64;
    gColor = 2;
    Video.VLine(0, 3, 1, 7);
    Video.HLine(0, 0, 60, 63);
    EXPECT_EQ(frame[1 * 64 + 3], 2);
    EXPECT_EQ(frame[7 * 64 + 3], 2);
    EXPECT_EQ(frame[63], 2);
    // Seven pixels for rows 1 to 7 and four for columns 60 to 63.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 2), 11);
    EXPECT_EQ(Changed(), 0);
}

TEST(GondraDac, WritesIndexThenSixBitComponents) {
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 768; i++) rgb[i] = uint8_t(i);
    rgb[0] = 255;
    gWrites.clear();
    pcSetPortTrace(RecordPort);
    gSetDACRange(0, 256, rgb);
    pcSetPortTrace(nullptr);
    // One index write followed by 256 * 3 component writes; the DAC steps to the next entry by
    // itself after each third component.
    ASSERT_EQ(gWrites.size(), 769u);
    EXPECT_EQ(gWrites[0].port, 0x3C8);
    EXPECT_EQ(gWrites[0].value, 0);
    EXPECT_EQ(gWrites[1].port, 0x3C9);
    EXPECT_EQ(gWrites[1].value, 63);  // 255 arrives as 63
    for (int i = 1; i < 768; i++) {
        EXPECT_EQ(gWrites[1 + i].port, 0x3C9);
        EXPECT_EQ(gWrites[1 + i].value, uint8_t(i) >> 2) << i;
    }
    EXPECT_EQ(vgaDac()[0], 63);
    EXPECT_EQ(vgaDac()[767], 767 % 256 >> 2);
}

TEST(GondraDac, PartialRangeStartsAtItsIndex) {
    const uint8_t rgb[] = {4, 8, 252, 3, 128, 64};
    gWrites.clear();
    pcSetPortTrace(RecordPort);
    gSetDACRange(200, 2, rgb);
    pcSetPortTrace(nullptr);
    ASSERT_EQ(gWrites.size(), 7u);
    EXPECT_EQ(gWrites[0].port, 0x3C8);
    EXPECT_EQ(gWrites[0].value, 200);
    // Each component is the input shifted right by two: 252 becomes 63, 3 becomes 0 and 128
    // becomes 32.
    const uint8_t expect[] = {1, 2, 63, 0, 32, 16};
    for (int i = 0; i < 6; i++) EXPECT_EQ(gWrites[1 + i].value, expect[i]);
}

}  // namespace
