/* A shade table (PLU) made the plainest way, for lutgen's benchmark: every
   row darkens the palette, and every colour is compared with every entry of
   the game palette.

   lutplain GAMEPAL WEIGHTR WEIGHTG WEIGHTB LOOKUPS MAXDARK PALETTE OUT */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned char game[768], pal[768];

static int load(const char* name, unsigned char* to) {
    FILE* f = fopen(name, "rb");
    int ok = f && fread(to, 1, 768, f) == 768;
    if (f) fclose(f);
    return ok;
}

/* The component darkened by f (16.16), rounded half up. */
static int darken(int c, int f) {
    return (int)(((long long)c * (65536 - f) + 32768) >> 16);
}

int main(int argc, char** argv) {
    if (argc != 9) {
        fprintf(stderr, "usage: lutplain GAMEPAL WR WG WB LOOKUPS MAXDARK PALETTE OUT\n");
        return 1;
    }
    int wr = atoi(argv[2]), wg = atoi(argv[3]), wb = atoi(argv[4]);
    int lookups = atoi(argv[5]), maxDark = atoi(argv[6]);
    if (!load(argv[1], game) || !load(argv[7], pal) || lookups <= 0) {
        fprintf(stderr, "lutplain: bad input\n");
        return 1;
    }
    unsigned char* plu = malloc((size_t)lookups * 256);
    if (!plu) return 1;
    for (int s = 0; s < lookups; s++) {
        int f = (int)((long long)s * maxDark / lookups);
        for (int i = 0; i < 256; i++) {
            int r = darken(pal[i * 3], f), g = darken(pal[i * 3 + 1], f),
                b = darken(pal[i * 3 + 2], f);
            int best = INT_MAX, index = 0;
            for (int j = 0; j < 256; j++) {
                int dr = game[j * 3] - r, dg = game[j * 3 + 1] - g, db = game[j * 3 + 2] - b;
                int d = wr * dr * dr + wg * dg * dg + wb * db * db;
                if (d < best) {
                    best = d;
                    index = j;
                }
            }
            plu[s * 256 + i] = (unsigned char)index;
        }
    }
    FILE* out = fopen(argv[8], "wb");
    int ok = out && fwrite(plu, 1, (size_t)lookups * 256, out) == (size_t)lookups * 256;
    if (out && fclose(out) != 0) ok = 0;
    free(plu);
    return ok ? 0 : 1;
}
