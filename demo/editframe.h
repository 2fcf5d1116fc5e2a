// The editor's picture of one frame, as its command loop draws it: the
// animation as the view shows it, the trigger and sound lines, the frame line, the origin cross,
// the box round the current layer and its line; then the page is shown.
#pragma once
#include <cstdio>

#include "engine/build.h"
#include "globals.h"
#include "screen.h"
#include "view.h"

inline void DrawDemoEditFrame(int32_t frame, int32_t layer) {
    clearview(0);
    DrawView(frame);
    const FRAME& f = gZFA->frames[frame];
    DrawEditFrame(&f);
    snprintf(buffer, sizeof buffer, "%2d/%2d  Layer=%d  TPF=%2d", int(frame), int(gZFA->nFrames),
             int(layer), int(gZFA->ticksPerFrame));
    DrawStatusText(464, 8, buffer);
    gZFA->DrawOrigin(gStdColor[8]);
    const TILE_FRAME& l = f.layers[layer];
    if (l.id > 0) {
        gZFA->HighlightFrame(&l);
        snprintf(buffer, sizeof buffer, "Tile=%4d %+4d,%+4d Sh=%+4d Pal=%2d Zoom=%8X Ang=%4d",
                 int(l.id), int(l.x), int(l.y), int(l.shade), int(l.palookup), unsigned(l.zoom),
                 int(uint16_t(l.angle)));
        DrawStatusText(0, 8, buffer);
    }
    scrNextPage();
}
