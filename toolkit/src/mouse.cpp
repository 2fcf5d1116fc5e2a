// Mouse position from the driver's mickeys.
#include "toolkit/mouse.h"

#include <cmath>

#include "pc/int386.h"
#include "pc/mouse33.h"

int32_t Mouse::rangeX = 320;
int32_t Mouse::rangeY = 200;
int32_t Mouse::X = 320 / 2;
int32_t Mouse::Y = 200 / 2;
int32_t Mouse::dX = 0;
int32_t Mouse::dY = 0;
int32_t Mouse::dX2 = 0;
int32_t Mouse::dY2 = 0;
int32_t Mouse::dfX = 0;
int32_t Mouse::dfY = 0;
uint8_t Mouse::buttons = 0;
int32_t Mouse::speedX = 80;
int32_t Mouse::speedY = 160;
double Mouse::acceleration = 1.12;

int32_t ClipRange(int32_t value, int32_t min, int32_t max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

// One axis of SetRange: the position with its fraction, scaled to the new range.
static void Rescale(int32_t& pos, int32_t& frac, int32_t oldRange, int32_t newRange) {
    const int64_t fixed = (int64_t(pos) << 16) + (frac & 0xFFFF);
    const int64_t scaled = fixed * newRange / oldRange;
    pos = int32_t(scaled >> 16);
    frac = int32_t(scaled & 0xFFFF);
}

void Mouse::SetRange(int32_t newRangeX, int32_t newRangeY) {
    Rescale(X, dfX, rangeX, newRangeX);
    Rescale(Y, dfY, rangeY, newRangeY);
    rangeX = newRangeX;
    rangeY = newRangeY;
}

static int32_t Accelerate(int32_t m, int32_t ticks, double acceleration) {
    if (ticks <= 0) return m;
    const double sign = m > 0 ? 1.0 : m < 0 ? -1.0 : 0.0;
    return int32_t(std::trunc(ticks * sign * std::pow(std::fabs(double(m)) / ticks, acceleration)));
}

// One axis of Read: whole pixels out of the 16.16 sum, the fraction carried.
// The sum is formed in 64 bits, so that a large motion cannot overflow it.
static int32_t Advance(int32_t& frac, int32_t motion, int32_t speed, int32_t range) {
    const int64_t sum = int64_t(frac) + int64_t(motion) * speed * range;
    frac = int32_t(sum & 0xFFFF);
    return int32_t(sum >> 16);
}

// One axis following the host pointer: the place in the range that `share`
// (of 65536) gives, its fraction kept; the motion is the whole pixels moved.
static int32_t Follow(int32_t pos, int32_t& frac, int32_t share, int32_t range) {
    const int64_t fixed = int64_t(share) * range;
    frac = int32_t(fixed & 0xFFFF);
    return int32_t(fixed >> 16) - pos;
}

void Mouse::Read(int32_t ticks) {
    REGS regs{};
    regs.w.ax = 0x03;
    int386(0x33, &regs, &regs);
    buttons = regs.h.bl;

    regs = REGS{};
    regs.w.ax = 0x0B;
    int386(0x33, &regs, &regs);
    int32_t hostX, hostY;
    if (mouseDriverHostPointer(&hostX, &hostY)) {
        dX2 = Follow(X, dfX, hostX, rangeX);
        dY2 = Follow(Y, dfY, hostY, rangeY);
    } else {
        const int32_t mx = Accelerate(int16_t(regs.w.cx), ticks, acceleration);
        const int32_t my = Accelerate(int16_t(regs.w.dx), ticks, acceleration);
        dX2 = Advance(dfX, mx, speedX, rangeX);
        dY2 = Advance(dfY, my, speedY, rangeY);
    }

    const int32_t oldX = X, oldY = Y;
    X = ClipRange(X + dX2, 0, rangeX - 1);
    Y = ClipRange(Y + dY2, 0, rangeY - 1);
    dX = X - oldX;
    dY = Y - oldY;
}
