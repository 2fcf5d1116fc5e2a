// Text in the 8 x 8 BIOS character set or the engine's small 4 x 6 font.
#include <cstring>
#include <string>

#include "engine/build.h"
#include "pc/memory.h"

namespace {

// Glyphs of characters 32..126, three columns by five rows, '#' set; lower
// case letters use the capitals. A glyph fills rows 1..5 and columns 0..2 of
// its cell, so the top row and the right column of the cell stay free.
// clang-format off
constexpr const char* kSmallGlyphs[95] = {
    "..............." /*   */, ".#..#..#.....#." /* ! */, "#.##.#........." /* " */,
    "#.#####.#####.#" /* # */, ".####..#..####." /* $ */, "#....#.#.#....#" /* % */,
    ".#.#.#.#.#.#.##" /* & */, ".#..#.........." /* ' */, "..#.#..#..#...#" /* ( */,
    "#...#..#..#.#.." /* ) */, "...#.#.#.#.#..." /* * */, "....#.###.#...." /* + */,
    "..........#.#.." /* , */, "......###......" /* - */, ".............#." /* . */,
    "..#..#.#.#..#.." /* / */, "####.##.##.####" /* 0 */, ".#.##..#..#.###" /* 1 */,
    "###..#####..###" /* 2 */, "###..#.##..####" /* 3 */, "#.##.####..#..#" /* 4 */,
    "####..###..####" /* 5 */, "####..####.####" /* 6 */, "###..#..#.#..#." /* 7 */,
    "####.#####.####" /* 8 */, "####.####..####" /* 9 */, "....#.....#...." /* : */,
    "....#.....#.#.." /* ; */, "..#.#.#...#...#" /* < */, "...###...###..." /* = */,
    "#...#...#.#.#.." /* > */, "###..#.#.....#." /* ? */, "####.##.##...##" /* @ */,
    ".#.#.#####.##.#" /* A */, "##.#.###.#.###." /* B */, ".###..#..#...##" /* C */,
    "##.#.##.##.###." /* D */, "####..##.#..###" /* E */, "####..##.#..#.." /* F */,
    ".###..#.##.#.##" /* G */, "#.##.#####.##.#" /* H */, "###.#..#..#.###" /* I */,
    "..#..#..##.#.#." /* J */, "#.##.###.#.##.#" /* K */, "#..#..#..#..###" /* L */,
    "#.########.##.#" /* M */, "##.#.##.##.##.#" /* N */, ".#.#.##.##.#.#." /* O */,
    "##.#.###.#..#.." /* P */, ".#.#.##.###..##" /* Q */, "##.#.###.#.##.#" /* R */,
    ".###...#...###." /* S */, "###.#..#..#..#." /* T */, "#.##.##.##.####" /* U */,
    "#.##.##.##.#.#." /* V */, "#.##.########.#" /* W */, "#.##.#.#.#.##.#" /* X */,
    "#.##.#.#..#..#." /* Y */, "###..#.#.#..###" /* Z */, "##.#..#..#..##." /* [ */,
    "#..#...#...#..#" /* \ */, ".##..#..#..#.##" /* ] */, ".#.#.#........." /* ^ */,
    "............###" /* _ */, "#...#.........." /* ` */, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,                                                            // a..z
    ".##.#.##..#..##" /* { */, ".#..#..#..#..#." /* | */, "##..#..##.#.##." /* } */,
    "....####......." /* ~ */,
};
// clang-format on

constexpr bool GlyphsComplete() {
    for (const char* g : kSmallGlyphs)
        if (g && std::char_traits<char>::length(g) != 15) return false;
    return true;
}
static_assert(GlyphsComplete());

// Row bits of each small glyph, bit 2 the left column.
struct SmallFont {
    uint8_t rows[95][5];
    constexpr SmallFont() : rows() {
        for (int c = 0; c < 95; c++) {
            const char* g = kSmallGlyphs[c] ? kSmallGlyphs[c] : kSmallGlyphs[c - ('a' - 'A')];
            for (int r = 0; r < 5; r++)
                rows[c][r] = uint8_t((g[r * 3] == '#') << 2 | (g[r * 3 + 1] == '#') << 1 |
                                     (g[r * 3 + 2] == '#'));
        }
    }
};
constexpr SmallFont kSmallFont;

// Row `r` of the cell of `c`, bit (width - 1) the left column.
uint8_t CellRow(uint8_t c, int r, bool small) {
    if (!small) return c < 128 ? pcPeek8(kBiosFont8x8 + c * 8 + r) : 0;
    if (r == 0 || c < 32 || c > 126) return 0;
    return uint8_t(kSmallFont.rows[c - 32][r - 1] << 1);
}

}  // namespace

void printext256(int32_t xpos, int32_t ypos, int16_t col, int16_t backcol, const char* name,
                 uint8_t fontsize) {
    if (frameplace == 0) return;
    const bool small = fontsize != 0;
    const int width = small ? 4 : 8, height = small ? 6 : 8;
    auto* base = reinterpret_cast<uint8_t*>(frameplace);
    for (size_t i = 0, n = std::strlen(name); i < n; i++, xpos += width) {
        for (int r = 0; r < height; r++) {
            const int32_t y = ypos + r;
            if (y < 0 || y >= ydim) continue;
            const uint8_t bits = CellRow(uint8_t(name[i]), r, small);
            for (int c = 0; c < width; c++) {
                const int32_t x = xpos + c;
                if (x < 0 || x >= xdim) continue;
                if (bits >> (width - 1 - c) & 1)
                    base[ylookup[y] + x] = uint8_t(col);
                else if (backcol >= 0)
                    base[ylookup[y] + x] = uint8_t(backcol);
            }
        }
    }
}
