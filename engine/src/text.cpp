// Text in the 8 x 8 BIOS character set or the engine's small 4 x 6 font.
#include <algorithm>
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

// The rows of every character's cell in the small font, bit 3 the left
// column: the top row and the right column stay free; characters without a
// glyph are blank.
struct SmallFont {
    uint8_t cells[256][6];
    constexpr SmallFont() : cells() {
        for (int c = 32; c <= 126; c++) {
            const char* g =
                kSmallGlyphs[c - 32] ? kSmallGlyphs[c - 32] : kSmallGlyphs[c - 32 - ('a' - 'A')];
            for (int r = 0; r < 5; r++)
                cells[c][r + 1] = uint8_t((g[r * 3] == '#') << 3 | (g[r * 3 + 1] == '#') << 2 |
                                          (g[r * 3 + 2] == '#') << 1);
        }
    }
};
constexpr SmallFont kSmallFont;
constexpr uint8_t kBlankCell[8] = {};

// Eight row bits as bytes, bit 7 the first: 0xFF where set.
struct Spread {
    uint64_t bytes[256];
    constexpr Spread() : bytes() {
        for (int bits = 0; bits < 256; bits++)
            for (int c = 0; c < 8; c++)
                if (bits >> (7 - c) & 1) bytes[bits] |= uint64_t(0xFF) << (8 * c);
    }
};
constexpr Spread kSpread;

// One row of a cell that lies wholly across the screen: `width` bytes at p,
// colour where the bits are set, the background (when >= 0) elsewhere.
template <int width>
void PutRow(uint8_t* p, uint8_t bits, uint8_t col, int16_t backcol) {
    const uint64_t set = kSpread.bytes[uint8_t(bits << (8 - width))];
    const uint64_t ones = 0x0101010101010101u;
    uint64_t row = 0;
    if (backcol < 0)
        std::memcpy(&row, p, width);
    else
        row = uint8_t(backcol) * ones;
    row = (row & ~set) | (col * ones & set);
    std::memcpy(p, &row, width);
}

}  // namespace

void printext256(int32_t xpos, int32_t ypos, int16_t col, int16_t backcol, const char* name,
                 uint8_t fontsize) {
    if (frameplace == 0) return;
    const bool small = fontsize != 0;
    const int width = small ? 4 : 8, height = small ? 6 : 8;
    const int r0 = int(std::clamp<int64_t>(-int64_t(ypos), 0, height));
    const int r1 = int(std::clamp<int64_t>(int64_t(ydim) - ypos, 0, height));
    const uint8_t* bios = pcLinear(kBiosFont8x8);
    auto* base = reinterpret_cast<uint8_t*>(frameplace);
    int64_t x0 = xpos;
    for (size_t i = 0, n = std::strlen(name); i < n; i++, x0 += width) {
        // Row r of the cell, bit (width - 1) the left column.
        const uint8_t c = uint8_t(name[i]);
        const uint8_t* cell = small ? kSmallFont.cells[c] : c < 128 ? bios + c * 8 : kBlankCell;
        const bool whole = x0 >= 0 && x0 + width <= xdim;
        for (int r = r0; r < r1; r++) {
            const int32_t y = ypos + r;
            const uint8_t bits = cell[r];
            uint8_t* row = base + ylookup[y];
            if (whole) {
                if (small)
                    PutRow<4>(row + x0, bits, uint8_t(col), backcol);
                else
                    PutRow<8>(row + x0, bits, uint8_t(col), backcol);
                continue;
            }
            for (int k = 0; k < width; k++) {
                const int64_t x = x0 + k;
                if (x < 0 || x >= xdim) continue;
                if (bits >> (width - 1 - k) & 1)
                    row[x] = uint8_t(col);
                else if (backcol >= 0)
                    row[x] = uint8_t(backcol);
            }
        }
    }
}
