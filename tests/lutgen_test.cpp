/*
 * Tests the lookup-table generator against a plain search over all 256 palette entries, written
 * here independently. Entry functions give the byte expected at a row and column, and ExpectTable
 * compares a finished table with them. The search tests call lutClosest in process, over global
 * tables that UsePalette must fill first; the Lutgen tests run the program in a temporary folder
 * and judge its exit status, its printed text and the files it leaves. Expected entries keep
 * references to their palettes, so a palette has to outlive the Entry or Matcher built on it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tables.h"
#include "testutil.h"

namespace {

// ---- Independent expectations ------------------------------------------

struct Weights {
    // Factors on the squared channel differences; left at 1 they give the plain squared distance,
    // and 0 takes a channel out of the comparison.
    int r = 1, g = 1, b = 1;
};

// Full weighted distance to every entry; the first least one wins.
int Nearest(const Bytes& pal, int r, int g, int b, Weights w = {}) {
    // Kept in 64 bits so that no weighting used here can overflow the expected value, whatever
    // width the tested code works in.
    int64_t best = INT64_MAX;
    int result = -1;
    for (int i = 0; i < 256; i++) {
        int64_t dr = pal[i * 3] - r, dg = pal[i * 3 + 1] - g, db = pal[i * 3 + 2] - b;
        int64_t d = w.r * dr * dr + w.g * dg * dg + w.b * db * db;
        // Strictly less, so of several equally near entries the lowest index stays. The first
        // entry always beats INT64_MAX, which means -1 is never returned.
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// Same, remembering colours already matched (the fog and translucency tables repeat many).
class Matcher {
public:
    // Keeps a reference to the palette but a copy of the weights. Results already remembered are
    // not recomputed, so the palette must not change while the Matcher is in use.
    explicit Matcher(const Bytes& pal, Weights w = {}) : pal_(pal), w_(w) {}
    uint8_t operator()(int r, int g, int b) {
        // The three channels, each 0..255, are packed into one key without overlap. try_emplace
        // stores a placeholder 0 for a new colour, and `fresh` tells whether the search still has
        // to replace it.
        auto [it, fresh] = memo_.try_emplace(r << 16 | g << 8 | b, 0);
        if (fresh) it->second = uint8_t(Nearest(pal_, r, g, b, w_));
        return it->second;
    }

private:
    const Bytes& pal_;
    Weights w_;
    std::map<int, uint8_t> memo_;
};

// Moves c towards t by f/65536, adding half a unit before the shift so that halves round up. From
// 255 towards 0 by 57344: 255 * 8192 + 32768 = 2121728, and shifted right by 16 that is 32.
int Mix(int c, int t, int64_t f) {
    return int((c * (65536 - f) + t * f + 32768) >> 16);
}

// Expected entry of a table at row, column; each table is rows of 256.
using Entry = std::function<uint8_t(int row, int col)>;

// The row is ignored because this table has a single one. The lambda is mutable since a lookup
// adds to the Matcher's memory, and it holds `src` by reference.
Entry CluEntry(const Bytes& game, const Bytes& src, Weights w = {}) {
    return [m = Matcher(game, w), &src](int, int i) mutable {
        return m(src[i * 3], src[i * 3 + 1], src[i * 3 + 2]);
    };
}

// Colours come from `src` and are darkened towards black, then matched in `game`. Row 0 is not
// darkened, and the last row stops short of maxDark: with 32 rows and 57344, row 31 gets 31 *
// 57344 / 32 = 55552.
Entry PluEntry(const Bytes& game, const Bytes& src, int rows, int64_t maxDark) {
    return [m = Matcher(game), &src, rows, maxDark](int s, int i) mutable {
        int64_t f = s * maxDark / rows;
        return m(Mix(src[i * 3], 0, f), Mix(src[i * 3 + 1], 0, f), Mix(src[i * 3 + 2], 0, f));
    };
}

// The row number packs two levels: row / 16 is the fog and row % 16 the shade. At opacity 50, row
// 35 is fog 2, shade 3: the colour goes 3 * 3840 = 11520 towards black, then 2 * 32768 / 16 = 4096
// towards gray. Each Mix rounds, so the order of the two steps matters.
Entry FluEntry(const Bytes& game, int gray, int opacity) {
    return [m = Matcher(game), &game, gray, opacity](int row, int i) mutable {
        int64_t fog = row / 16 * (int64_t(opacity) * 65536 / 100) / 16, shade = row % 16 * 3840;
        int c[3];
        for (int n = 0; n < 3; n++) c[n] = Mix(Mix(game[i * 3 + n], 0, shade), gray, fog);
        return m(c[0], c[1], c[2]);
    };
}

// The row gives the starting colour and the column the one mixed in, so opacity 0 yields the row's
// colour and 100 the column's. The division truncates: 40 percent becomes 26214 of 65536.
Entry TluEntry(const Bytes& game, int opacity) {
    return [m = Matcher(game), &game, opacity](int i, int j) mutable {
        int64_t a = int64_t(opacity) * 65536 / 100;
        int c[3];
        for (int n = 0; n < 3; n++) c[n] = Mix(game[i * 3 + n], game[j * 3 + n], a);
        return m(c[0], c[1], c[2]);
    };
}

// The big tables are checked on rows that cover the edges and the repeated entries.
const std::vector<int> kSampleRows = {0,   1,   2,   15,  16,  63,  64, 100,
                                      127, 128, 191, 192, 193, 254, 255};
std::vector<int> AllRows(int rows) {
    std::vector<int> all(size_t(rows), 0);
    for (int i = 0; i < rows; i++) all[size_t(i)] = i;
    return all;
}

// A wrong size ends the check before anything is indexed. `entry` is taken by value, so the
// colours it learns here are forgotten afterwards and the caller's copy stays as it was.
void ExpectTable(const Bytes& table, int rows, const std::vector<int>& check, Entry entry) {
    ASSERT_EQ(table.size(), size_t(rows) * 256);
    // Counts mismatches so that the first five are reported and the rest stay silent; a completely
    // wrong table would otherwise print up to 65536 failures.
    int wrong = 0;
    for (int row : check)
        for (int col = 0; col < 256; col++)
            if (table[size_t(row) * 256 + size_t(col)] != entry(row, col) && wrong++ < 5)
                ADD_FAILURE() << "row " << row << ", column " << col;
}

void SetEntry(Bytes& pal, int i, int r, int g, int b) {
    pal[i * 3] = uint8_t(r);
    pal[i * 3 + 1] = uint8_t(g);
    pal[i * 3 + 2] = uint8_t(b);
}

// Random colours, with entries 192..255 repeating 0..63 so that ties occur.
Bytes MakePalette(unsigned seed) {
    // The standard fixes the sequence of mt19937, so a seed gives the same palette on every
    // platform.
    std::mt19937 rng(seed);
    Bytes pal(768);
    for (int i = 0; i < 192 * 3; i++) pal[i] = uint8_t(rng());
    // Byte 576 copies byte 0 and byte 767 copies byte 191. A search that lets the lowest index win
    // therefore never answers 192 or more for this palette.
    for (int i = 192 * 3; i < 768; i++) pal[i] = pal[i - 192 * 3];
    return pal;
}

// ---- The search, in process --------------------------------------------

void UsePalette(const Bytes& pal, Weights w) {
    // The palette and the 256 distances go in before lutPrepare, which takes no arguments and so
    // has only this global state to work on. The state outlasts a test, so a new palette or
    // weighting needs a new call.
    memcpy(gGamePal, pal.data(), 768);
    for (int32_t d = 0; d < 256; d++) lutSetDistance(d, w.r, w.g, w.b);
    lutPrepare();
}

// Compares lutClosest with the full search for 28 pairs of palette and weights, 1985 colours each:
// 9 * 9 * 9 probes, 1000 random colours and the palette's own 256.
TEST(LutgenSearch, FindsTheFirstNearestEntry) {
    // Clustered palettes crowd the cell lists; spread ones thin them out.
    Bytes clustered(768);
    std::mt19937 rng(7);
    for (int i = 0; i < 768; i++) clustered[i] = uint8_t(60 + rng() % 40);
    Bytes ramps(768);
    // Eight rows of 32 entries: red climbs by 8 while blue falls by 8, and green rises by 36 from
    // row to row. Entry 33, for example, is 8, 36, 247.
    for (int i = 0; i < 256; i++) {
        ramps[i * 3] = uint8_t((i % 32) * 8);
        ramps[i * 3 + 1] = uint8_t((i / 32) * 36);
        ramps[i * 3 + 2] = uint8_t(255 - (i % 32) * 8);
    }
    const Bytes palettes[] = {MakePalette(1), MakePalette(2), clustered, ramps};
    // With {0, 0, 0} every distance is 0 and entry 0 must win. The last set adds up to 33024, the
    // greatest sum the program accepts; its largest distance, 33024 * 65025 = 2147385600, is just
    // below 2^31.
    const Weights weights[] = {{1, 1, 1}, {3, 5, 2}, {30, 59, 11},         {1, 0, 1},
                               {0, 0, 1}, {0, 0, 0}, {11000, 11000, 11024}};

    std::vector<int> probes;  // cell edges and their neighbours, then random colours
    for (int v : {0, 31, 32, 63, 64, 128, 223, 224, 255}) probes.push_back(v);
    for (const Bytes& pal : palettes)
        for (const Weights& w : weights) {
            SCOPED_TRACE(testing::Message() << "weights " << w.r << "," << w.g << "," << w.b);
            UsePalette(pal, w);
            int wrong = 0;
            auto check = [&](int r, int g, int b) {
                if (lutClosest(r, g, b) != Nearest(pal, r, g, b, w) && wrong++ < 5)
                    ADD_FAILURE() << "colour " << r << "," << g << "," << b;
            };
            for (int r : probes)
                for (int g : probes)
                    for (int b : probes) check(r, g, b);
            // The order in which the three arguments draw their numbers is up to the compiler, so
            // the colours may differ between builds. Both searches get the same colour, so the
            // comparison holds either way.
            for (int n = 0; n < 1000; n++)
                check(int(rng() % 256), int(rng() % 256), int(rng() % 256));
            // A palette colour is at distance 0 from itself, so wherever it occurs twice the lower
            // index has to come back.
            for (int i = 0; i < 256; i++) check(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
        }
}

TEST(LutgenSearch, TiesGoToTheLowestIndex) {
    Bytes pal(768, 0);
    // Entries 40 and 90 lie 10 below and 10 above the wanted green; 200 repeats 90.
    for (int i = 0; i < 256; i++) SetEntry(pal, i, 250, 250, 250);
    SetEntry(pal, 90, 100, 110, 100);
    SetEntry(pal, 40, 100, 90, 100);
    SetEntry(pal, 200, 100, 110, 100);
    UsePalette(pal, {});
    // Entries 40, 90 and 200 are all at 10 * 10 = 100, so 40 wins though it was set after 90. At
    // green 111 entries 90 and 200 are at 1 and entry 40 at 441. Colour 250 is shared by the
    // remaining 253 entries, of which 0 is the first.
    EXPECT_EQ(lutClosest(100, 100, 100), 40);
    EXPECT_EQ(lutClosest(100, 111, 100), 90);
    EXPECT_EQ(lutClosest(250, 250, 250), 0);

    // Only blue counts. Entry 1 (blue 0) is at most 31 from any colour of the
    // first cell; entry 0 (blue 62) is at least 31 from it: at blue 31 they tie.
    for (int i = 0; i < 256; i++) SetEntry(pal, i, 0, 0, 255);
    SetEntry(pal, 0, 0, 0, 62);
    SetEntry(pal, 1, 0, 0, 0);
    UsePalette(pal, {0, 0, 1});
    // The greatest distance of entry 1 in the cell equals the least distance of entry 0. Dropping
    // entry 0 on equality would answer 1 here. At blue 30 the squares are 32 * 32 against 30 * 30,
    // and entry 1 wins.
    EXPECT_EQ(lutClosest(0, 0, 31), 0);
    EXPECT_EQ(lutClosest(9, 20, 30), 1);

    // In the cube of blues 0..7, entry 1 (blue 4) is nowhere farther than 4;
    // entry 0 (blue 10) is nearer than it nowhere and ties with it at blue 7.
    SetEntry(pal, 0, 0, 0, 10);
    SetEntry(pal, 1, 0, 0, 4);
    UsePalette(pal, {0, 0, 1});
    // The same tie inside a smaller cube: at blue 7 both entries are 3 away and index 0 wins; at
    // blue 6 it is 4 against 2. Entry 0 may be discarded only where it is strictly farther.
    EXPECT_EQ(lutClosest(0, 0, 7), 0);
    EXPECT_EQ(lutClosest(0, 0, 6), 1);
}

TEST(LutgenSearch, MixRoundsHalvesUp) {
    struct Case {
        int32_t c, t, f, mixed;
    };
    // By 32768, 1 towards 0 is 0.5 and gives 1, and 3 gives 1.5 and so 2. A quarter of the way
    // from 100 to 200 is exactly 125.
    const Case cases[] = {
        {255, 0, 0, 255}, {255, 0, 65536, 0},     {1, 0, 32768, 1},     {3, 0, 32768, 2},
        {2, 0, 32768, 1}, {100, 200, 16384, 125}, {0, 255, 65536, 255}, {255, 0, 57344, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lutMix(c.c, c.t, c.f), c.mixed) << c.c << " to " << c.t << " by " << c.f;
}

// ---- The program ---------------------------------------------------------

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length is compared first; without that, the unsigned subtraction would wrap for a short
    // `s`.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The line character takes three bytes in UTF-8, so the 79 columns and the newline make 238 bytes.
// The size() and substr() calls on the banner count bytes, not columns.
std::string Rule() {
    std::string s;
    for (int i = 0; i < 79; i++) s += "\u2500";
    return s + "\n";
}
const std::string kBanner =
    Rule() + "          LutGen Version 1.0    native build for Linux\n" + Rule();
const std::string kUsage =
    "Syntax:  LUTGEN destfile command\n"
    "-c filename  create color LUT (CLU) using specified palette file\n"
    "-f N[,O]     create fog LUT (FLU) with gray level of N, opacity O\n"
    "-s filename  create shade LUT (PLU) using specified palette file\n"
    "-p filename  create palette (PAL) from specified lookup table (CLU/PLU)\n"
    "-t N         create translucency LUT (TLU) with opacity of N%\n"
    "-?           this help\n";
std::string Gauge() {
    std::string s;
    for (int i = 0; i < 32; i++) s += "\u2588";
    return s + "  100%\n";
}

// googletest builds a new fixture for each test, so each one starts with its own folder, holding
// just the game palette and the settings file.
class Lutgen : public ::testing::Test {
protected:
    void SetUp() override {
        // `game` has to stay equal to GAME.PAL on disk, since the expected entries are worked out
        // from the member and the program reads the file.
        game = MakePalette(11);
        WriteBytes(dir / "GAME.PAL", game);
        Ini("");
    }
    // Rewrites the whole file, so settings of an earlier case are gone. `extra` stands before the
    // default GamePal line; a case that sets GamePal itself counts on the first of the two lines
    // taking effect.
    void Ini(const std::string& extra) {
        WriteText(dir / "LUTGEN.INI", extra + "GamePal=GAME.PAL\n");
    }
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(LUTGEN_PATH, args, dir.path());
    }
    Bytes File(const std::string& name) { return ReadBytes(dir / name); }

    TempDir dir;
    Bytes game;
};

// Runs each table command once and checks the file, the message and the finished gauge. The cases
// also vary the spelling: `-` or `/`, either letter case, a value attached to its switch, a
// palette with or without its extension, and numbers in hexadecimal (0x32 is 50) and octal (050 is
// 40).
TEST_F(Lutgen, EveryBuilderMatchesTheSearch) {
    Bytes src = MakePalette(12);
    WriteBytes(dir / "SRC.PAL", src);
    struct Case {
        std::vector<std::string> args;
        std::string file, message;
        int rows;
        std::vector<int> check;
        Entry entry;
    };
    const Case cases[] = {
        {{"out", "-c", "SRC"},
         "out.CLU",
         "Building color LUT from SRC.PAL",
         1,
         {0},
         CluEntry(game, src)},
        {{"out", "/S", "SRC.PAL"},
         "out.PLU",
         "Building shade LUT from SRC.PAL",
         32,
         AllRows(32),
         PluEntry(game, src, 32, 57344)},
        {{"out", "-f", "32"},
         "out.FLU",
         "Building fog LUT, gray level = 32, opacity = 100%",
         256,
         kSampleRows,
         FluEntry(game, 32, 100)},
        {{"out", "-f32,50"},
         "out.FLU",
         "Building fog LUT, gray level = 32, opacity = 50%",
         256,
         kSampleRows,
         FluEntry(game, 32, 50)},
        {{"out", "-t", "0x32"},
         "out.TLU",
         "Building translucency LUT, opacity = 50%",
         256,
         kSampleRows,
         TluEntry(game, 50)},
        {{"out", "-t", "050"},
         "out.TLU",
         "Building translucency LUT, opacity = 40%",
         256,
         kSampleRows,
         TluEntry(game, 40)},
    };
    for (const Case& c : cases) {
        // An attached value such as `-f32,50` leaves no third word, so its presence is checked
        // before it is used.
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("\n" + c.message + "\n" + Gauge()), std::string::npos) << r.out;
        // The table is read at once because cases share names: the second fog case overwrites
        // out.FLU of the first.
        ExpectTable(File(c.file), c.rows, c.check, c.entry);
    }
}

TEST_F(Lutgen, RunPrintsBannerSettingsAndGauges) {
    RunResult r = Run({"out", "-t", "50"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "nPalLookups = 32, WeightR = 1, WeightG = 1, WeightB = 1\n" +
                         "Creating distance lookup table\n" + Gauge() +
                         "Building translucency LUT, opacity = 50%\n" + Gauge() + "\n");
}

// Help wins over a command given with it: `/?` followed by `-t 5` prints the usage and writes no
// table, as the folder listing shows.
TEST_F(Lutgen, UsageNeedsTheGamePalette) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-?"}, {"out", "/?", "-t", "5"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner);
        EXPECT_EQ(r.out.substr(r.out.size() - kUsage.size()), kUsage);
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"GAME.PAL", "LUTGEN.INI"}));

    // The palette is loaded before the arguments matter, so without it even an empty command line
    // ends in an error instead of the usage.
    std::remove((dir / "GAME.PAL").c_str());
    RunResult r = Run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Error loading GAME.PAL\n");
}

TEST_F(Lutgen, ShadeRowsFollowNumPalLookupsAndMaxDark) {
    struct Case {
        std::string ini;
        int rows;
        int64_t maxDark;
    };
    // Numbers may be hexadecimal and blanks may surround the equals sign. With 16 rows and 65536 a
    // row adds 4096, so the last reaches 61440 and is not quite black; with MaxDark 0 all rows are
    // alike.
    const Case cases[] = {
        {"NumPalLookups=64\n", 64, 57344},  // 896 a row
        {"NumPalLookups = 0x10\nMaxDark=65536\n", 16, 65536},
        {"NumPalLookups=3\nMaxDark=0\n", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Ini(c.ini);
        RunResult r = Run({"dark", "-s", "GAME"});
        EXPECT_EQ(r.status, 0) << r.out;
        // The comma after the number keeps an expected 3 from matching 32.
        EXPECT_NE(r.out.find("nPalLookups = " + std::to_string(c.rows) + ","), std::string::npos);
        Bytes plu = File("dark.PLU");
        ExpectTable(plu, c.rows, AllRows(c.rows), PluEntry(game, game, c.rows, c.maxDark));
    }
}

TEST_F(Lutgen, WeightsChooseWhatCounts) {
    // Entries 10, 20 and 30 match red and blue exactly and differ in green.
    Bytes pal(768, 0);
    SetEntry(pal, 10, 100, 0, 50);
    SetEntry(pal, 20, 100, 120, 50);
    SetEntry(pal, 30, 100, 199, 50);
    SetEntry(pal, 40, 90, 200, 60);
    WriteBytes(dir / "GAME.PAL", pal);
    Bytes src(768);
    for (int i = 0; i < 256; i++) SetEntry(src, i, 100, 200, 50);
    WriteBytes(dir / "SRC.PAL", src);

    struct Case {
        std::string ini;
        int index;
    };
    // With WeightG=1000 entry 30 is at 1000 for its one step of green, while entry 40 stays at 10
    // * 10 + 10 * 10 = 200 and wins.
    const Case cases[] = {
        {"", 30},                        // 1 from 30, 200 from 40
        {"WeightG=0\n", 10},             // green does not count: the first exact match
        {"WeightR=0\nWeightB=0\n", 40},  // only green counts
        {"WeightG=1000\n", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Ini(c.ini);
        ASSERT_EQ(Run({"w", "-c", "SRC"}).status, 0);
        EXPECT_EQ(File("w.CLU"), Bytes(256, uint8_t(c.index)));
    }
}

// At 0 a translucency table must show the row's colour and at 100 the column's; a fog table of
// opacity 0 must repeat its first 16 shade rows for all 16 fog levels.
TEST_F(Lutgen, OpacityExtremes) {
    RunResult r = Run({"a", "-t", "0"});
    ASSERT_EQ(r.status, 0);
    Bytes opaque = File("a.TLU");
    r = Run({"b", "-t", "100"});
    ASSERT_EQ(r.status, 0);
    Bytes clear = File("b.TLU");
    r = Run({"c", "-f", "200,0"});
    ASSERT_EQ(r.status, 0);
    Bytes flu = File("c.FLU");

    // Not simply 0..255: entries 192..255 repeat 0..63, so their nearest entry is the lower twin.
    Bytes own;
    Entry nearest = CluEntry(game, game);
    for (int i = 0; i < 256; i++) own.push_back(nearest(0, i));
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) {
            ASSERT_EQ(opaque[i * 256 + j], own[i]) << i << "," << j;
            ASSERT_EQ(clear[i * 256 + j], own[j]) << i << "," << j;
        }
    for (int k = 1; k < 16; k++)
        EXPECT_TRUE(std::equal(flu.begin(), flu.begin() + 4096, flu.begin() + k * 4096)) << k;
    EXPECT_EQ(Bytes(flu.begin(), flu.begin() + 256),
              own);  // shade 0, fog 0: the colours themselves
}

TEST_F(Lutgen, PaletteFromTableIgnoresTheDestination) {
    Bytes plu(64 * 256);
    // As 7 is odd, i * 7 takes every value modulo 256 once in a row, so the first row names each
    // palette entry exactly once.
    for (size_t i = 0; i < plu.size(); i++) plu[i] = uint8_t(255 - i * 7);
    WriteBytes(dir / "NORMAL.PLU", plu);
    WriteBytes(dir / "x.clu", Bytes(256, 3));

    RunResult r = Run({"dest", "-p", "NORMAL.PLU", "-p", "x.clu"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Building"), std::string::npos);
    Bytes pal = File("NORMAL.PAL"), pal2 = File("x.PAL");
    ASSERT_EQ(pal.size(), 768u);
    ASSERT_EQ(pal2.size(), 768u);
    for (int k = 0; k < 256; k++) {
        // Colour k of the new palette is the game colour named by byte k of the table's first row:
        // k = 1 reads 248, so bytes 744..746.
        EXPECT_EQ(Bytes(pal.begin() + k * 3, pal.begin() + k * 3 + 3),
                  Bytes(game.begin() + plu[k] * 3, game.begin() + plu[k] * 3 + 3));
        EXPECT_EQ(Bytes(pal2.begin() + k * 3, pal2.begin() + k * 3 + 3),
                  Bytes(game.begin() + 9, game.begin() + 12));
    }
    for (const std::string& name : ListDir(dir.path())) EXPECT_NE(name.substr(0, 4), "dest");
}

// Arguments are carried out in order: a.PLU is complete when the second destination `b` stops the
// run. Without a destination the file name is just the extension.
TEST_F(Lutgen, DestinationRules) {
    WriteBytes(dir / "x.PAL", game);
    RunResult r = Run({"a", "-s", "x", "b"});
    EXPECT_EQ(r.status, 1);
    ExpectTable(File("a.PLU"), 32, AllRows(32),
                PluEntry(game, game, 32, 57344));  // before the error
    EXPECT_TRUE(EndsWith(r.out, "\nInvalid argument: b\n")) << r.out;

    r = Run({"-t", "50"});
    EXPECT_EQ(r.status, 0);
    ExpectTable(File(".TLU"), 256, kSampleRows, TluEntry(game, 50));

    r = Run({"c", "-t"});  // a switch without its argument is skipped
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(FileExists(dir / "c.TLU"));
}

// Absolute paths are destinations and palettes, not switches; a table that
// is replaced keeps its mode and its name as it stands on disk.
TEST_F(Lutgen, AbsolutePathsAndReplacedTables) {
    TempDir out;
    WriteBytes(out / "game.pal", game);
    RunResult r = Run({out / "x", "-t", "50", "-s", out / "game.pal"});
    EXPECT_EQ(r.status, 0) << r.out;
    ExpectTable(ReadBytes(out / "x.TLU"), 256, kSampleRows, TluEntry(game, 50));
    ExpectTable(ReadBytes(out / "x.PLU"), 32, AllRows(32), PluEntry(game, game, 32, 57344));
    EXPECT_FALSE(FileExists(dir / ".TLU"));

    // An existing old.tlu must be filled in place, with no old.TLU beside it. Mode 0604 is unusual
    // enough that a newly created file would hardly have it by chance.
    WriteBytes(out / "old.tlu", {1, 2, 3});
    ASSERT_EQ(chmod((out / "old.tlu").c_str(), 0604), 0);
    r = Run({out / "old", "-t", "50"});
    EXPECT_EQ(r.status, 0) << r.out;
    ExpectTable(ReadBytes(out / "old.tlu"), 256, kSampleRows, TluEntry(game, 50));
    struct stat st;
    ASSERT_EQ(stat((out / "old.tlu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ListDir(out.path()), (std::vector<std::string>{"game.pal", "old.tlu", "x.PLU", "x.TLU"}));
}

TEST_F(Lutgen, BadInputEndsWithAMessageAndWritesNothing) {
    // Each is one byte too short: a palette needs 768 bytes and a table at least one row of 256.
    WriteBytes(dir / "SHORT.PAL", Bytes(767, 1));
    WriteBytes(dir / "T.CLU", Bytes(255, 1));
    const std::string longName(141, 'n');
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        std::string message;
    };
    // 4294967346 is 2^32 + 50 and must not pass as 50. 33000 + 24 with the default blue weight of
    // 1 makes 33025, one too many. A name of 141 characters grows to 145 with its extension; the
    // message shows its first 59.
    const Case cases[] = {
        {"", {"o", "-c", "NOPE"}, "Error loading NOPE.PAL"},
        {"", {"o", "-s", "SHORT"}, "Error loading SHORT.PAL"},
        {"", {"o", "-p", "T.CLU"}, "Error loading T.CLU"},
        {"", {"o", "-p", "table.dat"}, ".PLU or .CLU extension required for parameter table.dat"},
        {"", {"o", "-x"}, "Invalid argument: -x"},
        {"", {"o", "/", "-t", "5"}, "Invalid argument: /"},
        {"GamePal=SHORT.PAL\n", {"o"}, "Error loading SHORT.PAL"},
        // Values that would reach past the distance tables or overflow a distance.
        {"", {"o", "-f", "256"}, "Gray level out of range (0-255): 256"},
        {"", {"o", "-f", "300,50"}, "Gray level out of range (0-255): 300"},
        {"", {"o", "-f", "0,101"}, "Opacity out of range (0-100): 101"},
        {"", {"o", "-f", "0,-5"}, "Opacity out of range (0-100): -5"},
        {"", {"o", "-t", "4294967346"}, "Opacity out of range (0-100): 4294967346"},
        {"", {"o", "-t", "0x65"}, "Opacity out of range (0-100): 101"},
        {"NumPalLookups=0\n", {"o", "-t", "5"}, "NumPalLookups out of range: 0"},
        {"NumPalLookups=8388608\n", {"o"}, "NumPalLookups out of range: 8388608"},
        {"MaxDark=65537\n", {"o"}, "MaxDark out of range (0-65536): 65537"},
        {"MaxDark=-1\n", {"o"}, "MaxDark out of range (0-65536): -1"},
        {"WeightR=33000\nWeightG=24\n", {"o"}, "Weights out of range (0 or more, sum below 33025)"},
        {"WeightB=-1\n", {"o"}, "Weights out of range (0 or more, sum below 33025)"},
        // Names that do not fit a 144-byte path once they get their extension.
        {"",
         {longName + "xyz", "-t", "5"},
         "File name too long: " + (longName + "xyz").substr(0, 59)},
        {"", {"o", "-s", longName}, "File name too long: " + longName.substr(0, 59)},
        {"", {"o", "-p", longName + "xyz.CLU"}, "File name too long: " + longName.substr(0, 59)},
        {"GamePal=" + longName + "xyz\n", {"o"}, "File name too long: " + longName.substr(0, 59)},
        // A table that cannot be written.
        {"", {"nodir/o", "-t", "5"}, "Error writing nodir/o.TLU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini + c.args.back());
        Ini(c.ini);
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(EndsWith(r.out, "\n" + c.message + "\n")) << r.out;
        EXPECT_EQ(ListDir(dir.path()),
                  (std::vector<std::string>{"GAME.PAL", "LUTGEN.INI", "SHORT.PAL", "T.CLU"}));
    }
}

TEST_F(Lutgen, LongestNamesThatFitAreAccepted) {
    // Together with the terminating zero, 143 characters fill a 144-byte path exactly.
    const std::string name(139, 'n');  // 143 characters with ".TLU"
    RunResult r = Run({name, "-t", "5"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(FileExists(dir / (name + ".TLU")));
}

}  // namespace
