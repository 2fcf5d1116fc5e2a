// Column copies through a shade table, one or four columns at a time.
#include "engine/build.h"
#include "internal.h"
#include "kernels.h"
#include "target.h"

// Both routines walk a 32-bit fixed-point position down a column, shift it right to get the source
// index and write one shaded byte per screen row. setupvlineasm sets the shift they share, so it
// must come before the columns it is meant for.
static int32_t vlineShift = 16;

void setupvlineasm(int32_t shift) {
    // Shifting a uint32_t by 32 or more is undefined, hence the mask.
    vlineShift = shift & 31;
}

// Returns the position after the last row, for carrying on.
uint32_t vlineasm1(int32_t vinc, const uint8_t* shade, int32_t count, uint32_t vplc,
                   const uint8_t* buf, uint8_t* p) {
    const int32_t pitch = ylookup[1];
    for (int32_t i = 0; i < count; i++, p += pitch, vplc += uint32_t(vinc))
        *p = shade[buf[vplc >> vlineShift]];
    return vplc;
}

void vlineasm4(int32_t count, uint8_t* p) {
    const int32_t pitch = ylookup[1];
    if (engTarget != kPortable && count > 0 && kernelColumns(count, p, pitch, vlineShift)) return;
    uint32_t pos[4], step[4];
    for (int c = 0; c < 4; c++) {
        pos[c] = uint32_t(vplce[c]);
        step[c] = uint32_t(vince[c]);
    }
    for (int32_t i = 0; i < count; i++, p += pitch) {
        for (int c = 0; c < 4; c++) {
            p[c] = palookupoffse[c][bufplce[c][pos[c] >> vlineShift]];
            pos[c] += step[c];
        }
    }
    // Hands the advanced positions back, as vlineasm1 does by its return value.
    for (int c = 0; c < 4; c++) vplce[c] = int32_t(pos[c]);
}
