// Writes the interface art of GUI.RFF: makegui FOLDER
//
// MOUSE1.ZBM is an arrow cursor (BM_TRAW, black outline, white inside).
// FONT1.ZFN is a proportional FT_MONO font of the printable ASCII characters,
// cut from the PC's 8 x 8 character set: each glyph trimmed to its inked
// columns and rows.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamepal.h"
#include "gondra/zbitmap.h"
#include "pc/memory.h"
#include "toolkit/gfx.h"
#include "toolkit/misc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 'X' outline, 'W' inside, '.' transparent; the hot spot is the top-left pixel.
const char* const kArrow[] = {
    "X..........", "XX.........", "XWX........", "XWWX.......", "XWWWX......", "XWWWWX.....",
    "XWWWWWX....", "XWWWWWWX...", "XWWWWWWWX..", "XWWWWWWWWX.", "XWWWWWXXXXX", "XWWXWWX....",
    "XWX.XWWX...", "XX..XWWX...", "X....XWWX..", ".....XWWX..", "......XX...",
};
constexpr uint8_t kClear = 255;

Bytes Cursor() {
    const int cols = int(strlen(kArrow[0])), rows = int(std::size(kArrow));
    const int stride = (cols + 3) & ~3;  // rows padded to four bytes
    Bytes b(sizeof(ZBITMAP) + size_t(rows * stride), kClear);
    ZBITMAP* bm = reinterpret_cast<ZBITMAP*>(b.data());
    bm->bitModel = BM_TRAW;
    bm->tcolor = kClear;
    bm->cols = uint16_t(cols);
    bm->rows = uint16_t(rows);
    bm->stride = uint16_t(stride);
    bm->xOrg = 0;
    bm->yOrg = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++) {
            const char c = kArrow[y][x];
            if (c != '.') bm->data[y * stride + x] = RampIndex(kGrey, c == 'X' ? 0 : 15);
        }
    return b;
}

constexpr int kFirstChar = 32, kLastChar = 126;
constexpr int kBaseline = 7;  // the character set's cells sit on row 7
constexpr int kSpaceWidth = 4;

Bytes Font() {
    const uint8_t* set = pcLinear(kBiosFont8x8);
    CHARINFO info[256] = {};
    Bytes glyphs;
    for (int ch = kFirstChar; ch <= kLastChar; ch++) {
        const uint8_t* cell = set + ch * 8;
        uint8_t ink = 0;  // columns with a pixel, bit 7 the leftmost
        int top = 8, bottom = -1;
        for (int row = 0; row < 8; row++) {
            ink |= cell[row];
            if (cell[row]) {
                if (top == 8) top = row;
                bottom = row;
            }
        }
        CHARINFO& ci = info[ch];
        ci.offset = uint32_t(glyphs.size());
        if (ink == 0) {
            ci.hspace = kSpaceWidth;
            continue;
        }
        int left = 0, right = 7;
        while (!(ink & 0x80 >> left)) left++;
        while (!(ink & 0x80 >> right)) right--;
        ci.cols = uint8_t(right - left + 1);
        ci.rows = uint8_t(bottom - top + 1);
        ci.hspace = ci.cols;
        ci.voffset = int8_t(top - kBaseline);
        // One band of at most 8 rows: a byte per column, bit 0 the top row.
        for (int x = left; x <= right; x++) {
            uint8_t column = 0;
            for (int row = top; row <= bottom; row++)
                if (cell[row] & 0x80 >> x) column |= uint8_t(1 << (row - top));
            glyphs.push_back(column);
        }
    }

    Bytes b(sizeof(ZFONT) + glyphs.size());
    ZFONT* f = reinterpret_cast<ZFONT*>(b.data());
    memcpy(&f->signature, "ZFN\x1A", 4);
    f->version = 0x0100;
    f->type = FT_MONO;
    f->totalSize = uint32_t(b.size());
    f->startChar = kFirstChar;
    f->endChar = kLastChar;
    f->leading = 2;
    f->baseline = kBaseline;
    f->tcolor = 0;
    f->charSpace = 1;
    f->width = 8;
    f->height = 10;
    memcpy(f->info, info, sizeof info);
    memcpy(f->data, glyphs.data(), glyphs.size());
    return b;
}

bool Save(const std::string& folder, const char* name, const Bytes& bytes, const char* what) {
    const std::string path = folder + "/" + name;
    if (FileSaveReplacing(path.c_str(), bytes.data(), int32_t(bytes.size()))) {
        printf("%-12s %6zu bytes  %s\n", name, bytes.size(), what);
        return true;
    }
    fprintf(stderr, "makegui: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: makegui FOLDER\n");
        return 1;
    }
    const bool ok =
        Save(argv[1], "MOUSE1.ZBM", Cursor(), "arrow cursor, 11 x 17, transparent colour 255") &&
        Save(argv[1], "FONT1.ZFN", Font(), "mono font, characters 32..126, line height 10");
    return ok ? 0 : 1;
}
