/*
 * Draws the edited animation with its onion skin, plays it, and adds the status texts, origin
 * cross and layer box. The drawing works on gZFA and takes magnification and onion mode from
 * gView, which the step and toggle functions change. DrawView and the helpers only draw into the
 * current page, whereas PlayIt runs its own loop, showing pages and reading keys until it ends.
 */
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

VIEW_STATE gView;

static constexpr int32_t kOnionShade = 16;  // shade rows the onion skin is darker by

void DrawStatusText(int32_t x, int32_t y, const char* text) {
    const int32_t width = gfxGetTextNLen(text, nullptr, int32_t(strlen(text)));
    // A text that would run off the right edge is moved left: at 640 pixels, one 200 wide asked
    // for at 512 starts at 440. The lower bound is applied last, so a text wider than the screen
    // shows its beginning.
    gfxDrawText(ClipLow(ClipHigh(x, xdim - width), 0), y, gStdColor[15], text, nullptr);
}

void ViewStepMagnification(int32_t dir) {
    const int32_t m = dir > 0 ? gView.magnification * 2 : gView.magnification / 2;
    // Gives the steps 1, 2 and 4; halving 1 yields 0 and doubling 4 yields 8, both brought back by
    // the clamp.
    gView.magnification = std::clamp(m, 1, 4);
    // The rests count screen motion at the old magnification and mean nothing at the new one.
    gView.restX = gView.restY = 0;
}

void ViewToggleOnion(bool withNext) {
    const ONION_SKIN on = withNext ? ONION_BOTH : ONION_PREVIOUS;
    // Asking for the mode already on turns it off; asking for the other switches straight to it.
    gView.onion = gView.onion == on ? ONION_OFF : on;
}

// Whole units of `rest` + d at the magnification, rounded down; the rest stays.
static int32_t DragUnits(int32_t* rest, int32_t d) {
    const int64_t m = gView.magnification, total = int64_t(*rest) + d;
    // Division in C++ rounds towards zero, so negative totals are shifted first to round down. At
    // magnification 4 a total of -1 gives -1 unit and a rest of 3, and 5 gives 1 unit and a rest
    // of 1. The rest thus stays between 0 and 3, and no motion is lost over a slow drag.
    const int64_t units = (total >= 0 ? total : total - m + 1) / m;
    *rest = int32_t(total - units * m);
    return int32_t(units);
}

void ViewDragMotion(int32_t* dx, int32_t* dy) {
    *dx = DragUnits(&gView.restX, *dx);
    *dy = DragUnits(&gView.restY, *dy);
}

// A layer of the skin is hidden when a layer of the frame draws the same
// pixels opaque over it: the same tile, place, zoom, turn and flags (shade and
// palette lookup change only colours), without translucency.
static bool Hidden(const TILE_FRAME& skin, const FRAME& frame) {
    for (const TILE_FRAME& l : frame.layers)
        if (l.id == skin.id && l.x == skin.x && l.y == skin.y && l.zoom == skin.zoom &&
            l.angle == skin.angle && l.flags == skin.flags && !(l.flags & kFlagTranslucent))
            return true;
    return false;
}

void DrawView(int32_t frame) {
    const ZFA& z = *gZFA;
    const int32_t m = gView.magnification;
    // False for the empty slot past the end, where nothing can hide the skin and only the skin is
    // drawn.
    const bool drawn = frame >= 0 && frame < z.nFrames;
    auto skin = [&](int32_t f) {
        if (f < 0 || f >= z.nFrames) return;
        for (const TILE_FRAME& layer : z.frames[f].layers)
            if (layer.id > 0 && !(drawn && Hidden(layer, z.frames[frame])))
                z.DrawLayer(&layer, kOnionShade, RS_SCALE | RS_TRANS, m);
    };
    // The skin goes first, so that the frame itself lies over it.
    if (gView.onion != ONION_OFF) skin(frame - 1);
    if (gView.onion == ONION_BOTH) skin(frame + 1);
    // Draw takes a time, so the frame is given by its first tick: frame 3 at 12 ticks per frame is
    // tick 36.
    if (drawn) gZFA->Draw(frame * z.ticksPerFrame, 0, RS_SCALE, m);
}

const char* ViewCaption() {
    // The result points to this buffer and is overwritten by the next call.
    static char caption[96];
    // Indexed by gView.onion, so the order must follow the values of ONION_SKIN.
    static const char* const kOnion[] = {"", "  [onion skin]", "  [onion skin, next too]"};
    char scale[16] = "";
    if (gView.magnification > 1) snprintf(scale, sizeof scale, "  [%dx]", int(gView.magnification));
    snprintf(caption, sizeof caption, "%s%s%s", kOnion[gView.onion], scale,
             gZFA->nFrames == 0 ? "  V picks a tile, F1 lists the keys" : "");
    return caption;
}

// Plays from the start until Esc or, without `loop`, until the end. The clock drives the position,
// so a slow display skips ticks instead of slowing the animation. Changes to the ticks per frame
// are made to the animation itself and remain after playback.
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
            // The position counts ticks, not frames, so it stays put while the length changes:
            // tick 60 is in frame 6 at 10 ticks per frame and in frame 5 at 12.
            duration = int64_t(gZFA->nFrames) * gZFA->ticksPerFrame;
            isModified = 1;
        }

        uint64_t t = position >> 16;
        if (t >= uint64_t(duration)) {
            if (!loop) return;
            // Without frames there is nothing to wrap to: the empty view is shown.
            if (duration > 0) {
                // Subtracting the length keeps the overshoot: with 96 ticks, tick 100 becomes 4.
                // Another pass follows if the position is still past the end.
                position -= uint64_t(duration) << 16;
                continue;
            }
            position = t = 0;
        }

        clearview(0);
        if (duration > 0) gZFA->Draw(int32_t(t), 0, RS_SCALE, gView.magnification);
        // Seconds and the ticks left over at 120 per second: tick 250 reads as 2:010.
        snprintf(buffer, sizeof buffer, "%2d:%03d  TPF=%2d", int(t / 120), int(t % 120),
                 int(gZFA->ticksPerFrame));
        DrawStatusText(512, 8, buffer);
        scrNextPage();

        UpdateFrameClock();
        // Quarter speed with Shift, half with Ctrl, and Shift wins when both are held. Ten clock
        // ticks with Shift add 163840, which is 2.5 ticks; the fraction is kept for the next pass.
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
    // Worked out in 64 bits and clamped only when drawn, so an extreme origin cannot overflow. The
    // four strokes leave the origin's own pixel and its neighbours free.
    const int64_t X = 2 * int64_t(x), Y = 2 * int64_t(y);
    const int32_t row = Clamp32(Y), column = Clamp32(X);
    gfxHLine(row, Clamp32(X - 12), Clamp32(X - 2));
    gfxHLine(row, Clamp32(X + 2), Clamp32(X + 12));
    gfxVLine(column, Clamp32(Y - 10), Clamp32(Y - 2));
    gfxVLine(column, Clamp32(Y + 2), Clamp32(Y + 10));
}

SCREEN_BOX EditZFA::LayerBox(const TILE_FRAME* f, int32_t scale) const {
    int32_t hx, hy;
    tileHotSpot(*f, &hx, &hy);
    const TILE_GEOMETRY g = tileGeometry(f->id);
    // The zoom is 16.16 fixed point: 65536 leaves a size as it is, and 32768 turns 33 into 16.
    auto m = [f](int64_t v) { return (v * f->zoom) >> 16; };
    const int64_t s = 2 * int64_t(scale);  // screen pixels per animation unit about the origin
    // The box runs one pixel outside the tile. With x = 160, scale 1, full zoom and a centred tile
    // 32 wide at 0, the tile covers columns 288 to 351, left is 320 - 32 - 1 = 287 and right is
    // 287 + 64 + 1 = 352.
    const int64_t left = 2 * int64_t(x) + s * (f->x - m(hx)) - 1;
    const int64_t top = 2 * int64_t(y) + s * (f->y - m(hy)) - 1;
    return {left, top, left + s * m(g.width) + 1, top + s * m(g.height) + 1};
}

void EditZFA::HighlightFrame(const TILE_FRAME* f) {
    // Only a layer with a tile can be outlined, so the caller must leave out empty ones.
    dassert(f->id > 0);
    const SCREEN_BOX b = LayerBox(f, gView.magnification);
    gColor = gStdColor[8];
    gfxHLine(Clamp32(b.top), Clamp32(b.left), Clamp32(b.right));
    gfxHLine(Clamp32(b.bottom), Clamp32(b.left), Clamp32(b.right));
    gfxVLine(Clamp32(b.left), Clamp32(b.top), Clamp32(b.bottom));
    gfxVLine(Clamp32(b.right), Clamp32(b.top), Clamp32(b.bottom));
}
