/*
 * Starts the engine and points page 0 of the Gondra driver at the engine's frame, so both draw
 * into the same memory.
 */
#include "options.h"

#include <cstdlib>

#include "engine/build.h"
#include "engine/hooks.h"
#include "gondra/gondra.h"
#include "toolkit/error.h"
#include "toolkit/gfx.h"

static const char THIS_FILE[] = "src\\options";

void InitEngine(int32_t mode, int32_t xres, int32_t yres) {
    // Registered first, so any later normal exit runs it.
    atexit(uninitengine);
    initengine(mode, xres, yres);
    if (!gFindMode(320, 200, 256, CHAIN256)) ThrowError("Gondra driver not found");
    gPageTable[0].begin = frameplace;
    gPageTable[0].bytesPerRow = uint32_t(xdim);
    gPageTable[0].size = uint32_t(xdim * ydim);
    gfxSetClip(0, 0, xres, yres);
}
