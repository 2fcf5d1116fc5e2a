/*
 * Draws into the VGA window of the chained 256-colour mode, where one byte is one pixel, and hands
 * its routines to the kernel as a VGT table. Init fills the shared page and row tables, and
 * PixelAt turns them into host pointers for the drawing routines, so Init has to run before any
 * drawing. Colour comes from gColor, and the ROP lines also obey gROP. Nothing is clipped:
 * coordinates have to lie inside the page.
 */
#include "mcga.h"

#include <cstdlib>
#include <cstring>

#include "pc/int386.h"
#include "pc/memory.h"

static constexpr int32_t kWidth = 320;
static constexpr int32_t kHeight = 200;
// 320 * 200 = 64000 of the window's 65536 bytes; the 1536 left over hold four whole rows of 320
// for page 1.
static constexpr uint32_t kScreenBytes = kWidth * kHeight;

// Page 0 is the visible screen; page 1 is what is left of the 64 KB window.
static const PAGE_STRUCT mcgaPages[2] = {
    {1, kVgaGraphics, kScreenBytes, kWidth, kHeight, kWidth, {0, 0}},
    {0, kVgaGraphics + kScreenBytes, kWidth * 4, kWidth, 4, kWidth, {0, 0}},
};

static int32_t curPage;

// Adds the row's offset and x to the page's base: x = 10, y = 2 gives byte 650. The page and y
// index their tables unchecked.
static uint8_t* PixelAt(int32_t page, int32_t x, int32_t y) {
    return pcLinear(gPageTable[page].begin) + gYLookup[y] + x;
}

// A gROP value other than AND, OR or XOR acts as a plain copy.
static uint8_t Combine(uint8_t screen, uint8_t color) {
    switch (gROP) {
        case ROP_AND:
            return screen & color;
        case ROP_OR:
            return screen | color;
        case ROP_XOR:
            return screen ^ color;
        default:
            return color;
    }
}

static int32_t Valid() {
    return 1;
}

static void Init() {
    gPages = 2;
    std::memcpy(gPageTable, mcgaPages, sizeof mcgaPages);
    for (int32_t k = 0; k < kMaxRows; k++) gYLookup[k] = k * kWidth;
}

// BIOS mode 13h.
static void SetMode() {
    REGS r{};
    // Setting the whole register leaves AH at 0, the BIOS function that sets a video mode, with
    // the mode number in AL.
    r.x.eax = 0x13;
    int386(0x10, &r, &r);
}

// The chained mode shows only page 0 and cannot pan; the page is remembered.
static void SetPage(int32_t page, int32_t, int32_t, bool) {
    curPage = page;
}

static int32_t GetPage() {
    return curPage;
}

static void Clear(int32_t page) {
    std::memset(pcLinear(gPageTable[page].begin), 0, gPageTable[page].size);
}

static void SetPixel(int32_t page, int32_t x, int32_t y) {
    *PixelAt(page, x, y) = uint8_t(gColor);
}

static int32_t GetPixel(int32_t page, int32_t x, int32_t y) {
    return *PixelAt(page, x, y);
}

// Both ends are drawn, so 10 to 12 sets 3 pixels. x1 must not lie left of x0, since the count
// becomes an unsigned size.
static void HLine(int32_t page, int32_t y, int32_t x0, int32_t x1) {
    std::memset(PixelAt(page, x0, y), uint8_t(gColor), size_t(x1 - x0 + 1));
}

static void VLine(int32_t page, int32_t x, int32_t y0, int32_t y1) {
    const uint8_t color = uint8_t(gColor);
    const uint32_t step = gPageTable[page].bytesPerRow;
    uint8_t* p = PixelAt(page, x, y0);
    for (int32_t n = y1 - y0 + 1; n > 0; n--, p += step) *p = color;
}

// Bresenham, both end points included.
static void Line(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int32_t dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Since dy is kept negative, err weighs both axes at once. From (0,0) to (3,1) it starts at 3
    // - 1 = 2, and the pixels are (0,0), (1,0), (2,1), (3,1).
    int32_t err = dx + dy;
    for (;;) {
        SetPixel(page, x0, y0);
        // Tested after the pixel is set, so a line of length zero still draws one.
        if (x0 == x1 && y0 == y1) return;
        // Taken once for both tests, because the x step changes err before the y test; a pass that
        // takes both steps moves diagonally.
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Unlike the lines, the box leaves out x1 and y1: (0, 0, 320, 200) fills the screen. x1 must not
// be less than x0.
static void FillBox(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // An empty box returns before y0 is looked up in the row table.
    if (y0 >= y1) return;
    const uint8_t color = uint8_t(gColor);
    const uint32_t step = gPageTable[page].bytesPerRow;
    uint8_t* p = PixelAt(page, x0, y0);
    for (int32_t y = y0; y < y1; y++, p += step) std::memset(p, color, size_t(x1 - x0));
}

static void HLineROP(int32_t page, int32_t y, int32_t x0, int32_t x1) {
    const uint8_t color = uint8_t(gColor);
    uint8_t* p = PixelAt(page, x0, y);
    // Each pixel is read back and combined, so with ROP_XOR the same line drawn twice restores the
    // screen: 5 ^ 3 = 6, then 6 ^ 3 = 5.
    for (int32_t n = x1 - x0 + 1; n > 0; n--, p++) *p = Combine(*p, color);
}

static void VLineROP(int32_t page, int32_t x, int32_t y0, int32_t y1) {
    const uint8_t color = uint8_t(gColor);
    const uint32_t step = gPageTable[page].bytesPerRow;
    uint8_t* p = PixelAt(page, x, y0);
    for (int32_t n = y1 - y0 + 1; n > 0; n--, p += step) *p = Combine(*p, color);
}

// No run-length layout is defined for this system's bitmaps: nothing is drawn,
// as the drawing library does for BM_RLE.
static void BlitRLE2V(const ZBITMAP*, int32_t, int32_t, int32_t) {}

// Copies the screen box x0 <= x < x1, y0 <= y < y1 into the bitmap at (bx, by).
static void BlitV2M(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ZBITMAP* bitmap,
                    int32_t bx, int32_t by) {
    // The stride is read from the bitmap, so the caller fills in the header and provides room for
    // the box beforehand; only pixel bytes are written.
    uint8_t* dest = bitmap->data + by * bitmap->stride + bx;
    for (int32_t y = y0; y < y1; y++, dest += bitmap->stride)
        std::memcpy(dest, PixelAt(page, x0, y), size_t(x1 - x0));
}

static void BlitM2V(const uint8_t* source, int32_t stride, int32_t cols, int32_t rows, int32_t page,
                    int32_t x, int32_t y) {
    for (int32_t r = 0; r < rows; r++, source += stride)
        std::memcpy(PixelAt(page, x, y + r), source, size_t(cols));
}

static void BlitMT2V(const uint8_t* source, int32_t tcolor, int32_t stride, int32_t cols,
                     int32_t rows, int32_t page, int32_t x, int32_t y) {
    // Narrowed to a byte to compare with the source pixels: a tcolor of -1 skips colour 255.
    const uint8_t skip = uint8_t(tcolor);
    for (int32_t r = 0; r < rows; r++, source += stride) {
        uint8_t* p = PixelAt(page, x, y + r);
        for (int32_t c = 0; c < cols; c++)
            if (source[c] != skip) p[c] = source[c];
    }
}

// One byte per column holds a band of 8 rows, bit 0 at the top.
static void BlitMono(const uint8_t* source, int32_t mask, int32_t stride, int32_t cols,
                     int32_t rows, int32_t page, int32_t x, int32_t y) {
    const uint8_t color = uint8_t(gColor);
    // The mask has one bit set and picks the row of the band to start with; clear source bits
    // leave the screen as it is.
    uint8_t bit = uint8_t(mask);
    for (int32_t r = 0; r < rows; r++) {
        uint8_t* p = PixelAt(page, x, y + r);
        for (int32_t c = 0; c < cols; c++)
            if (source[c] & bit) p[c] = color;
        // Rotates to the next row's bit; coming round to 1 means the band is used up. Starting at
        // 0x40, two rows are drawn before source moves on to the next band.
        bit = uint8_t(bit << 1 | bit >> 7);
        if (bit == 1) source += stride;
    }
}

// Designated initializers must follow the member order of VGT, and a pointer left out would be
// null.
VGT gMCGA = {
    .Valid = Valid,
    .name = "MCGA 320x200 256 Color",
    .xRes = kWidth,
    .yRes = kHeight,
    .cRes = 8,
    .model = CHAIN256,
    .Init = Init,
    .SetMode = SetMode,
    .SetPage = SetPage,
    .GetPage = GetPage,
    .Clear = Clear,
    .SetPixel = SetPixel,
    .GetPixel = GetPixel,
    .HLine = HLine,
    .VLine = VLine,
    .Line = Line,
    .FillBox = FillBox,
    .HLineROP = HLineROP,
    .VLineROP = VLineROP,
    .BlitRLE2V = BlitRLE2V,
    .BlitV2M = BlitV2M,
    .BlitM2V = BlitM2V,
    .BlitMT2V = BlitMT2V,
    .BlitMono = BlitMono,
};
