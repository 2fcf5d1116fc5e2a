#include "view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "screen.h"
#include "tile.h"
#include "toolkit/error.h"
#include "toolkit/gfx.h"
#include "toolkit/key.h"

static const char THIS_FILE[] = "src\\zfaedit";


// Screen coordinates beyond 32 bits are clamped before they reach the line routines.
static int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void DrawStatusText(int32_t x, int32_t y, const char* text) {
    const int32_t width = gfxGetTextNLen(text, nullptr, int32_t(strlen(text)));
    gfxDrawText(ClipLow(ClipHigh(x, xdim - width), 0), y, gStdColor[15], text, nullptr);
}

void PlayIt(bool loop) {
    uint64_t position = 0;  // 16.16 ticks
    int64_t duration = int64_t(gZFA->nFrames) * gZFA->ticksPerFrame;
    for (;;) {
        const uint8_t key = keyGet();
        const bool shift = keyShiftHeld();
        const bool ctrl = keyCtrlHeld();
        if (key == kScanEsc) {
            keystatus[kScanEsc] = 0;
            return;
        }
        if (key == kScanMinus || key == kScanEquals) {
            const int32_t step = key == kScanEquals ? 1 : -1;
            gZFA->ticksPerFrame = std::clamp(gZFA->ticksPerFrame + step, 1, kMaxTicksPerFrame);
            duration = int64_t(gZFA->nFrames) * gZFA->ticksPerFrame;
            isModified = 1;
        }

        uint64_t t = position >> 16;
        if (t >= uint64_t(duration)) {
            if (!loop) return;
            // Without frames there is nothing to wrap to: the empty view is shown.
            if (duration > 0) {
                position -= uint64_t(duration) << 16;
                continue;
            }
            position = t = 0;
        }

        clearview(0);
        if (duration > 0) gZFA->Draw(int32_t(t), 0, RS_SCALE);
        snprintf(buffer, sizeof buffer, "%2d:%03d  TPF=%2d", int(t / 120), int(t % 120),
                 int(gZFA->ticksPerFrame));
        DrawStatusText(512, 8, buffer);
        scrNextPage();

        UpdateFrameClock();
        const int64_t rate = shift ? 16384 : ctrl ? 32768 : 65536;
        position += uint64_t(int64_t(gFrameTicks) * rate);
    }
}

void DrawEditFrame(const FRAME* frame) {
    if (frame->triggerId > 0) {
        snprintf(buffer, sizeof buffer, "Trigger: %6i", int(frame->triggerId));
        DrawStatusText(0, 16, buffer);
    }
    if (frame->soundId > 0) {
        snprintf(buffer, sizeof buffer, "Snd: %6d  Vol: %4d  Pri: %4d", int(frame->soundId),
                 int(frame->volume), int(frame->priority));
        DrawStatusText(400, 16, buffer);
    }
}

void EditZFA::DrawOrigin(int32_t color) {
    gColor = color;
    const int64_t X = 2 * int64_t(x), Y = 2 * int64_t(y);
    const int32_t row = Clamp32(Y), column = Clamp32(X);
    gfxHLine(row, Clamp32(X - 12), Clamp32(X - 2));
    gfxHLine(row, Clamp32(X + 2), Clamp32(X + 12));
    gfxVLine(column, Clamp32(Y - 10), Clamp32(Y - 2));
    gfxVLine(column, Clamp32(Y + 2), Clamp32(Y + 10));
}

void EditZFA::HighlightFrame(const TILE_FRAME* f) {
    dassert(f->id > 0);
    int32_t hx, hy;
    tileHotSpot(*f, &hx, &hy);
    const TILE_GEOMETRY g = tileGeometry(f->id);
    auto m = [f](int64_t v) { return (v * f->zoom) >> 16; };
    const int64_t left = 2 * (int64_t(x) + f->x - m(hx)) - 1;
    const int64_t top = 2 * (int64_t(y) + f->y - m(hy)) - 1;
    const int64_t right = left + 2 * m(g.width) + 1;
    const int64_t bottom = top + 2 * m(g.height) + 1;
    gColor = gStdColor[8];
    gfxHLine(Clamp32(top), Clamp32(left), Clamp32(right));
    gfxHLine(Clamp32(bottom), Clamp32(left), Clamp32(right));
    gfxVLine(Clamp32(left), Clamp32(top), Clamp32(bottom));
    gfxVLine(Clamp32(right), Clamp32(top), Clamp32(bottom));
}
