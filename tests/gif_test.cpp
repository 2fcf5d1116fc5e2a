// The GIF writer: every frame decodes, drawn over the ones before as a viewer
// draws it, to exactly the picture given, round the loop too; and it writes
// only what changes, with the smallest colour table.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif.h"
#include "gifframes.h"
#include "testutil.h"

namespace {

// The 200-colour noise draws only 0 to 199, so there a 255 comes from the transparency branch
// alone. In the opaque 256-colour cases 255 is an ordinary colour, and the writer is given -1
// instead.
constexpr int32_t kClearIndex = 255;

// Red equals the index, so no two entries share a colour and a wrong index always shows as a wrong
// pixel. Green wraps modulo 256: entry 40 is 40, 24, 215.
std::vector<uint8_t> Palette() {
    std::vector<uint8_t> pal;
    for (int i = 0; i < 256; i++) pal.insert(pal.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(~i)});
    return pal;
}

PICTURE Filled(int32_t w, int32_t h, uint8_t v) {
    return {w, h, std::vector<uint8_t>(size_t(w) * size_t(h), v)};
}

// Nothing is clipped, so the box must lie inside the picture. The sprite in Moving ends at most at
// column 125 and row 65 of 160 x 100.
void Box(PICTURE& p, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t v) {
    for (int32_t y = y0; y < y0 + h; y++)
        for (int32_t x = x0; x < x0 + w; x++) p.pixels[size_t(y) * size_t(p.width) + x] = v;
}

struct Case {
    const char* name;
    bool transparent;
    std::vector<PICTURE> (*make)(bool transparent);
};

std::vector<PICTURE> Noise(bool transparent, int32_t w, int32_t h, int colours, int frames) {
    // A seed made from the arguments gives the same pictures on every run. The generator lives
    // outside the frame loop, so the frames still differ from each other.
    std::mt19937 rng(uint32_t(w * 31 + colours));
    std::vector<PICTURE> out;
    for (int f = 0; f < frames; f++) {
        PICTURE p = Filled(w, h, 0);
        for (uint8_t& v : p.pixels) {
            v = uint8_t(rng() % uint32_t(colours));
            if (transparent && rng() % 4 == 0) v = kClearIndex;
        }
        out.push_back(p);
    }
    return out;
}

// A sprite moving over a backdrop (or nothing), leaving and coming back.
std::vector<PICTURE> Moving(bool transparent) {
    std::vector<PICTURE> out;
    for (int f = 0; f < 12; f++) {
        PICTURE p = Filled(160, 100, transparent ? kClearIndex : 3);
        if (!transparent) Box(p, 0, 80, 160, 20, 9);
        // Frame 5 has no sprite: the writer has to restore what lay under it and then draw it
        // again at a new place. The colour cycles through 40, 41 and 42.
        if (f != 5) Box(p, 10 + f * 9, 30 + f, 16, 24, uint8_t(40 + f % 3));
        out.push_back(p);
    }
    return out;
}

const Case kCases[] = {
    {"noise", false, [](bool t) { return Noise(t, 37, 23, 200, 4); }},
    {"noise_clear", true, [](bool t) { return Noise(t, 37, 23, 200, 4); }},
    {"all_colours", false, [](bool t) { return Noise(t, 64, 64, 256, 3); }},
    {"dictionary_resets", false, [](bool t) { return Noise(t, 300, 200, 256, 2); }},
    {"one_pixel", false,
     [](bool) {
         // Two equal frames: nothing changes between them, yet both must come back, each with its
         // own delay.
         return std::vector<PICTURE>{Filled(1, 1, 7), Filled(1, 1, 7)};
     }},
    {"one_pixel_clear", true,
     [](bool) {
         // Round the loop the pixel goes from 7 back to clear, which cannot be done by drawing
         // over it.
         return std::vector<PICTURE>{Filled(1, 1, kClearIndex), Filled(1, 1, 7)};
     }},
    {"two_colours", false, [](bool t) { return Noise(t, 20, 10, 2, 3); }},
    {"moving", false, Moving},
    {"moving_clear", true, Moving},
};

class GifWrite : public testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Cases, GifWrite, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST_P(GifWrite, EveryFrameShowsItsPictureRoundTheLoop) {
    const Case& c = GetParam();
    const std::vector<PICTURE> pictures = c.make(c.transparent);
    const std::vector<uint8_t> pal = Palette();
    TempDir dir;
    const std::string path = dir / "a.gif";
    std::vector<int32_t> delays;
    // Delays of 2, 3, 4 and so on differ for each frame, so a delay given to the wrong frame is
    // noticed.
    for (size_t f = 0; f < pictures.size(); f++) delays.push_back(int32_t(f + 2));
    ASSERT_TRUE(gifWrite(path.c_str(), pictures, delays, pal, c.transparent ? kClearIndex : -1));

    GifFrames gif;
    // Two rounds are read, so that the first picture is also checked when it follows the last one.
    ASSERT_TRUE(ReadGifFrames(path, &gif, 2));
    ASSERT_EQ(gif.width, pictures[0].width);
    ASSERT_EQ(gif.height, pictures[0].height);
    ASSERT_EQ(gif.frames.size(), 2 * pictures.size());
    bool used[256] = {};
    for (const PICTURE& p : pictures)
        for (uint8_t v : p.pixels) used[v] = true;
    int entries = 0;
    for (int i = 0; i < 256; i++) entries += used[i] && !(c.transparent && i == kClearIndex);
    // The smallest power of two that holds the used colours and one spare entry for transparency,
    // which is dropped only when an opaque picture set uses all 256. Two opaque colours need 3
    // entries and so a table of 4; a single one needs 2.
    int table = 2;
    while (table < entries + (c.transparent || entries < 256 ? 1 : 0) && table < 256) table *= 2;
    EXPECT_EQ(gif.colors, table);
    for (size_t i = 0; i < gif.frames.size(); i++) {
        SCOPED_TRACE(i);
        const PICTURE& p = pictures[i % pictures.size()];
        EXPECT_EQ(gif.delays[i], delays[i % pictures.size()]);
        size_t differ = 0;
        for (size_t k = 0; k < p.pixels.size(); k++) {
            const uint8_t v = p.pixels[k];
            const uint32_t want =
                c.transparent && v == kClearIndex
                    ? GifFrames::kClear
                    : uint32_t(pal[v * 3]) << 16 | pal[v * 3 + 1] << 8 | pal[v * 3 + 2];
            // Counting the differences gives one failure per bad frame instead of one per pixel.
            differ += gif.frames[i][k] != want;
        }
        EXPECT_EQ(differ, 0u);
    }
}

// A sprite moving over a still backdrop costs little more than the sprite.
TEST(GifWrite, WritesOnlyWhatChanges) {
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        const std::vector<PICTURE> pictures = Moving(transparent);
        TempDir dir;
        const std::string path = dir / "a.gif";
        ASSERT_TRUE(gifWrite(path.c_str(), pictures, std::vector<int32_t>(pictures.size(), 5),
                             Palette(), transparent ? kClearIndex : -1));
        const size_t whole = size_t(160 * 100);  // one frame written whole, uncompressed
        EXPECT_LT(ReadBytes(dir / "a.gif").size(), whole / 2);
    }
}

}  // namespace
