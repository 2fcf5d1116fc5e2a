// Mouse: the driver's motion counters turned into a pointer inside the
// screen, with a speed and a power-law acceleration.
#pragma once
#include <cstdint>

class Mouse {
public:
    static int32_t X, Y;      // position, 0..rangeX - 1 and 0..rangeY - 1
    static int32_t dX, dY;    // motion at the last Read, after clipping
    static int32_t dX2, dY2;  // motion at the last Read in pixels, before clipping
    static int32_t dfX, dfY;  // carried 16.16 fractions of a pixel
    static uint8_t buttons;   // bit 0 left, 1 right, 2 middle
    static int32_t speedX, speedY;
    static double acceleration;
    static int32_t rangeX, rangeY;

    // A new area; the pointer keeps its relative place.
    static void SetRange(int32_t newRangeX, int32_t newRangeY);
    // `ticks`: frame-clock ticks since the previous read. While the driver
    // follows the host pointer, the position is the host's, scaled to the
    // range, and dX2, dY2 the whole pixels it moved, unaccelerated.
    static void Read(int32_t ticks);
};

int32_t ClipRange(int32_t value, int32_t min, int32_t max);
