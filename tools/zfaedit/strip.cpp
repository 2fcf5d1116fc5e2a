/*
 * Draws the row of frame cells and turns mouse presses on it into frame numbers. Drawing and hit
 * testing both scroll through FirstCell, so they agree on which frame a cell shows as long as they
 * are given the same current frame. FrameStripClick expects to be called on every pass, button
 * down or not, because it sees the release only by finding the button up.
 */
#include "strip.h"

#include <algorithm>
#include <cstdio>

#include "engine/build.h"
#include "globals.h"
#include "gui.h"
#include "toolkit/mouse.h"
#include "view.h"

namespace {

enum STRIP_PRESS { SP_NONE, SP_STRIP, SP_ELSEWHERE };
// Decided once per press and kept until the release, so a drag that begins elsewhere and crosses
// the strip selects nothing.
STRIP_PRESS press = SP_NONE;  // where the left button went down

int32_t StripTop() {
    return ydim - kStripCellHeight;
}

// The first frame shown: the cursor's cell in the middle, as far as the cells reach.
int32_t FirstCell(int32_t current) {
    // The total includes the empty slot. At 640 pixels there are 32 cells; with 50 frames the
    // total is 51, so frame 30 gives a first cell of 14, while frame 50 would give 34 and is held
    // at 19. The inner max keeps the upper bound at 0 when all cells fit.
    const int32_t cells = xdim / kStripCellWidth, total = gZFA->nFrames + 1;
    return std::clamp(current - cells / 2, 0, std::max(total - cells, 0));
}

}  // namespace

void DrawFrameStrip(int32_t current) {
    const int32_t top = StripTop(), first = FirstCell(current);
    const int32_t last = std::min(gZFA->nFrames, first + xdim / kStripCellWidth - 1);
    for (int32_t f = first; f <= last; f++) {
        // Cells are half-open boxes with a column free between them.
        const int32_t x0 = (f - first) * kStripCellWidth, x1 = x0 + kStripCellWidth - 1;
        const bool lit = f == current;
        // The empty slot is filled like a frame while the cursor is on it, and only outlined
        // otherwise.
        if (f < gZFA->nFrames || lit) {
            guiSetColor(lit ? kGuiWhite : kGuiDarkGrey);
            gfxFillBox(x0, top, x1, ydim);
        } else {
            DrawRect(x0, top, x1, ydim, kGuiDarkGrey);  // the empty slot
        }
        char number[12];
        snprintf(number, sizeof number, "%d", int(f));
        printext256(x0 + 2, top + 2, guiColor(lit ? kGuiBlack : kGuiWhite), -1, number, 1);
        if (f == gZFA->nFrames) continue;
        const FRAME& frame = gZFA->frames[f];
        if (frame.triggerId > 0) {
            guiSetColor(kGuiLightRed);
            gfxFillBox(x0 + 2, ydim - 6, x0 + 6, ydim - 2);
        }
        if (frame.soundId > 0) {
            guiSetColor(kGuiLightGreen);
            gfxFillBox(x1 - 6, ydim - 6, x1 - 2, ydim - 2);
        }
    }
}

int32_t FrameStripCell(int32_t x, int32_t y, int32_t current) {
    if (y < StripTop() || y >= ydim || x < 0) return -1;
    const int32_t f = FirstCell(current) + x / kStripCellWidth;
    // The last column of a cell is the gap: x = 18 still hits the first cell, 19 hits nothing and
    // 20 hits the second.
    return x % kStripCellWidth < kStripCellWidth - 1 && f <= gZFA->nFrames ? f : -1;
}

bool FrameStripClick(int32_t* frame) {
    if (!(Mouse::buttons & 1)) {
        press = SP_NONE;
        return false;
    }
    if (press == SP_NONE) {
        const int32_t f = gView.strip ? FrameStripCell(Mouse::X, Mouse::Y, *frame) : -1;
        press = f < 0 ? SP_ELSEWHERE : SP_STRIP;
        if (f >= 0) {
            *frame = f;
            SetBlinkOn();
        }
    }
    return press == SP_STRIP;
}
