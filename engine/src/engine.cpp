// Start-up, pages, view clearing, mouse detection and the translucency table.
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/build.h"
#include "engine/hooks.h"
#include "internal.h"
#include "pc/display.h"
#include "pc/int386.h"
#include "target.h"

// kmalloc memory of any alignment, aligned for the engine's tables.
static void* AlignedAlloc(int32_t size) {
    // The 63 spare bytes let the address round up to a multiple of 64 and still leave size bytes
    // behind it: 0x1001 becomes 0x1040.
    auto p = reinterpret_cast<uintptr_t>(kmalloc(size + 63));
    return reinterpret_cast<void*>((p + 63) & ~uintptr_t(63));
}

int32_t initengine(int32_t option, int32_t daxdim, int32_t daydim) {
    if (daxdim < 1 || daxdim > kMaxXDim || daydim < 1 || daydim > kMaxYDim) return -1;
    vidoption = option;
    xdim = daxdim;
    ydim = daydim;
    windowx1 = 0;
    windowy1 = 0;
    windowx2 = xdim - 1;
    windowy2 = ydim - 1;
    // Runs past ydim, so ylookup[1], the row pitch nextpage hands to the display, is set even for
    // a one-row screen.
    for (int32_t y = 0; y <= kMaxYDim; y++) ylookup[y] = y * xdim;

    for (uint8_t*& p : engPages) {
        p = static_cast<uint8_t*>(AlignedAlloc(xdim * ydim));
        std::memset(p, 0, size_t(xdim) * ydim);
    }
    numpages = kNumPages;
    page = 0;
    frameplace = reinterpret_cast<intptr_t>(engPages[0]);

    engSinTable = static_cast<int32_t*>(AlignedAlloc(2048 * sizeof(int32_t)));
    // 2048 steps make a full turn: entry 512 is a quarter turn and holds 2^30.
    for (int i = 0; i < 2048; i++)
        engSinTable[i] = int32_t(std::lround(std::sin(i * std::numbers::pi / 1024) * (1 << 30)));

    // The list starts with the portable renderer and ends with the best target the CPU offers.
    engUseTarget(engTargets().back());
    engScratchSize = (xdim + 64) * (ydim + 64);
    engScratch = static_cast<uint8_t*>(AlignedAlloc(2 * engScratchSize));

    loadpalette();
    return 0;
}

int32_t setgamemode() {
    displayOpen(xdim, ydim);
    return 0;
}

void nextpage() {
    // With no pages the modulo below would divide by zero.
    if (numpages == 0) return;
    faketimerhandler();
    if (displayIsOpen()) displayPresent(engPages[page], ylookup[1]);
    page = (page + 1) % numpages;
    frameplace = reinterpret_cast<intptr_t>(engPages[page]);
}

void clearview(int32_t col) {
    int32_t x1 = windowx1 < 0 ? 0 : windowx1, x2 = windowx2 < xdim ? windowx2 : xdim - 1;
    int32_t y1 = windowy1 < 0 ? 0 : windowy1, y2 = windowy2 < ydim ? windowy2 : ydim - 1;
    // An empty width must stop here, as a negative length would become a huge size in memset; an
    // empty height just skips the loop.
    if (x1 > x2 || frameplace == 0) return;
    auto* base = reinterpret_cast<uint8_t*>(frameplace);
    for (int32_t y = y1; y <= y2; y++)
        std::memset(base + ylookup[y] + x1, uint8_t(col), x2 - x1 + 1);
}

int32_t initmouse() {
    REGS regs{};
    regs.w.ax = 0x0000;  // reset and detect
    int386(0x33, &regs, &regs);
    return regs.w.ax != 0;
}

void fixtransluscence() {
    // Only the pointer is copied, so pointing transluc at another table needs another call.
    engTransTable = transluc;
}
