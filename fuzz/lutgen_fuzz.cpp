// lutgen's inputs: the game palette, a palette for a colour or shade table
// (CLU, PLU), and a table for a palette (PAL).
//
// Input: the game palette, the source palette and the table, one after the
// other; what the input does not reach stays zero.
#include <algorithm>
#include <cstring>

#include "harness.h"
#include "tables.h"

// LUTGEN.INI's defaults.
static constexpr int32_t kLookups = 32, kMaxDark = 0xE000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t input[2 * kPalSize + kCLUSize];
    static RGB pal[256], out[256];
    static uint8_t clu[kCLUSize], plu[kLookups * 256];
    std::memset(input, 0, sizeof input);
    std::memcpy(input, data, std::min(size, sizeof input));
    std::memcpy(gGamePal, input, kPalSize);
    std::memcpy(pal, input + kPalSize, kPalSize);

    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        for (int32_t d = 0; d < 256; d++) lutSetDistance(d, 1, 1, 1);
        lutPrepare();
        lutBuildCLU(pal, clu);
        lutBuildPLU(pal, kLookups, kMaxDark, plu);
        lutBuildPAL(input + 2 * kPalSize, out);
    }
    fuzzDisarm();
    return 0;
}
