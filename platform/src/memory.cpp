/*
 * Backs the low PC addresses with one static array and turns linear addresses into host pointers.
 * The first pcLinear call sets up text mode and the font, so whoever reaches memory through it
 * finds both in place. pcResetTextMode takes the same path and then rewrites only the text state.
 */
#include "pc/memory.h"

#include "font8x8.h"
#include "internal.h"

static uint8_t gMemory[kPcMemorySize];

static void ResetText(uint8_t* m) {
    m[kBdaVideoMode] = 3;
    m[kBdaScreenColumns] = 80;
    m[kBdaScreenColumns + 1] = 0;
    m[kBdaScreenRows] = 24;
    std::memset(m + kBdaCursorPos, 0, 16);  // eight pages
    m[kBdaCursorShape] = 7;                 // end line
    m[kBdaCursorShape + 1] = 6;             // start line
    m[kBdaActivePage] = 0;
    // The whole 32 KiB of colour text memory: blanks, light grey on black.
    for (uint32_t a = kColorText; a < kColorText + kColorTextSize; a += 2) {
        m[a] = 0x20;
        m[a + 1] = 0x07;
    }
}

static bool Boot() {
    // Uses gMemory directly, since pcLinear would re-enter the static initialisation that is
    // running this function.
    ResetText(gMemory);
    std::memcpy(gMemory + kBiosFont8x8, kFont8x8, sizeof kFont8x8);
    return true;
}

uint8_t* pcLinear(uintptr_t linear) {
    static const bool booted = Boot();
    (void)booted;
    // A larger value is taken as a host pointer already and comes back unchanged.
    if (linear < kPcMemorySize) return gMemory + linear;
    return reinterpret_cast<uint8_t*>(linear);
}

void pcResetTextMode() {
    ResetText(pcLinear(0));
}
