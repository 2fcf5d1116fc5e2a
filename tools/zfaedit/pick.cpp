/*
 * Shows the tiles as a full-screen grid of thumbnails and lets the user choose one from the
 * keyboard. tilePick runs the loop: it draws the grid, flips the page, advances the clocks, takes
 * one key and then scrolls by whole rows until the cursor is in view. `pos` and `top` are
 * positions in tileIndex, which turns them into tile numbers and must be filled before drawing.
 * nZoom outlives the call, so the next pick opens with the cell size used last.
 */
#include "pick.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "globals.h"
#include "gondra/gondra.h"
#include "gui.h"
#include "screen.h"
#include "tile.h"
#include "toolkit/key.h"

static constexpr int32_t kLabelCharWidth = 4;  // the engine's small font
static constexpr int32_t kLabelHeight = 7;

// The entries are 16 bits wide, so kMaxTiles may not exceed 32768.
int16_t tileIndex[kMaxTiles];
int32_t tileIndexCount;
const int32_t pickSize[kPickSizes] = {20, 32, 40, 64, 80, 128, 160};
int32_t nZoom = 3;

// Every tile in number order.
static void BuildTileIndex() {
    for (int32_t i = 0; i < kMaxTiles; i++) tileIndex[i] = int16_t(i);
    tileIndexCount = kMaxTiles;
}

// Tile t of w x h at (x, y) in a cell of `size`, opaque through shade table 0;
// shrunk to fit with one sampling step for both axes. False when nothing shows.
static bool DrawThumbnail(int32_t t, int32_t w, int32_t h, int32_t x, int32_t y, int32_t size) {
    int32_t step = 65536, dw = w, dh = h;
    if (w > size || h > size) {
        const int32_t longest = std::max(w, h);
        // A 16.16 step through the tile. A 128 x 64 tile in a cell of 64 gets step 131072, every
        // second pixel, and is drawn 64 x 32.
        step = int32_t((int64_t(longest) << 16) / size);
        dw = w > h ? size : size * w / h;
        dh = w > h ? size * h / w : size;
    }
    const uint8_t* pixels = tileLoadTile(t);
    // A flat tile can shrink to no rows: 640 x 8 in a cell of 64 gives 64 * 8 / 640 = 0.
    if (dh == 0) return false;

    const uint8_t* shade = palookup[0];
    uint8_t* p = reinterpret_cast<uint8_t*>(frameplace) + ylookup[y] + x;
    // Tile pixels are stored column by column, h bytes each, so a column starts at its number
    // times h.
    auto column = [&](int32_t c) { return pixels + (int64_t(c) * step >> 16) * h; };
    int32_t c = 0;
    // Columns are drawn four at a time through the engine's globals and the rest singly: 30
    // columns make seven groups and two singles. The caller must have set palookupoffse.
    for (; c + 4 <= dw; c += 4) {
        for (int k = 0; k < 4; k++) {
            bufplce[k] = column(c + k);
            vplce[k] = 0;
            vince[k] = step;
        }
        vlineasm4(dh, p + c);
    }
    for (; c < dw; c++) vlineasm1(step, shade, dh, 0, column(c), p + c);
    return true;
}

void tileDrawTileScreen(int32_t top, int32_t pos, int32_t size, int32_t count) {
    const int32_t cols = xdim / size, rows = ydim / size;
    // 16 matches the fraction bits of the step used for the thumbnails.
    setupvlineasm(16);
    gColor = gStdColor[0];
    clearview(0);

    for (int32_t row = 0; row < rows; row++) {
        for (int32_t col = 0; col < cols; col++) {
            const int32_t i = top + row * cols + col;
            if (i >= count) break;
            const int32_t x = col * size, y = row * size;
            const int32_t t = tileIndex[i];
            const TILE_GEOMETRY g = tileGeometry(t);
            if (g.width > 0 && g.height > 0) {
                std::fill_n(palookupoffse, 4, palookup[0]);
                // A tile shrunk to nothing loses its number too, while one without a size skips
                // this block and still gets its number.
                if (!DrawThumbnail(t, g.width, g.height, x, y, size)) continue;
            }
            if (!keystatus[kScanCapsLock]) {
                char label[16] = {};  // the number as "%d" gives it
                // to_chars writes no terminator; the zeroed array with its last byte held back
                // supplies it.
                const int32_t length = int32_t(std::to_chars(label, label + 15, t).ptr - label);
                Video.FillBox(0, x, y, x + kLabelCharWidth * length + 1, y + kLabelHeight);
                printext256(x + 1, y, gStdColor[14], -1, label, 1);
            }
        }
    }

    const int32_t d = pos - top;
    if (IsBlinkOn() && d >= 0 && d < rows * cols) {
        const int32_t cx = d % cols * size, cy = d / cols * size;
        gColor = gStdColor[15];
        Video.HLine(0, cy, cx, cx + size - 1);
        Video.HLine(0, cy + size - 1, cx, cx + size - 1);
        Video.VLine(0, cx, cy, cy + size - 1);
        Video.VLine(0, cx + size - 1, cy, cy + size - 1);
    }
}

// The first list position of the screen that shows pos in its bottom row, or 0.
static int32_t TopFor(int32_t pos, int32_t cols, int32_t rows) {
    // With 10 columns, 3 rows and pos 57 this gives 10 * ((57 - 30 + 10) / 10) = 30, so rows 30 to
    // 59 show and 57 is in the last.
    return std::max(cols * ((pos - rows * cols + cols) / cols), 0);
}

// Starts on nTile, or at position 0 if it is not in the list. Esc, or Enter on a tile without a
// size, returns nDefault.
int32_t tilePick(int32_t nTile, int32_t nDefault, [[maybe_unused]] int32_t nHist) {
    const OwnPointer pointer;
    int32_t size = pickSize[nZoom];
    int32_t cols = xdim / size, rows = ydim / size;
    BuildTileIndex();

    int32_t pos = 0;
    for (int32_t i = 0; i < tileIndexCount; i++) {
        if (tileIndex[i] == nTile) {
            pos = i;
            break;
        }
    }
    int32_t top = TopFor(pos, cols, rows);

    for (;;) {
        tileDrawTileScreen(top, pos, size, tileIndexCount);
        scrNextPage();
        UpdateFrameClock();
        UpdateBlinkClock(gFrameTicks);

        const uint8_t key = keyGet();
        const int32_t page = rows * cols;
        switch (key) {
            case kScanEsc:
                clearview(0);
                keystatus[kScanEsc] = 0;
                return nDefault;
            case kScanEnter: {
                clearview(0);
                const TILE_GEOMETRY g = tileGeometry(tileIndex[pos]);
                return g.width != 0 && g.height != 0 ? tileIndex[pos] : nDefault;
            }
            case kScanG: {
                // The whole answer is checked: 65553 is no tile, not tile 17.
                const int32_t v = GetNumberBox("Goto tile", 0, tileIndex[pos]);
                // Cancelling the box returns the current tile, which this test turns into no move.
                // In number order position and tile are the same, so v can serve as pos.
                if (v >= 0 && v < kMaxTiles && v != tileIndex[pos]) {
                    BuildTileIndex();
                    pos = v;
                }
                break;
            }
            case kScanPadStar:
            case kScanPadSlash: {
                const int32_t zoom = nZoom + (key == kScanPadSlash ? 1 : -1);
                if (zoom < 0 || zoom >= kPickSizes) break;
                nZoom = zoom;
                size = pickSize[nZoom];
                cols = xdim / size;
                rows = ydim / size;
                // The column count has changed, so top must be made a multiple of the new one.
                top = TopFor(pos, cols, rows);
                break;
            }
            case kScanHome:
                SetBlinkOn();
                pos = 0;
                break;
            case kScanUp:
                if (pos - cols >= 0) pos -= cols;
                SetBlinkOn();
                break;
            case kScanPgUp:
                if (pos - page >= 0) {
                    // Moving top by the same page keeps the cursor at its place on the screen,
                    // unless the start of the list stops top first.
                    pos -= page;
                    top = std::max(top - page, 0);
                }
                SetBlinkOn();
                break;
            case kScanLeft:
                if (pos >= 1) pos--;
                SetBlinkOn();
                break;
            case kScanRight:
                if (pos + 1 < tileIndexCount) pos++;
                SetBlinkOn();
                break;
            case kScanDown:
                if (pos + cols < tileIndexCount) pos += cols;
                SetBlinkOn();
                break;
            case kScanPgDn:
                if (pos + page < tileIndexCount) {
                    pos += page;
                    // The screen may now reach past the end of the list; drawing stops at the
                    // count.
                    top += page;
                }
                SetBlinkOn();
                break;
            default:
                break;
        }

        while (pos < top) top -= cols;
        while (top + rows * cols <= pos) top += cols;
        // Drops keys queued up meanwhile, so that a held arrow does not run on after it is let go.
        if (key) keyFlushStream();
    }
}
