// The drawing library: clipped lines, boxes, pixels, bitmaps and text on page 0
// of the installed Gondra driver.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gondra/gondra.h"

inline int32_t ClipLow(int32_t a, int32_t b) {
    return a > b ? a : b;
}
inline int32_t ClipHigh(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// Half-open: x0 <= x < x1, y0 <= y < y1.
struct Rect {
    int32_t x0, y0, x1, y1;

    Rect(int32_t x0_, int32_t y0_, int32_t x1_, int32_t y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}
    Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;

    Rect& offset(int32_t dx, int32_t dy) {
        x0 += dx;
        x1 += dx;
        y0 += dy;
        y1 += dy;
        return *this;
    }
    bool contains(const Rect& r) const {
        return r.x0 >= x0 && r.x1 <= x1 && r.y0 >= y0 && r.y1 <= y1;
    }
    bool contains(int32_t x, int32_t y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
    Rect& operator&=(const Rect& r) {
        x0 = ClipLow(x0, r.x0);
        y0 = ClipLow(y0, r.y0);
        x1 = ClipHigh(x1, r.x1);
        y1 = ClipHigh(y1, r.y1);
        return *this;
    }
    int32_t rows() const { return y1 - y0; }
    int32_t cols() const { return x1 - x0; }
    bool isValid() const { return x0 < x1 && y0 < y1; }
    bool isEmpty() const { return !isValid(); }
    bool operator!() const { return !isValid(); }
};
static_assert(sizeof(Rect) == 16);

enum : uint16_t { FT_MONO = 0, FT_COLOR = 1 };

#pragma pack(push, 1)
struct CHARINFO {
    uint32_t offset;  // of the glyph within ZFONT::data
    uint8_t cols;
    uint8_t rows;
    uint8_t hspace;  // pen advance before charSpace
    int8_t voffset;  // top row relative to the baseline
};
static_assert(sizeof(CHARINFO) == 8);

// Bitmap font (resource type ".ZFN"), used in place as loaded.
struct ZFONT {
    uint32_t signature;
    uint16_t version;
    uint16_t type;  // FT_*
    uint32_t totalSize;
    uint8_t startChar;
    uint8_t endChar;
    uint8_t leading;
    uint8_t baseline;  // from the top of a line down to the baseline
    uint8_t tcolor;    // transparent colour of FT_COLOR glyphs
    uint8_t charSpace;
    uint8_t width;
    uint8_t height;
    uint8_t fill[12];
    CHARINFO info[256];
    uint8_t data[];
};
#pragma pack(pop)
static_assert(offsetof(ZFONT, info) == 32 && offsetof(ZFONT, data) == 2080);

extern Rect clipRect;
extern const uint8_t* fontTable;  // the built-in 8 x 8 font, codes 0..127

void gfxSetClip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void gfxPixel(int32_t x, int32_t y);
void gfxHLine(int32_t y, int32_t x0, int32_t x1);  // both ends included
void gfxVLine(int32_t x, int32_t y0, int32_t y1);  // both ends included
void gfxFillBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void gfxDrawBitmap(const ZBITMAP* zbm, int32_t x, int32_t y);

// y is the top of the text line; a null font selects the built-in 8 x 8 font.
void gfxDrawText(int32_t x, int32_t y, int32_t color, const char* text, const ZFONT* font);
// As gfxDrawText; '&' marks the next character as the hot key, drawn underlined.
void gfxDrawLabel(int32_t x, int32_t y, int32_t color, const char* label, const ZFONT* font);

int32_t gfxGetTextNLen(const char* text, const ZFONT* font, int32_t n);
int32_t gfxGetLabelLen(const char* label, const ZFONT* font);
int32_t gfxFindTextPos(const char* text, const ZFONT* font, int32_t px);
