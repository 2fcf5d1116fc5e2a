/*
 * Draws pixels, lines, boxes, bitmaps and text through Video after cutting them to clipRect, which
 * all the drawing calls share. clipRect excludes its x1 and y1 edges. Text goes through
 * DrawString, which uses DrawGlyph for a given font and DrawCell for the built-in one when the
 * font is null. The measuring functions use the same advances, so their widths agree with what is
 * drawn.
 */
#include "toolkit/gfx.h"

#include <cstring>

#include "pc/memory.h"
#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\gfx";

static constexpr uint8_t kHotKeyMark = '&';
static constexpr int32_t kCell = 8;  // built-in font cell and advance

Rect clipRect(0, 0, 320, 200);
const uint8_t* fontTable = pcLinear(kBiosFont8x8);

void gfxSetClip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    clipRect = Rect(x0, y0, x1, y1);
}

void gfxPixel(int32_t x, int32_t y) {
    if (clipRect.contains(x, y)) Video.SetPixel(0, x, y);
}

void gfxHLine(int32_t y, int32_t x0, int32_t x1) {
    if (y < clipRect.y0 || y >= clipRect.y1) return;
    x0 = ClipLow(x0, clipRect.x0);
    // Both line ends are inclusive, while the clip edge is not: with a clip of 0 to 320, a line
    // from -5 to 400 becomes 0 to 319. Ends given in reverse order draw nothing.
    x1 = ClipHigh(x1, clipRect.x1 - 1);
    if (x0 <= x1) Video.HLine(0, y, x0, x1);
}

void gfxVLine(int32_t x, int32_t y0, int32_t y1) {
    if (x < clipRect.x0 || x >= clipRect.x1) return;
    y0 = ClipLow(y0, clipRect.y0);
    y1 = ClipHigh(y1, clipRect.y1 - 1);
    if (y0 <= y1) Video.VLine(0, x, y0, y1);
}

void gfxFillBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Rect box(x0, y0, x1, y1);
    box &= clipRect;
    if (box.isValid()) Video.FillBox(0, box.x0, box.y0, box.x1, box.y1);
}

void gfxDrawBitmap(const ZBITMAP* zbm, int32_t x, int32_t y) {
    dassert(zbm != NULL);
    // Other bit models draw nothing.
    if (zbm->bitModel != BM_RAW && zbm->bitModel != BM_TRAW) return;
    Rect dest(x, y, x + zbm->cols, y + zbm->rows);
    dest &= clipRect;
    if (dest.isEmpty()) return;
    // The visible part in the bitmap's own coordinates. A bitmap placed at x = -3 with the clip
    // starting at 0 gives src.x0 = 3, so its first three columns are skipped.
    Rect src = Rect(dest).offset(-x, -y);
    const uint8_t* source = zbm->data + ptrdiff_t(src.y0) * zbm->stride + src.x0;
    switch (zbm->bitModel) {
        case BM_RAW:
            Video.BlitM2V(source, zbm->stride, dest.cols(), dest.rows(), 0, dest.x0, dest.y0);
            break;
        case BM_TRAW:
            Video.BlitMT2V(source, zbm->tcolor, zbm->stride, dest.cols(), dest.rows(), 0, dest.x0,
                           dest.y0);
            break;
    }
}

// Draws one character of the built-in font if its whole cell is visible;
// codes beyond the table are blank. True when the cell was drawn.
static bool DrawCell(int32_t x, int32_t y, uint8_t c) {
    if (!clipRect.contains(Rect(x, y, x + kCell, y + kCell))) return false;
    // The table holds 128 glyphs of 8 bytes. Higher codes must not index it, but still count as
    // drawn, so a marked one gets its underline.
    if (c >= 128) return true;
    // One byte per row, with the top bit as the leftmost pixel.
    const uint8_t* glyph = fontTable + c * kCell;
    for (int32_t i = 0; i < kCell; i++)
        for (int32_t j = 0; j < kCell; j++)
            if (glyph[i] & (0x80 >> j)) Video.SetPixel(0, x + j, y + i);
    return true;
}

// Draws one glyph of a font with its baseline at y. True when a part of it was
// visible in a font type that is drawn.
static bool DrawGlyph(int32_t x, int32_t y, uint8_t c, const ZFONT* font) {
    const CHARINFO& ci = font->info[c];
    const int32_t top = y + ci.voffset;
    Rect dest(x, top, x + ci.cols, top + ci.rows);
    dest &= clipRect;
    if (!dest.isValid()) return false;
    Rect src = Rect(dest).offset(-x, -top);
    const uint8_t* glyph = font->data + ci.offset;
    switch (font->type) {
        case FT_MONO:
            // Mono glyphs are stored in bands of eight rows, one byte per column, with the lowest
            // bit on top. For src.y0 = 10 the data starts one band (ci.cols bytes) in, with mask 1
            // << 2 = 4.
            Video.BlitMono(glyph + (src.y0 / 8) * ci.cols + src.x0, 1 << (src.y0 % 8), ci.cols,
                           dest.cols(), dest.rows(), 0, dest.x0, dest.y0);
            return true;
        case FT_COLOR:
            // Colour glyphs hold one byte per pixel, row after row.
            Video.BlitMT2V(glyph + src.y0 * ci.cols + src.x0, font->tcolor, ci.cols, dest.cols(),
                           dest.rows(), 0, dest.x0, dest.y0);
            return true;
    }
    return false;
}

static int32_t FontWidth(const ZFONT* font, uint8_t c) {
    return font->info[c].hspace + font->charSpace;
}

// The text, and with `hotKeys` the labels' '&' marks and underlines.
static void DrawString(int32_t x, int32_t y, int32_t color, const char* text, const ZFONT* font,
                       bool hotKeys) {
    // Callers pass the top of the text; DrawGlyph wants the baseline.
    if (font) y += font->baseline;
    // The drawing calls below take no colour argument, so it has to be set first.
    gColor = color;
    bool marked = false;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
        const uint8_t c = *p;
        if (hotKeys && c == kHotKeyMark) {
            // The mark takes no width and applies to the next character; "&&" does not print an
            // ampersand.
            marked = true;
            continue;
        }
        if (font) {
            if (DrawGlyph(x, y, c, font) && marked) gfxHLine(y + 2, x, x + font->info[c].cols - 1);
            x += FontWidth(font, c);
        } else {
            // The underline lies just below the cell and covers seven of its eight columns.
            if (DrawCell(x, y, c) && marked) gfxHLine(y + kCell, x, x + 6);
            x += kCell;
        }
        marked = false;
    }
}

void gfxDrawText(int32_t x, int32_t y, int32_t color, const char* text, const ZFONT* font) {
    DrawString(x, y, color, text, font, false);
}

void gfxDrawLabel(int32_t x, int32_t y, int32_t color, const char* label, const ZFONT* font) {
    DrawString(x, y, color, label, font, true);
}

int32_t gfxGetTextNLen(const char* text, const ZFONT* font, int32_t n) {
    int32_t count = 0;
    // charSpace belongs between characters, so one is taken off in advance: three characters of
    // hspace 6 with charSpace 1 give -1 + 3 * 7 = 20.
    int32_t width = font ? -font->charSpace : 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p && count < n; p++) {
        count++;
        width += font ? FontWidth(font, *p) : kCell;
    }
    return width;
}

int32_t gfxGetLabelLen(const char* label, const ZFONT* font) {
    int32_t width = font ? -font->charSpace : 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(label); *p; p++)
        if (*p != kHotKeyMark) width += font ? FontWidth(font, *p) : kCell;
    return width;
}

// The result is a character index, so it stays within 0 and the text's length.
int32_t gfxFindTextPos(const char* text, const ZFONT* font, int32_t px) {
    const int32_t length = int32_t(std::strlen(text));
    if (!font) return ClipHigh(ClipLow(px / kCell, 0), length);
    int32_t width = -font->charSpace;
    for (int32_t i = 0; i < length; i++) {
        // width is now the right edge of character i. With hspace 6 and charSpace 1 the edges are
        // 6, 13 and 20, so px = 10 gives index 1, and px = 13 gives 2.
        width += FontWidth(font, uint8_t(text[i]));
        if (width > px) return i;
    }
    return length;
}
