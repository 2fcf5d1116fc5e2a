// The whole picture path: engine started headless at 640 x 400, a sprite, status
// text and a label drawn into its frame, the page flipped and captured as PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "globals.h"
#include "gondra/gondra.h"
#include "options.h"
#include "pc/display.h"
#include "pc/memory.h"
#include "rffwrite.h"
#include "screen.h"
#include "testutil.h"
#include "tile.h"
#include "toolkit/gfx.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

namespace {

constexpr int kW = 640, kH = 400;
constexpr uint8_t kWhite = 200;  // the palette's only pure white

// Entry i: (i, 3i mod 256, 255 - i), but 200 is white.
Bytes GamePalette() {
    Bytes b;
    for (int i = 0; i < 256; i++) {
        Put8(b, i == kWhite ? 255 : uint8_t(i));
        Put8(b, i == kWhite ? 255 : uint8_t(i * 3));
        Put8(b, i == kWhite ? 255 : uint8_t(255 - i));
    }
    return b;
}

// 64 shade rows that keep every colour as it is.
Bytes IdentityShades() {
    Bytes b;
    for (int row = 0; row < 64; row++)
        for (int i = 0; i < 256; i++) Put8(b, uint8_t(i));
    return b;
}

std::vector<RFF_ENTRY> Archive() {
    std::vector<RFF_ENTRY> set;
    for (const char* name : {"TORVE", "WATER", "BEAST"})
        set.push_back({name, ".PAL", GamePalette()});
    for (const char* name : {"NORMAL", "FLAME", "COLD", "BEAST", "GRAY", "GRAYISH", "TOMMY",
                             "SPIDER1", "SPIDER2", "SPIDER3", "P0", "P1", "P2", "P3"})
        set.push_back({name, ".PLU", IdentityShades()});
    set.push_back({"TRANS", ".TLU", Bytes(65536, 0)});
    Bytes gamma;
    for (int i = 0; i < 256; i++) Put8(gamma, uint8_t(i));
    set.push_back({"GAMMA", ".DAT", gamma});
    return set;
}

// Tile 0: 4 x 3, stored column by column.
constexpr int kTileW = 4, kTileH = 3;
const uint8_t kTile[kTileW * kTileH] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};

Bytes ArtFile() {
    Bytes b;
    Put32(b, 1);  // version
    Put32(b, 1);  // tiles
    Put32(b, 0);  // first
    Put32(b, 0);  // last
    Put16(b, kTileW);
    Put16(b, kTileH);
    Put32(b, 0);  // animation word
    b.insert(b.end(), kTile, kTile + sizeof kTile);
    return b;
}

// A mono font with one glyph, 'O': a 6 x 6 ring whose top is 6 rows above the baseline.
Bytes RingFont() {
    Bytes f(2080, 0);
    f[6] = 0;   // FT_MONO
    f[15] = 9;  // baseline
    f[17] = 1;  // charSpace
    f[19] = 12;
    uint8_t* ci = &f[32 + 'O' * 8];
    ci[4] = 6;  // cols
    ci[5] = 6;  // rows
    ci[6] = 7;  // hspace
    ci[7] = uint8_t(int8_t(-6));
    // One byte per column, bit 0 the top row.
    for (uint8_t column : {0x1E, 0x21, 0x21, 0x21, 0x21, 0x1E}) f.push_back(column);
    return f;
}
bool RingBit(int row, int col) {
    const uint8_t columns[6] = {0x1E, 0x21, 0x21, 0x21, 0x21, 0x1E};
    return columns[col] >> row & 1;
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Png ReadPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) {
        png.width = int(image.width);
        png.height = int(image.height);
    }
    return png;
}

// How palette index i shows: its 8-bit components through the 6-bit DAC.
uint32_t Shown(uint8_t i) {
    const Bytes pal = GamePalette();
    uint32_t rgb = 0;
    for (int c = 0; c < 3; c++) rgb = rgb << 8 | dacTo8(uint8_t(pal[i * 3 + c] >> 2));
    return rgb;
}

TEST(Display, EngineFrameWithInterfaceDrawingIsCaptured) {
    TempDir dir;
    ChangeDir cd(dir.path());
    WriteBytes(dir / "TORVE.RFF", rffBuild(Archive()));
    WriteBytes(dir / "TILES000.ART", ArtFile());
    Resource::heap = new ZHeap(32 << 20);
    gSysRes.Init("TORVE.RFF", nullptr);

    ASSERT_TRUE(scrStartup(kW, kH, 0));
    ASSERT_EQ(nTileFiles, 1);
    ASSERT_EQ(gStdColor[15], kWhite);
    EXPECT_EQ(gPageTable[0].begin, uintptr_t(frameplace));
    EXPECT_EQ(gPageTable[0].bytesPerRow, uint32_t(kW));
    EXPECT_EQ(gYLookup[399], 399 * kW);

    clearview(0);
    rotatesprite(100 << 16, 50 << 16, 65536, 0, 0, 0, 0, RS_TOPLEFT, 0, 0, kW - 1, kH - 1);
    gfxDrawText(8, 8, gStdColor[15], "F", nullptr);
    const Bytes font = RingFont();
    gfxDrawLabel(300, 200, 77, "&O", reinterpret_cast<const ZFONT*>(font.data()));
    const uintptr_t drawn = gPageTable[0].begin;
    scrNextPage();
    EXPECT_EQ(gPageTable[0].begin, uintptr_t(frameplace));
    EXPECT_NE(gPageTable[0].begin, drawn) << "the next frame is drawn into the other page";

    ASSERT_TRUE(displaySavePng((dir / "frame.png").c_str()));
    const Png png = ReadPng(dir / "frame.png");
    ASSERT_EQ(png.width, kW);
    ASSERT_EQ(png.height, kH);

    // The sprite, with its top-left corner at (100, 50), and the background around it.
    for (int x = -1; x <= kTileW; x++)
        for (int y = -1; y <= kTileH; y++) {
            const bool inside = x >= 0 && x < kTileW && y >= 0 && y < kTileH;
            EXPECT_EQ(png.At(100 + x, 50 + y), Shown(inside ? kTile[x * kTileH + y] : 0))
                << x << "," << y;
        }
    // Status text in the built-in font: the cell of 'F' at (8, 8) in white.
    const uint8_t* f = pcLinear(kBiosFont8x8) + 'F' * 8;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            EXPECT_EQ(png.At(8 + j, 8 + i), Shown((f[i] & 0x80 >> j) ? kWhite : 0)) << i << j;
    // The label: the ring's top 3 rows below the line's top, its underline at baseline + 2.
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 6; c++)
            EXPECT_EQ(png.At(300 + c, 203 + r), Shown(RingBit(r, c) ? 77 : 0)) << r << c;
    for (int c = 0; c < 6; c++) EXPECT_EQ(png.At(300 + c, 211), Shown(77)) << c;
    EXPECT_EQ(png.At(306, 211), Shown(0));
    EXPECT_EQ(png.At(299, 211), Shown(0));
}

}  // namespace
