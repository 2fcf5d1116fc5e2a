// Writes the gamma table resource: makegamma FILE
//
// Sixteen rows of 256 bytes, no header; row n maps a palette component to
// 255 * (c / 255) ^ (1 / (1 + n / 10)): level 0 leaves colours as they are,
// higher levels lift the dark shades.
#include <cmath>
#include <cstdio>

#include "toolkit/misc.h"

constexpr int kLevels = 16;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: makegamma FILE\n");
        return 1;
    }
    uint8_t table[kLevels][256];
    for (int n = 0; n < kLevels; n++)
        for (int c = 0; c < 256; c++)
            table[n][c] = uint8_t(std::lround(255 * std::pow(c / 255.0, 1 / (1 + n / 10.0))));
    if (!FileSaveReplacing(argv[1], table, sizeof table)) {
        fprintf(stderr, "makegamma: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("%i levels of 256 bytes; 64 stays 64 at level 0, becomes %i at level 1, %i at %i\n",
           kLevels, table[1][64], table[kLevels - 1][64], kLevels - 1);
    return 0;
}
