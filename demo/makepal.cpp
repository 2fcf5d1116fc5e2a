// Writes the demo's palettes: makepal FOLDER
//
// TORVE.PAL is the game palette, WATER.PAL and BEAST.PAL the editor's other
// two palettes. NAME.PAL for each of the editor's fourteen shade tables is the
// game palette recoloured; "lutgen NAME -s NAME.PAL" turns it into NAME.PLU.
#include <cstdio>
#include <string>

#include "gamepal.h"
#include "toolkit/misc.h"

namespace {

// Each colour is mixed by `amount` percent toward the target: a fixed colour,
// or with `luma` the colour's brightness times the target.
struct RECOLOR {
    const char* name;
    bool luma;
    PalColor target;
    int amount;
};

const RECOLOR kRecolors[] = {
    {"NORMAL", false, {0, 0, 0}, 0},        {"WATER", false, {20, 90, 130}, 35},
    {"BEAST", true, {255, 90, 64}, 100},    {"FLAME", false, {255, 120, 20}, 45},
    {"COLD", false, {80, 140, 255}, 45},    {"GRAY", true, {255, 255, 255}, 100},
    {"GRAYISH", true, {255, 255, 255}, 60}, {"TOMMY", false, {120, 150, 60}, 40},
    {"SPIDER1", false, {60, 200, 60}, 50},  {"SPIDER2", false, {170, 60, 220}, 50},
    {"SPIDER3", false, {230, 210, 60}, 50}, {"P0", false, {255, 50, 50}, 35},
    {"P1", false, {60, 90, 255}, 35},       {"P2", false, {60, 220, 60}, 35},
    {"P3", false, {255, 220, 50}, 35},
};

bool Save(const std::string& folder, const char* name, const uint8_t* pal) {
    std::string path = folder + "/" + name + ".PAL";
    if (FileSaveReplacing(path.c_str(), pal, 768)) return true;
    fprintf(stderr, "makepal: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "Syntax:  makepal folder\n");
        return 1;
    }
    uint8_t game[768];
    MakeGamePalette(game);
    if (!Save(argv[1], "TORVE", game)) return 1;

    for (const RECOLOR& rc : kRecolors) {
        uint8_t pal[768];
        for (int i = 0; i < 256; i++) {
            const uint8_t* c = game + i * 3;
            int luma = (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100;
            const int target[3] = {rc.target.r, rc.target.g, rc.target.b};
            for (int n = 0; n < 3; n++) {
                int t = rc.luma ? luma * target[n] / 255 : target[n];
                pal[i * 3 + n] = uint8_t(c[n] + (t - c[n]) * rc.amount / 100);
            }
        }
        for (int n = 0; n < 3; n++) pal[255 * 3 + n] = game[255 * 3 + n];  // transparent stays
        if (!Save(argv[1], rc.name, pal)) return 1;
    }
    return 0;
}
