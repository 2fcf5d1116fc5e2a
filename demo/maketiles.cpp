// Draws the tiles of the demo animations as indexed PNGs in the game palette,
// colour 255 transparent: maketiles FOLDER writes tile01.png .. tile16.png.
// maketiles --gif FILE writes a flame as an animated GIF of the kind other
// editors save: colours of the game palette in an order of its own.
//
// 1 a torch holder, 2-5 flame frames, 6-13 a door opening, 14 a shadow,
// 15 and 16 sparks, 17 a 320 x 200 hall backdrop (the tile numbers makezfa uses).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "artpng.h"
#include "gamepal.h"
#include "gif.h"

namespace {

constexpr uint8_t kClear = 255;
constexpr double kPi = 3.14159265358979323846;

// Pixels column by column, as a tile stores them.
struct CANVAS {
    CANVAS(int width, int height, const char* what)
        : w(width), h(height), name(what), px(size_t(width * height), kClear) {}
    uint8_t& At(int x, int y) { return px[size_t(x * h + y)]; }
    void Fill(int x0, int y0, int x1, int y1, uint8_t color) {  // half-open
        for (int x = x0; x < x1; x++)
            for (int y = y0; y < y1; y++) At(x, y) = color;
    }
    int w, h;
    const char* name;
    std::vector<uint8_t> px;
};

// An iron cup on a wooden stick with a wall bracket, lit from the left.
CANVAS Holder() {
    CANVAS c(12, 28, "torch holder");
    for (int y = 0; y < 7; y++) {
        const int half = 6 - y / 2;
        for (int x = 6 - half; x < 6 + half; x++)
            c.At(x, y) = RampIndex(kSteel, (y < 2 ? 12 : 10) - (x - (6 - half)) * 6 / (2 * half));
    }
    for (int y = 7; y < 28; y++) {
        const int x0 = y < 25 ? 4 : 5, x1 = y < 25 ? 8 : 7;
        for (int x = x0; x < x1; x++) c.At(x, y) = RampIndex(kBrown, 11 - (x - 4) * 2);
    }
    for (int x = 1; x < 11; x++)
        for (int y = 13; y < 16; y++) c.At(x, y) = RampIndex(kSteel, y == 13 ? 11 : 7);
    return c;
}

// A teardrop flame whose tip sways with the frame; hottest low in the middle.
CANVAS Flame(int frame) {
    CANVAS c(16, 24, "flame");
    for (int y = 0; y < 24; y++) {
        const double u = (y + 0.5) / 24;  // 0 at the tip, 1 at the base
        const double r = 7.2 * std::sqrt(u) * (1 - std::pow(u, 6));
        const double cx = 8 + 2.2 * (1 - u) * std::sin(u * 2 * kPi + frame * kPi / 2);
        for (int x = 0; x < 16; x++) {
            const double d = std::fabs(x + 0.5 - cx) / r;
            if (d >= 1) continue;
            const double heat = (1 - d) * (0.35 + 0.65 * u);
            c.At(x, y) = heat > 0.6    ? RampIndex(kYellow, 15)
                         : heat > 0.42 ? RampIndex(kYellow, 12)
                         : heat > 0.25 ? RampIndex(kOrange, 12)
                                       : RampIndex(kRed, 11);
        }
    }
    return c;
}

// A stone door frame round a dark doorway, the plank door hinged at the left
// and turned a little further open in each frame.
CANVAS Door(int frame) {
    CANVAS c(32, 48, "door");
    for (int x = 0; x < 32; x++)
        for (int y = 0; y < 48; y++) {
            const bool mortar = y % 6 == 5 || (x + (y / 6 % 2) * 4) % 8 == 7;
            c.At(x, y) = RampIndex(kStone, mortar ? 5 : 9 - (x + y) % 3);
        }
    c.Fill(3, 3, 29, 48, RampIndex(kGrey, 1));
    const int leaf = std::max(2, int(std::lround(26 * std::cos(frame * kPi / 16))));
    const int light = 11 - frame;
    for (int x = 3; x < 3 + leaf; x++)
        for (int y = 3; y < 48; y++) {
            const bool seam = leaf > 6 && (x - 3) % (leaf / 4 + 1) == leaf / 4;
            c.At(x, y) = RampIndex(kBrown, seam ? light - 4 : light - (x - 3) * 3 / leaf);
        }
    for (int y : {10, 11, 38, 39})
        for (int x = 3; x < 3 + leaf; x++) c.At(x, y) = RampIndex(kSteel, light - 2);
    return c;
}

// A flat black ellipse, drawn translucent under the door.
CANVAS Shadow() {
    CANVAS c(40, 8, "shadow");
    for (int x = 0; x < 40; x++)
        for (int y = 0; y < 8; y++) {
            const double dx = (x + 0.5 - 20) / 20, dy = (y + 0.5 - 4) / 4;
            if (dx * dx + dy * dy < 1) c.At(x, y) = RampIndex(kGrey, 0);
        }
    return c;
}

// A star of `arms` pixels each way, white in the middle, yellow to orange outward.
CANVAS Spark(int arms, const char* what) {
    const int size = 2 * arms + 1;
    CANVAS c(size, size, what);
    for (int i = 1; i <= arms; i++) {
        const uint8_t color = i <= arms / 2 ? RampIndex(kYellow, 14) : RampIndex(kOrange, 13);
        c.At(arms + i, arms) = c.At(arms - i, arms) = color;
        c.At(arms, arms + i) = c.At(arms, arms - i) = color;
        if (i <= arms / 2)
            c.At(arms + i, arms + i) = c.At(arms - i, arms - i) = c.At(arms + i, arms - i) =
                c.At(arms - i, arms + i) = RampIndex(kYellow, 10);
    }
    c.At(arms, arms) = RampIndex(kGrey, 15);
    return c;
}

// A hall at night filling the whole animation space: a blue sky with stars
// through a row of arches, a stone wall and a floor of flags.
CANVAS Hall() {
    CANVAS c(320, 200, "hall backdrop");
    for (int x = 0; x < 320; x++)
        for (int y = 0; y < 200; y++) {
            const int cx = x % 64 - 32, top = 40;
            const bool arch = y >= 30 && y < 120 && std::abs(cx) < 20 &&
                              (y >= top + 10 || cx * cx + (y - top - 10) * (y - top - 10) < 400);
            uint8_t color;
            if (y >= 150) {
                const bool joint = (y - 150) % 10 == 0 || (x + (y - 150) / 10 * 12) % 24 == 0;
                color = RampIndex(kStone, joint ? 3 : 6 + (x / 24 + y / 10) % 3);
            } else if (arch) {
                const bool star = (x * 37 + y * 91) % 211 == 0;
                color = star ? RampIndex(kGrey, 15) : RampIndex(kBlue, 1 + (120 - y) / 30);
            } else {
                const bool mortar = y % 12 == 11 || (x + (y / 12 % 2) * 10) % 20 == 19;
                color = RampIndex(kStone, mortar ? 4 : 8 + (x * 3 + y) % 4 / 2 - y / 100);
            }
            c.At(x, y) = color;
        }
    return c;
}

}  // namespace

// Five frames of the flame, the second shown twice and the last held twice as
// long, in a colour table that lists the game palette backwards.
int WriteFlameGif(const char* path) {
    uint8_t game[768];
    MakeGamePalette(game);
    std::vector<uint8_t> reversed(768);
    for (int k = 0; k < 255; k++)
        for (int c = 0; c < 3; c++) reversed[size_t(k * 3 + c)] = game[(254 - k) * 3 + c];
    std::vector<PICTURE> frames;
    for (int i : {0, 1, 1, 2, 3}) {
        const CANVAS f = Flame(i);
        PICTURE p{f.w, f.h, std::vector<uint8_t>(f.px.size())};
        for (int y = 0; y < f.h; y++)
            for (int x = 0; x < f.w; x++) {
                const uint8_t c = f.px[size_t(x * f.h + y)];
                p.pixels[size_t(y * f.w + x)] = c == kClear ? kClear : uint8_t(254 - c);
            }
        frames.push_back(std::move(p));
    }
    if (!gifWrite(path, frames, {8, 8, 8, 8, 16}, reversed, kClear)) {
        fprintf(stderr, "maketiles: cannot write %s\n", path);
        return 1;
    }
    printf("%s: 5 frames of %i x %i, delays 8, 8, 8, 8 and 16 hundredths\n", path,
           int(frames[0].width), int(frames[0].height));
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--gif") return WriteFlameGif(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: maketiles FOLDER | --gif FILE\n");
        return 1;
    }
    std::vector<CANVAS> tiles{Holder()};
    for (int i = 0; i < 4; i++) tiles.push_back(Flame(i));
    for (int i = 0; i < 8; i++) tiles.push_back(Door(i));
    tiles.push_back(Shadow());
    tiles.push_back(Spark(4, "spark"));
    tiles.push_back(Spark(2, "small spark"));
    tiles.push_back(Hall());

    uint8_t pal[768];
    MakeGamePalette(pal);
    for (size_t i = 0; i < tiles.size(); i++) {
        const CANVAS& t = tiles[i];
        char name[32];
        snprintf(name, sizeof name, "tile%02i.png", int(i + 1));
        const std::string path = std::string(argv[1]) + "/" + name;
        if (!artWriteTilePng(path.c_str(), t.w, t.h, t.px.data(), pal)) {
            fprintf(stderr, "maketiles: cannot write %s\n", path.c_str());
            return 1;
        }
        printf("%-12s %3i x %-3i  %s\n", name, t.w, t.h, t.name);
    }
    return 0;
}
