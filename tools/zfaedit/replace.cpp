/*
 * Routes the engine's requests for memory, tiles and palettes to the editor's resource heap, tile
 * store and screen code. Animation offsets are worked out from gFrameClock, so pictures advance
 * only when that clock does. The timer hook does nothing.
 */
#include "replace.h"

#include <algorithm>
#include <cinttypes>

#include "engine/art.h"
#include "globals.h"
#include "screen.h"
#include "tile.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"
#include "toolkit/resource.h"

static const char THIS_FILE[] = "src\\replace";

void* kmalloc(int32_t size) {
    void* p = Resource::Alloc(size);
    dprintf("kmalloc(%i) = %08" PRIXPTR "\n", int(size), reinterpret_cast<uintptr_t>(p));
    return p;
}

uint8_t* loadtile(int32_t tile) {
    return tileLoadTile(int16_t(tile));
}

int32_t animateoffs(int32_t tile, int32_t) {
    const int16_t nTile = int16_t(tile);
    dassert(nTile >= 0 && nTile < kMaxTiles);
    const int32_t a = picanm[nTile];
    const uint32_t frames = uint32_t(picanmFrames(a));
    if (frames == 0) return 0;
    // One animation step lasts 2 to the power of the speed, in clock ticks.
    const uint32_t t = uint32_t(gFrameClock) >> picanmSpeed(a);
    switch (picanmType(a)) {
        case PA_OSCILLATE: {
            // With 3 frames the offsets run 0, 1, 2, 3, 2, 1 and repeat, showing each end once.
            const uint32_t f = t % (2 * frames);
            return int32_t(f < frames ? f : 2 * frames - f);
        }
        case PA_FORWARD:
            return int32_t(t % (frames + 1));
        case PA_BACKWARD:
            return -int32_t(t % (frames + 1));
    }
    return 0;
}

int32_t getpalookup(int32_t vis, int32_t shade) {
    // A vis of 1024 adds 4 to the shade. The clamp keeps the result within the 64 rows.
    return std::clamp(shade + (vis >> 8), 0, 63);
}

void uninitengine() {
    tileTerm();
}

void faketimerhandler() {}

void loadpalette() {
    scrLoadPalette();
}
