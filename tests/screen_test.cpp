/*
 * Checks the screen module: the palettes, shade, translucency and gamma tables it loads from a
 * resource file, the DAC it writes, its colour matching and its timed message line. The Screen
 * fixture builds a complete set of small tables in memory, lets a test drop or resize an entry,
 * writes the result as TORVE.RFF and opens it before the module runs. Loads that must fail stop
 * the process, so they run in a child whose report is matched. The colour and message tests skip
 * the fixture and work on engine globals, which carry over from one test to the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "globals.h"
#include "gondra/gondra.h"
#include "pc/display.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "resetheap.h"
#include "rffwrite.h"
#include "screen.h"
#include "testutil.h"
#include "toolkit/gfx.h"
#include "toolkit/resource.h"

namespace {

// The position in this list is the n given to Palette(), so TORVE holds Palette(0), which the load
// and gamma tests compare against.
const char* const kPalNames[] = {"TORVE", "WATER", "BEAST"};
// The slot is the palookup index where the table must end up. Slots 1 and 15 are left out on
// purpose: the load test expects them to stay null.
const struct {
    const char* name;
    int slot;
} kPlus[] = {
    {"NORMAL", 0},  {"FLAME", 9}, {"COLD", 10},   {"BEAST", 2},   {"GRAY", 5},
    {"GRAYISH", 6}, {"TOMMY", 3}, {"SPIDER1", 7}, {"SPIDER2", 8}, {"SPIDER3", 4},
    {"P0", 11},     {"P1", 12},   {"P2", 13},     {"P3", 14},
};

// Palette n: entry i is (i, 255 - i, (i * 7 + n) mod 256).
Bytes Palette(int n) {
    Bytes b;
    for (int i = 0; i < 256; i++) {
        Put8(b, uint8_t(i));
        Put8(b, uint8_t(255 - i));
        // The cast wraps modulo 256: for i = 37 and n = 0 the sum 259 is stored as 3. As n shifts
        // this byte alone, it is what tells the three palettes apart.
        Put8(b, uint8_t(i * 7 + n));
    }
    return b;
}

// Gamma rows: 0 the identity, 1 halves, 2 inverts; then 232 bytes of nothing.
Bytes Gamma1000() {
    Bytes b;
    for (int i = 0; i < 256; i++) Put8(b, uint8_t(i));
    for (int i = 0; i < 256; i++) Put8(b, uint8_t(i / 2));
    for (int i = 0; i < 256; i++) Put8(b, uint8_t(255 - i));
    b.resize(1000, 0xAB);
    return b;
}

// Everything the screen module loads, each table filled with a byte of its own.
std::vector<RFF_ENTRY> FullSet() {
    std::vector<RFF_ENTRY> set;
    for (int n = 0; n < 3; n++) set.push_back({kPalNames[n], ".PAL", Palette(n)});
    // 16384 bytes are 64 rows of 256 colours. Filling with slot + 1 keeps slot 0 from being all
    // zeros and makes a table loaded into the wrong slot visible.
    for (const auto& p : kPlus) set.push_back({p.name, ".PLU", Bytes(16384, uint8_t(p.slot + 1))});
    set.push_back({"TRANS", ".TLU", Bytes(65536, 0x77)});
    set.push_back({"GAMMA", ".DAT", Gamma1000()});
    return set;
}

// Both name and type must match, since BEAST exists as a .PAL and as a .PLU.
void Remove(std::vector<RFF_ENTRY>& set, const std::string& name, const std::string& type) {
    std::erase_if(set, [&](const RFF_ENTRY& e) { return e.name == name && e.type == type; });
}

// Shrinking keeps the leading bytes and growing appends zeros, so the length is what makes a table
// acceptable or not.
void Resize(std::vector<RFF_ENTRY>& set, const std::string& name, const std::string& type,
            size_t size) {
    for (RFF_ENTRY& e : set)
        if (e.name == name && e.type == type) e.data.resize(size);
}

// The screen module's report in a death test, from the line "src\screen (N): text".
std::string Report(const std::string& text) {
    // The result is a regular expression: four backslashes in the source become an escaped pair,
    // which matches one. Callers must escape the dots in `text` themselves.
    return "src\\\\screen \\([0-9]+\\): " + text;
}

class Screen : public ::testing::Test {
protected:
    // Must be declared before `cd`, which is built from its path. Destruction runs in reverse, so
    // `cd` ends while the directory still exists.
    TempDir dir;
    ChangeDir cd{dir.path()};

    // A fresh heap and gSysRes over a TORVE.RFF holding `set`; nothing loaded yet.
    void Open(const std::vector<RFF_ENTRY>& set) {
        WriteBytes(dir / "TORVE.RFF", rffBuild(set));
        ResetResources(4 << 20);
        gSysRes.Init("TORVE.RFF", nullptr);
        // These globals outlive a test. Without clearing them, a pointer left by an earlier load
        // could satisfy a check, or break the ones that expect null.
        for (auto& p : palookup) p = nullptr;
        transluc = nullptr;
        numpalookups = 0;
        paletteloaded = 0;
        std::memset(palette, 0, sizeof palette);
    }
    void OpenAndLoad() {
        Open(FullSet());
        scrLoadPalette();
        scrInit();
    }
    // Runs `step` in a child that must stop with `text` reported by the screen module.
    void ExpectReport(void (*step)(), const std::string& text) {
        // The child's changes to globals are lost when it exits, so nothing it loaded reaches the
        // parent. A step that returns instead of exiting fails the test.
        EXPECT_EXIT(
            {
                dup2(2, 1);  // reports go to stdout
                step();
            },
            ::testing::ExitedWithCode(1), Report(text));
    }
};

TEST_F(Screen, LoadsPalettesAndTablesIntoTheEngine) {
    Open(FullSet());
    scrLoadPalette();
    const Bytes torve = Palette(0);
    EXPECT_EQ(std::memcmp(palette, torve.data(), 768), 0);
    EXPECT_EQ(numpalookups, 64);
    EXPECT_EQ(paletteloaded, 1);
    for (const auto& p : kPlus) {
        ASSERT_NE(palookup[p.slot], nullptr) << p.name;
        EXPECT_EQ(palookup[p.slot][0], p.slot + 1) << p.name;
        EXPECT_EQ(palookup[p.slot][16383], p.slot + 1) << p.name;
    }
    EXPECT_EQ(palookup[1], nullptr) << "slot 1 has no shade table";
    EXPECT_EQ(palookup[15], nullptr);
    ASSERT_NE(transluc, nullptr);
    EXPECT_EQ(transluc[65535], 0x77);
    // Used in place and locked for good.
    EXPECT_EQ(palookup[0], gSysRes.Load(gSysRes.Lookup("NORMAL", ".PLU")));
    EXPECT_EQ(gSysRes.Lookup("NORMAL", ".PLU")->lockCount, 1u);
    EXPECT_EQ(gSysRes.Lookup("TRANS", ".TLU")->lockCount, 1u);
    EXPECT_EQ(gSysRes.Lookup("BEAST", ".PAL")->lockCount, 1u);
}

TEST_F(Screen, MissingPaletteStopsBeforeAnyShadeTable) {
    // No shade table at all: were one looked up first, its name would be reported.
    std::vector<RFF_ENTRY> set;
    set.push_back({"TORVE", ".PAL", Palette(0)});
    set.push_back({"WATER", ".PAL", Palette(1)});
    Open(set);
    ExpectReport(scrLoadPalette, "BEAST\\.PAL not found");
}

TEST_F(Screen, FirstMissingTableIsReported) {
    struct Case {
        const char* name;
        const char* type;
        const char* report;
    } cases[] = {
        {"TORVE", ".PAL", "TORVE\\.PAL not found"},
        {"WATER", ".PAL", "WATER\\.PAL not found"},
        {"NORMAL", ".PLU", "NORMAL\\.PLU not found"},
        {"SPIDER3", ".PLU", "SPIDER3\\.PLU not found"},
        {"P3", ".PLU", "P3\\.PLU not found"},
        {"TRANS", ".TLU", "TRANS\\.TLU not found"},
    };
    for (const Case& c : cases) {
        std::vector<RFF_ENTRY> set = FullSet();
        Remove(set, c.name, c.type);
        Open(set);
        ExpectReport(scrLoadPalette, c.report);
    }
    std::vector<RFF_ENTRY> set = FullSet();
    Remove(set, "GAMMA", ".DAT");
    Open(set);
    ExpectReport(scrInit, "Gamma table not found");
}

TEST_F(Screen, ShadeTableSizes) {
    // The accepted sizes are those where size / 256 is 64 in whole numbers: 16383 gives 63, 16384
    // and 16639 give 64, 16640 gives 65.
    struct Case {
        size_t size;
        bool accepted;
    } cases[] = {{16383, false}, {16384, true}, {16639, true}, {16640, false}};
    for (const Case& c : cases) {
        std::vector<RFF_ENTRY> set = FullSet();
        Resize(set, "P2", ".PLU", c.size);
        Open(set);
        if (c.accepted) {
            scrLoadPalette();
            EXPECT_NE(palookup[13], nullptr) << c.size;
        } else {
            ExpectReport(scrLoadPalette, "Incorrect PLU size");
        }
    }
}

// Tables too short for what reads them are refused instead of read past their end.
TEST_F(Screen, ShortTablesAreRefused) {
    // Each size is one byte below the least that works: 768 for a palette, 65536 for translucency
    // and 256 for one gamma row. The step differs because scrInit reads the gamma table.
    struct Case {
        const char* name;
        const char* type;
        size_t size;
        void (*step)();
        const char* report;
    } cases[] = {
        {"WATER", ".PAL", 767, scrLoadPalette, "Incorrect PAL size"},
        {"TRANS", ".TLU", 65535, scrLoadPalette, "Incorrect TLU size"},
        {"GAMMA", ".DAT", 255, scrInit, "Incorrect gamma table size"},
    };
    for (const Case& c : cases) {
        std::vector<RFF_ENTRY> set = FullSet();
        Resize(set, c.name, c.type, c.size);
        Open(set);
        ExpectReport(c.step, c.report);
    }
}

std::vector<uint8_t> Dac() {
    return std::vector<uint8_t>(vgaDac(), vgaDac() + 768);
}

TEST_F(Screen, GammaLevelsFromTheTableSize) {
    OpenAndLoad();
    EXPECT_EQ(gGammaLevels, 3);  // 1,000 bytes: the last 232 ignored

    const Bytes torve = Palette(0);
    // Levels outside 0..2 are clamped to the nearest row, so 40 uses row 2 and -1 uses row 0.
    struct Case {
        int32_t level;
        int row;  // the row it uses
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {40, 2}, {-1, 0}};
    for (const Case& c : cases) {
        scrSetGamma(c.level);
        scrSetDac(0);
        std::vector<uint8_t> expect(768);
        for (int i = 0; i < 768; i++) {
            const int v = torve[i];
            const int corrected = c.row == 0 ? v : c.row == 1 ? v / 2 : 255 - v;
            // The DAC holds 6 bits per component. At level 1 a component of 100 is halved to 50
            // and stored as 12.
            expect[i] = uint8_t(corrected >> 2);
        }
        EXPECT_EQ(Dac(), expect) << "level " << c.level;
    }
}

std::vector<uint16_t> gPorts;
void Record(bool isWrite, uint16_t port, uint8_t) {
    if (isWrite) gPorts.push_back(port);
}

TEST_F(Screen, DacIsWrittenOnlyAfterAChange) {
    OpenAndLoad();
    scrSetGamma(0);
    gPorts.clear();
    pcSetPortTrace(Record);
    scrSetDac(0);
    scrSetDac(0);
    // Taken after two calls, so 769 shows that the second wrote nothing: one write of the start
    // index to port 0x3C8, then 768 components.
    const size_t once = gPorts.size();
    scrSetGamma(1);
    scrSetDac(0);
    pcSetPortTrace(nullptr);
    EXPECT_EQ(once, 769u);
    EXPECT_EQ(gPorts.size(), 2 * 769u);
    EXPECT_EQ(std::count(gPorts.begin(), gPorts.end(), 0x3C8), 2);
}

// The engine's palette: every entry `fill` except the ones given.
void SetPalette(RGB fill, std::initializer_list<std::pair<int, RGB>> entries) {
    for (int i = 0; i < 256; i++) {
        palette[i * 3] = fill.r;
        palette[i * 3 + 1] = fill.g;
        palette[i * 3 + 2] = fill.b;
    }
    for (auto [i, c] : entries) {
        palette[i * 3] = c.r;
        palette[i * 3 + 1] = c.g;
        palette[i * 3 + 2] = c.b;
    }
}

TEST(ScreenColors, ClosestColourTies) {
    const RGB white{255, 255, 255};
    SetPalette(white, {{3, {0, 0, 0}}, {7, {0, 0, 0}}});
    EXPECT_EQ(scrFindClosestColor(0, 0, 0), 3);

    SetPalette(white, {{20, {0, 1, 0}}, {10, {1, 0, 0}}, {30, {0, 0, 1}}});
    EXPECT_EQ(scrFindClosestColor(0, 0, 0), 10) << "lowest index among the nearest";

    // Tells squared distance from a plain sum of differences: (0, 0, 2) scores 4 and (1, 1, 1)
    // scores 3, while the sums, 2 and 3, would pick the other entry. The swapped case below rules
    // out the index as the reason.
    SetPalette(white, {{4, {0, 0, 2}}, {9, {1, 1, 1}}});
    EXPECT_EQ(scrFindClosestColor(0, 0, 0), 9);
    SetPalette(white, {{4, {1, 1, 1}}, {9, {0, 0, 2}}});
    EXPECT_EQ(scrFindClosestColor(0, 0, 0), 4);

    SetPalette({0, 0, 0}, {{255, {250, 10, 10}}});
    EXPECT_EQ(scrFindClosestColor(255, 0, 0), 255);
    // Black is at 30000 and (250, 10, 10) at 38700, so the first black entry wins.
    EXPECT_EQ(scrFindClosestColor(100, 100, 100), 0);
}

TEST(ScreenColors, StandardColoursComeFromThePalette) {
    // The 32 reference colours sit at 100..131, every other entry far from all.
    const RGB ref[32] = {
        {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},   {170, 0, 0},
        {170, 0, 170},   {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},
        {85, 255, 85},   {85, 255, 255},  {255, 85, 85},   {255, 85, 255},  {255, 255, 85},
        {255, 255, 255}, {241, 241, 241}, {226, 226, 226}, {211, 211, 211}, {196, 196, 196},
        {181, 181, 181}, {166, 166, 166}, {151, 151, 151}, {136, 136, 136}, {120, 120, 120},
        {105, 105, 105}, {90, 90, 90},    {75, 75, 75},    {60, 60, 60},    {45, 45, 45},
        {30, 30, 30},    {15, 15, 15},
    };
    SetPalette({7, 200, 13}, {});
    for (int i = 0; i < 32; i++) {
        palette[(100 + i) * 3] = ref[i].r;
        palette[(100 + i) * 3 + 1] = ref[i].g;
        palette[(100 + i) * 3 + 2] = ref[i].b;
    }
    scrCreateStdColors();
    for (int i = 0; i < 32; i++) EXPECT_EQ(gStdColor[i], 100 + i) << i;
}

TEST(ScreenMessage, ShownForTwoSeconds) {
    ASSERT_EQ(gFindMode(320, 200, 256, CHAIN256), 1);
    gfxSetClip(0, 0, 320, 200);
    windowx1 = 24;
    windowy1 = 16;
    uint8_t* screen = pcLinear(kVgaGraphics);
    auto drawn = [&] {
        // Clearing first makes the count cover this draw alone, not pixels left by an earlier one.
        std::memset(screen, 0, 64000);
        scrDisplayMessage(15);
        return std::count(screen, screen + 64000, 15);
    };
    gFrameClock = 1000;
    scrSetMessage("ZFA saved.");
    EXPECT_EQ(messageTime, 1000);
    EXPECT_STREQ(message, "ZFA saved.");

    // 239 ticks after the message was set it still shows; at 240, two seconds of a 120 Hz clock,
    // it is gone.
    gFrameClock = 1239;
    const auto pixels = drawn();
    EXPECT_GT(pixels, 0);
    // Its first character at the window's top-left corner.
    const uint8_t* z = pcLinear(kBiosFont8x8) + 'Z' * 8;
    // A glyph is eight bytes, one per row, with the leftmost pixel in the high bit. The shift
    // binds tighter than the &, so the mask is 0x80 >> j.
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++)
            EXPECT_EQ(screen[(16 + i) * 320 + 24 + j], (z[i] & 0x80 >> j) ? 15 : 0);
    gFrameClock = 1240;
    EXPECT_EQ(drawn(), 0);

    // Too long a text is cut to the line's 255 characters.
    scrSetMessage(std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(message), 255u);
    gFrameClock = 0;
}

// A picture the window saved is named on the message line once the program
// listens; before, nothing changes.
TEST(ScreenMessage, SavedPictureIsNamed) {
    scrSetMessage("before");
    displaySetShotListener(nullptr);
    displayShotSaved("TORVE000.PNG");
    EXPECT_STREQ(message, "before");
    gFrameClock = 77;
    displaySetShotListener(scrShotSaved);
    displayShotSaved("TORVE012.PNG");
    EXPECT_STREQ(message, "Saved TORVE012.PNG");
    EXPECT_EQ(messageTime, 77);
    // The listener is global, so it is removed to keep later tests from starting with it.
    displaySetShotListener(nullptr);
    gFrameClock = 0;
}

// A picture that could not be saved is named with why.
TEST(ScreenMessage, UnsavedPictureIsNamedWithTheReason) {
    displaySetShotListener(scrShotSaved);
    displayShotSaved("TORVE013.PNG", ENOSPC);
    // The reason is built with strerror because its wording depends on the C library.
    EXPECT_EQ(std::string(message), std::string("Cannot save TORVE013.PNG: ") + strerror(ENOSPC));
    displaySetShotListener(nullptr);
}

}  // namespace
