// The demo's game palette: a grey ramp from black to white, then fifteen
// ramps of sixteen shades from dark to full colour with the top shades lifted
// toward white. Entry 255, the engine's transparent colour, is pure magenta.
#pragma once
#include <cstdint>

struct PalColor {
    int r, g, b;
};

inline constexpr PalColor kRampColors[15] = {
    {255, 40, 30},    // red
    {255, 140, 40},   // orange
    {255, 230, 80},   // yellow
    {80, 220, 60},    // green
    {120, 160, 60},   // olive
    {60, 220, 220},   // cyan
    {60, 110, 255},   // blue
    {110, 130, 190},  // steel
    {170, 70, 230},   // purple
    {255, 120, 200},  // pink
    {170, 110, 60},   // brown
    {255, 200, 160},  // skin
    {190, 60, 60},    // blood
    {150, 170, 190},  // stone
    {255, 190, 120},  // fire
};

// Ramp numbers: entry ramp * 16 + k is shade k of the ramp (ramp 0 the greys).
enum : int {
    kGrey,
    kRed,
    kOrange,
    kYellow,
    kGreen,
    kOlive,
    kCyan,
    kBlue,
    kSteel,
    kPurple,
    kPink,
    kBrown,
    kSkin,
    kBlood,
    kStone,
    kFire,
};

// The palette index of shade k of a ramp, k clamped to 0..15 (0..14 for the
// last ramp, whose top entry is the transparent colour).
inline uint8_t RampIndex(int ramp, int k) {
    const int top = ramp == kFire ? 14 : 15;
    return uint8_t(ramp * 16 + (k < 0 ? 0 : k > top ? top : k));
}

// Shade k (0..15) of a ramp.
inline PalColor RampShade(const PalColor& full, int k) {
    int lift = k < 13 ? 0 : (k - 12) * 20;  // percent toward white
    auto shade = [&](int c) {
        int v = c * (k + 1) / 16;
        return v + (255 - v) * lift / 100;
    };
    return {shade(full.r), shade(full.g), shade(full.b)};
}

inline void MakeGamePalette(uint8_t pal[768]) {
    for (int k = 0; k < 16; k++) pal[k * 3] = pal[k * 3 + 1] = pal[k * 3 + 2] = uint8_t(k * 17);
    for (int ramp = 1; ramp < 16; ramp++)
        for (int k = 0; k < 16; k++) {
            PalColor c = RampShade(kRampColors[ramp - 1], k);
            uint8_t* e = pal + (ramp * 16 + k) * 3;
            e[0] = uint8_t(c.r);
            e[1] = uint8_t(c.g);
            e[2] = uint8_t(c.b);
        }
    pal[255 * 3] = 255;
    pal[255 * 3 + 1] = 0;
    pal[255 * 3 + 2] = 255;
}
