// Animations on screen: drawing frames through the engine, playback on the
// virtual clock, the status lines and the overlays.
#include <gmock/gmock.h>

#include <array>
#include <climits>
#include <cstdio>
#include <set>

#include "editordata.h"
#include "editorscreen.h"
#include "engine/art.h"
#include "gondra/gondra.h"
#include "toolkit/gfx.h"
#include "view.h"

namespace {

// Tile 1: 6 x 4, every pixel its own colour; tiles 2..4: 8 x 8 of one colour.
constexpr uint8_t kFrameColor[3] = {150, 160, 170};

// Consecutive colours from 64 up, so that a turned or mirrored tile cannot pass for the plain one.
// The 24 pixels of tile 1 get 64 to 87, clear of the solid tiles' colours; from a count of 193 on
// the values would wrap to 0.
Bytes Distinct(int count) {
    Bytes b;
    for (int i = 0; i < count; i++) b.push_back(uint8_t(64 + i));
    return b;
}

// Loads a small set of tiles and reads back what was shown, either from a page or from the text
// drawn last. A test fills `zfa`, sets `step` if it has to act between pages, and then calls Draw
// or PlayIt.
class ViewTest : public EditorScreenTest {
protected:
    void SetUp() override {
        EditorScreenTest::SetUp();
        // The place in the list is the tile number. Tile 0 has no size; tile 5 has picture offsets
        // and tile 6 odd sides, which the highlight boxes further down depend on.
        LoadTiles({Solid(0, 0, 0), ArtTile(6, 4, 0, Distinct(24)), Solid(8, 8, kFrameColor[0]),
                   Solid(8, 8, kFrameColor[1]), Solid(8, 8, kFrameColor[2]),
                   Solid(10, 6, 90, picanmMake(0, PA_NONE, 2, -1, 0)), Solid(31, 17, 91)});
    }

    // Frame f shows tile 2 + f at the origin.
    void ThreeFrames(int32_t ticksPerFrame) {
        // At 5 ticks a frame this makes an animation of 15 ticks, with changes of frame at 5 and
        // 10.
        zfa.nFrames = 3;
        zfa.ticksPerFrame = ticksPerFrame;
        for (int f = 0; f < 3; f++) zfa.frames[f].layers[0] = Layer(2 + f);
    }
    // The frame of ThreeFrames a page shows at the origin, -1 for none.
    static int FrameShown(const Page& page) {
        // RS_SCALE doubles the origin (160, 100) to (320, 200), a point inside the 8 x 8 tile of
        // whichever frame is drawn there. As the three colours differ, one pixel tells the frame.
        for (int f = 0; f < 3; f++)
            if (page.At(320, 200) == ShadeOf(0, 0, kFrameColor[f])) return f;
        return -1;
    }
    // The ticks the time line of the page shows, from the text drawn last.
    static int TimeShown() {
        // A text that does not parse leaves both at -1 and gives -121, which no real time equals.
        // " 2:010" gives 2 x 120 + 10 = 250.
        int s = -1, t = -1;
        std::sscanf(buffer, "%d:%d", &s, &t);
        return s * 120 + t;
    }
};

// One layer and the engine arguments it must turn into. `flags`, `angle`, `shade` and `palookup`
// go into the layer and `drawShade` goes to Draw; `a`, `stat` and `s` are the results expected.
struct LayerCase {
    const char* name;
    int32_t flags, angle, shade, drawShade;
    uint8_t palookup;
    int16_t a;  // what reaches rotatesprite
    uint8_t stat;
    int8_t s;
};
// googletest finds this overload by the type's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class LayerArgumentsTest : public ViewTest, public testing::WithParamInterface<LayerCase> {};

// Draws a layer through the animation and again by a direct engine call with the expected
// arguments, then compares whole pages. The mapping is thus checked by its picture, with no need
// to look into Draw.
TEST_P(LayerArgumentsTest, DrawsAsTheEngineCallItStandsFor) {
    const LayerCase& c = GetParam();
    zfa.nFrames = 1;
    TILE_FRAME& l = zfa.frames[0].layers[0] = Layer(1, 10, -5);
    l.flags = c.flags;
    l.angle = int16_t(c.angle);
    l.shade = int8_t(c.shade);
    l.palookup = c.palookup;

    clearview(0);
    zfa.Draw(0, c.drawShade, RS_SCALE);
    const Page drawn = Current();
    // Draws on a cleared screen with the arguments given. The layer's (10, -5) is added to (160,
    // 100), hence 170 and 95.
    auto call = [&](int16_t a, int8_t s, uint8_t stat) {
        clearview(0);
        rotatesprite(170 << 16, 95 << 16, 0x10000, a, 1, s, c.palookup, stat, 0, 0, kScreenW - 1,
                     kScreenH - 1);
        return Current();
    };
    const Page want = call(c.a, c.s, c.stat);
    EXPECT_EQ(drawn.pixels, want.pixels);
    // Two blank pages would be equal too, so the expected one must show something.
    EXPECT_NE(std::count(want.pixels.begin(), want.pixels.end(), 0), kScreenW * kScreenH);

    // The mapping the case tests makes a difference on screen.
    const int16_t plainA = int16_t(c.angle);
    // These are the arguments as they would be without the mapping. A shade of 120 + 20 = 140
    // would wrap to -116 as int8_t, where the case expects 127.
    const int8_t plainS = int8_t(c.shade + c.drawShade);
    const uint8_t plainStat = uint8_t(c.flags | RS_SCALE);
    // A case such as Plain maps to the same arguments and has no difference to show.
    if (plainA != c.a || plainS != c.s || plainStat != c.stat) {
        EXPECT_NE(call(plainA, plainS, plainStat).pixels, drawn.pixels);
    }
}

// The mirror bit 0x100 becomes a half turn, 1024 of 2048, with bit 0x04 toggled: 0x100 ends as
// 0x06, while 0x104 loses the bit and ends as 0x02. For the turned layer 1500 + 1024 = 2524, less
// 2048, is 476.
INSTANTIATE_TEST_SUITE_P(
    Layers, LayerArgumentsTest,
    testing::Values(LayerCase{"Plain", 0, 0, 0, 0, 0, 0, RS_SCALE, 0},
                    LayerCase{"MirrorIsHalfTurnAndFlip", 0x100, 0, 0, 0, 0, 1024, 0x06, 0},
                    LayerCase{"MirrorOfFlippedIsHalfTurn", 0x104, 0, 0, 0, 0, 1024, 0x02, 0},
                    LayerCase{"MirrorOfTurnedWraps", 0x100, 1500, 0, 0, 0, 476, 0x06, 0},
                    LayerCase{"ShadeClampedHigh", 0, 0, 120, 20, 0, 0, RS_SCALE, 127},
                    LayerCase{"ShadeClampedLow", 0, 0, -120, -20, 0, 0, RS_SCALE, -128},
                    LayerCase{"ShadeAdded", 0, 0, 10, 5, 0, 0, RS_SCALE, 15},
                    LayerCase{"Palookup", 0, 0, 0, 0, 9, 0, RS_SCALE, 0},
                    LayerCase{"TopLeftAndHighBitsDropped", 0x210, 0, 0, 0, 0, 0, 0x12, 0},
                    LayerCase{"AngleKept", 0, 300, 0, 0, 0, 300, RS_SCALE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, DrawShowsTheFrameOfTheTime) {
    ThreeFrames(5);
    // The ticks sit on both sides of a change of frame: 4 is the last of frame 0, 5 the first of
    // frame 1, and 14 the last of the animation.
    const struct {
        int32_t ticks;
        int frame;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {14, 2}};
    for (auto c : cases) {
        clearview(0);
        zfa.Draw(c.ticks, 0, RS_SCALE);
        EXPECT_EQ(FrameShown(Current()), c.frame) << c.ticks;
    }
}

TEST_F(ViewTest, LayersAreDrawnInOrderAndEmptyOnesSkipped) {
    zfa.nFrames = 1;
    TILE_FRAME* layers = zfa.frames[0].layers;
    layers[0] = Layer(2);
    layers[1] = Layer(0);  // empty, yet would cover both
    // Sixteen times the size in 16.16.
    layers[1].zoom = 0x100000;
    layers[2] = Layer(3, 2, 0);
    layers[3] = Layer(-4);

    clearview(0);
    zfa.Draw(0, 0, RS_SCALE);
    const Page drawn = Current();
    clearview(0);
    // The reference draws layers 0 and 2 alone, so the negative id must be skipped just as the
    // zero is.
    rotatesprite(160 << 16, 100 << 16, 0x10000, 0, 2, 0, 0, RS_SCALE, 0, 0, 639, 399);
    rotatesprite(162 << 16, 100 << 16, 0x10000, 0, 3, 0, 0, RS_SCALE, 0, 0, 639, 399);
    EXPECT_EQ(drawn.pixels, Current().pixels);
    // Doubled, tile 2 covers columns 312 to 327 and tile 3, two units further right, 316 to 331.
    // Column 313 belongs to the first alone; at 326 they overlap and the order decides.
    EXPECT_EQ(drawn.At(313, 200), ShadeOf(0, 0, kFrameColor[0]));
    EXPECT_EQ(drawn.At(326, 200), ShadeOf(0, 0, kFrameColor[1])) << "the later layer on top";
}

TEST_F(ViewTest, PositionsBeyondTheEngineRangeAreNotDrawn) {
    zfa.nFrames = 1;
    TILE_FRAME* layers = zfa.frames[0].layers;
    layers[0] = Layer(2, 40000, 0);  // 40160 x 65536 does not fit
    // Here adding 160 already overflows 32 bits, before the shift to 16.16 can.
    layers[1] = Layer(2, INT32_MAX, 0);
    layers[2] = Layer(2, 0, INT32_MIN);
    // A layer within range comes last, to show that the ones refused do not end the drawing of the
    // frame.
    layers[3] = Layer(3);
    clearview(0);
    zfa.Draw(0, 0, RS_SCALE);
    const Page drawn = Current();
    clearview(0);
    rotatesprite(160 << 16, 100 << 16, 0x10000, 0, 3, 0, 0, RS_SCALE, 0, 0, 639, 399);
    EXPECT_EQ(drawn.pixels, Current().pixels);
}

// The assertion report of a child that runs `body`.
template <typename F>
std::string AssertionOf(const TempDir& dir, F body) {
    // EXPECT_EXIT looks at the child's stderr, while the assertion text goes to stdout, so the
    // child sends stdout into a file that the parent reads afterwards. A body that returns exits
    // with 0 and a file that cannot be opened with 99; the test accepts nothing but 1, the exit of
    // a failed assertion.
    const std::string out = dir / "assert.txt";
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _exit(99);
            body();
            _exit(0);
        },
        testing::ExitedWithCode(1), "");
    return ReadText(out);
}

TEST_F(ViewTest, DrawAssertsTheTicksAndTheFrame) {
    ThreeFrames(5);
    // The four backslashes are two in the regular expression, which match the single one in the
    // text. The line number is left open, so that edits to the sources do not break the test.
    const std::string frame =
        "Assertion failed: nFrame >= 0 && nFrame < nFrames in file src\\\\zfa at line [0-9]+\n";
    // Tick 15 is the first beyond three frames of 5 and gives frame 3.
    EXPECT_THAT(AssertionOf(dir, [&] { zfa.Draw(15, 0, RS_SCALE); }), testing::MatchesRegex(frame));
    // Tick -5 gives frame -1. With -1 the test would miss its aim, since -1 / 5 is 0 in C++.
    EXPECT_THAT(AssertionOf(dir, [&] { zfa.Draw(-5, 0, RS_SCALE); }), testing::MatchesRegex(frame));
    // With zero ticks per frame this assertion has to be reported in place of the one on the
    // frame, as the index cannot be worked out by dividing.
    zfa.ticksPerFrame = 0;
    EXPECT_THAT(AssertionOf(dir, [&] { zfa.Draw(0, 0, RS_SCALE); }),
                testing::MatchesRegex(
                    "Assertion failed: ticksPerFrame > 0 in file src\\\\zfa at line [0-9]+\n"));
}

// ---- playback

TEST_F(ViewTest, PlayingOnceEndsAfterTheDuration) {
    ThreeFrames(5);
    std::vector<int> frames, times;
    // The step moves the clock by one tick a page, so the play shows times 0 to 14 and ends with
    // the clock at 15. A step that left the clock alone would keep the play at time 0.
    step = [&](int, const Page& page) {
        frames.push_back(FrameShown(page));
        times.push_back(TimeShown());
        Ticks(1);
    };
    PlayIt(false);
    EXPECT_EQ(gGameClock, 15);
    ASSERT_EQ(times.size(), 15u);
    for (int t = 0; t < 15; t++) {
        EXPECT_EQ(times[t], t);
        EXPECT_EQ(frames[t], t / 5) << t;
    }
    // Watching an animation does not mark it as changed.
    EXPECT_EQ(isModified, 0);
}

TEST_F(ViewTest, LoopingWrapsWithTheRemainderUntilEsc) {
    ThreeFrames(5);
    std::vector<int> frames, times;
    step = [&](int n, const Page& page) {
        frames.push_back(FrameShown(page));
        times.push_back(TimeShown());
        if (n == 9) kbcKeyEvent(0x01, true);  // and held down
        Ticks(4);
    };
    PlayIt(true);
    // The clock moves 4 ticks a page. After 12 comes 16, which is 1 past the 15 ticks of the
    // animation, and after 13 comes 17, which is 2; a wrap to 0 would lose these remainders. The
    // tenth page, where Esc goes down, is the last.
    EXPECT_EQ(times, (std::vector<int>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6}));
    for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(frames[i], times[i] / 5) << i;
    EXPECT_EQ(keystatus[0x01], 0) << "Esc reads as released";
}

TEST_F(ViewTest, NoFramesEndAtOnceOrShowAnEmptyViewUntilEsc) {
    step = [&](int, const Page&) { ADD_FAILURE() << "a page without loop"; };
    // With no frames and no loop the play returns before it shows a page, so the step must not
    // run.
    PlayIt(false);
    EXPECT_EQ(shown, 0);

    std::vector<Page> pages;
    // Esc on the third page ends the loop. The time stays at 0:000 although the clock moves 3
    // ticks a page.
    step = [&](int n, const Page& page) {
        pages.push_back(page);
        if (n == 2) Tap(0x01);
        Ticks(3);
    };
    PlayIt(true);
    ASSERT_EQ(pages.size(), 3u);
    for (const Page& page : pages) {
        EXPECT_TRUE(ShowsText(page, 512, 8, " 0:000  TPF= 5", 15));
        // Counts the pixels of colour 0 on the page and the others within the 14 characters of the
        // time line, 8 x 8 pixels each. The two make up the whole page just when nothing is drawn
        // outside that strip.
        const size_t blank = std::count(page.pixels.begin(), page.pixels.end(), 0);
        size_t text = 0;
        for (int y = 8; y < 16; y++)
            for (int x = 512; x < 512 + 14 * 8; x++) text += page.At(x, y) != 0;
        EXPECT_EQ(blank + text, page.pixels.size()) << "nothing but the time line";
    }
}

TEST_F(ViewTest, TheTimeLineShowsSecondsAndTicks) {
    zfa.nFrames = 100;
    zfa.ticksPerFrame = 5;
    bool seen = false;
    step = [&](int n, const Page& page) {
        // Page 250 at one tick a page is 2 x 120 + 10 ticks. The animation lasts 100 x 5 = 500, so
        // the time has not wrapped by then.
        if (n == 250) {
            EXPECT_STREQ(buffer, " 2:010  TPF= 5");
            EXPECT_TRUE(ShowsText(page, 512, 8, " 2:010  TPF= 5", 15));
            seen = true;
            Tap(0x01);
        }
        Ticks(1);
    };
    PlayIt(true);
    EXPECT_TRUE(seen);
}

TEST_F(ViewTest, CtrlHalvesAndShiftQuartersTheSpeed) {
    // `ticks` is the animation time after 120 ticks of the clock. With both keys held the result
    // is Shift's 30, not a further halving to 15.
    const struct {
        const char* name;
        std::vector<uint8_t> held;
        int ticks;
    } cases[] = {
        {"none", {}, 120},     {"LShift", {0x2A}, 30}, {"RShift", {0x36}, 30},
        {"LCtrl", {0x1D}, 60}, {"RCtrl", {0x9D}, 60},  {"both", {0x1D, 0x2A}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zfa.nFrames = 100;
        zfa.ticksPerFrame = 5;
        for (uint8_t k : c.held) kbcKeyEvent(k, true);
        // The clock has run on during the case before, so the frame clock is brought level with
        // it; otherwise that time could count in this play.
        gFrameClock = gGameClock;
        int at120 = -1;
        step = [&](int n, const Page&) {
            if (n == 120) {
                at120 = TimeShown();
                Tap(0x01);
            }
            Ticks(1);
        };
        // Starts the page count afresh, so that page 120 means 120 ticks into this case.
        shown = 0;
        PlayIt(true);
        EXPECT_EQ(at120, c.ticks);
        // The keys go up and the stream is emptied, so that the next case does not start with this
        // one's modifiers or key presses.
        for (uint8_t k : c.held) kbcKeyEvent(k, false);
        keyFlushStream();
    }
}

TEST_F(ViewTest, MinusAndEqualsChangeTheSpeedLiveWithinLimits) {
    zfa.nFrames = 100;
    zfa.ticksPerFrame = 2;
    std::vector<int> tpf;
    step = [&](int n, const Page&) {
        tpf.push_back(zfa.ticksPerFrame);
        // The pages record 2 ticks, then 1 after the first minus; two more presses change nothing,
        // as 1 is the least. Equals on the fourth page brings 2 for the fifth, where Esc ends the
        // play.
        if (n < 3) Tap(0x0C);
        if (n == 3) Tap(0x0D);
        if (n == 4) Tap(0x01);
    };
    PlayIt(true);
    EXPECT_EQ(tpf, (std::vector<int>{2, 1, 1, 1, 2}));
    EXPECT_EQ(isModified, 1);

    // The same at the upper limit: equals must leave the value as it is.
    zfa.ticksPerFrame = kMaxTicksPerFrame;
    shown = 0;
    step = [&](int n, const Page&) {
        if (n == 0) Tap(0x0D);
        if (n == 1) Tap(0x01);
    };
    PlayIt(true);
    EXPECT_EQ(zfa.ticksPerFrame, kMaxTicksPerFrame);
}

TEST_F(ViewTest, ShorterFramesEndThePlayEarlier) {
    ThreeFrames(5);
    step = [&](int n, const Page&) {
        if (n == 0) Tap(0x0C);  // 4 ticks a frame from the next pass on
        Ticks(1);
    };
    PlayIt(false);
    EXPECT_EQ(zfa.ticksPerFrame, 4);
    // Three frames of 4 ticks end at 12, not at the 15 the play began with; the duration follows
    // the change while playing.
    EXPECT_EQ(gGameClock, 12);
}

TEST_F(ViewTest, AVeryLongAnimationStillEnds) {
    zfa.nFrames = kMaxFrames;
    // 1024 frames x 64 ticks. A duration held as 16.16 in 32 bits would come out as 0.
    zfa.ticksPerFrame = 64;  // 65,536 ticks: 2^32 in 16.16
    for (int f = 0; f < kMaxFrames; f++) zfa.frames[f].layers[0] = Layer(2);
    int last = -1;
    step = [&](int, const Page&) {
        last = TimeShown();
        Ticks(10000);
    };
    PlayIt(false);
    // At 10,000 ticks a page the pages show 0 to 60,000, seven in all; the next time, 70,000, lies
    // past the end at 65,536.
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(last, 60000);
}

// ---- status lines and overlays

TEST_F(ViewTest, TriggerAndSoundLines) {
    FRAME frame{};
    frame.triggerId = 42;
    frame.soundId = 1234;
    frame.volume = 200;
    frame.priority = 255;
    clearview(0);
    DrawEditFrame(&frame);
    const Page page = Current();
    EXPECT_TRUE(ShowsText(page, 0, 16, "Trigger:     42", 15));
    // 33 characters from 400 would pass the edge: the line ends at it instead.
    const std::string sound = "Snd:   1234  Vol:  200  Pri:  255";
    ASSERT_EQ(sound.size(), 33u);
    // 33 characters of 8 pixels are 264, so the line starts at 640 - 264 = 376.
    EXPECT_TRUE(ShowsText(page, kScreenW - 33 * 8, 16, sound, 15));

    // A trigger of 0 and a sound of -1 stand for none, and then neither line is drawn, whatever
    // volume and priority hold.
    frame.triggerId = 0;
    frame.soundId = -1;
    clearview(0);
    DrawEditFrame(&frame);
    const Page none = Current();
    EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0), kScreenW * kScreenH);
}

TEST_F(ViewTest, StatusTextsKeepTheirPlaceWhenTheyFit) {
    // Ten characters take 80 pixels: from 560 they end exactly at the edge and stay, from 561 they
    // are moved back by one. Two characters at 639 are moved to 640 - 16 = 624.
    const struct {
        int32_t x;
        const char* text;
        int32_t at;
    } cases[] = {
        {512, "0123456789", 512}, {560, "0123456789", 560}, {561, "0123456789", 560},
        {600, "ab", 600},         {639, "ab", 624},         {0, "x", 0},
    };
    for (auto c : cases) {
        clearview(0);
        DrawStatusText(c.x, 24, c.text);
        EXPECT_TRUE(ShowsText(Current(), c.at, 24, c.text, 15)) << c.x << " " << c.text;
    }
}

TEST_F(ViewTest, OriginCrossLeavesItsCentreFree) {
    zfa.x = 160;
    zfa.y = 100;
    clearview(0);
    zfa.DrawOrigin(12);
    const Page page = Current();
    // The set holds the pixels of the cross: from 2 to 12 away sideways and from 2 to 10 up and
    // down, so the centre and its direct neighbours stay free. The whole page is compared, which
    // catches stray pixels too.
    std::set<std::pair<int, int>> want;
    for (int d = 2; d <= 12; d++) want.insert({320 - d, 200}), want.insert({320 + d, 200});
    for (int d = 2; d <= 10; d++) want.insert({320, 200 - d}), want.insert({320, 200 + d});
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            ASSERT_EQ(page.At(x, y), want.count({x, y}) ? 12 : 0) << x << "," << y;
}

TEST_F(ViewTest, OriginCrossIsClippedAndFarOriginsDrawNothing) {
    zfa.x = 0;
    zfa.y = 0;
    clearview(0);
    zfa.DrawOrigin(12);
    Page page = Current();
    EXPECT_EQ(page.At(2, 0), 12);
    EXPECT_EQ(page.At(12, 0), 12);
    EXPECT_EQ(page.At(0, 10), 12);
    // From the corner only the arms to the right and downwards remain: distances 2 to 12 make 11
    // pixels, 2 to 10 make 9.
    EXPECT_EQ(std::count(page.pixels.begin(), page.pixels.end(), 12), 11 + 9);

    // Doubling either value for the screen would overflow 32 bits, and a wrapped result could land
    // on the page.
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        zfa.x = zfa.y = v;
        clearview(0);
        zfa.DrawOrigin(12);
        page = Current();
        EXPECT_EQ(std::count(page.pixels.begin(), page.pixels.end(), 12), 0) << v;
    }
}

// One layer and the outline expected for it, in screen pixels with all four sides inclusive.
struct BoxCase {
    const char* name;
    int32_t id, x, y, zoom, flags;
    int32_t left, top, right, bottom;  // expected, by hand
};
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class HighlightTest : public ViewTest, public testing::WithParamInterface<BoxCase> {};

// Origin (100, 50). Tile 5: 10 x 6, picture offsets +2, -1; tile 6: 31 x 17.
TEST_P(HighlightTest, BoxOnePixelOutsideTheTile) {
    const BoxCase& c = GetParam();
    zfa.x = 100;
    zfa.y = 50;
    TILE_FRAME layer = Layer(c.id, c.x, c.y);
    layer.zoom = c.zoom;
    layer.flags = c.flags;
    layer.angle = 512;  // not taken into account
    clearview(0);
    zfa.HighlightFrame(&layer);
    const Page page = Current();
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++) {
            // A pixel is on the outline when it lies on one of the four sides and within that
            // side's length. Everything else must be 0, so a filled box fails as well.
            const bool edge = ((y == c.top || y == c.bottom) && x >= c.left && x <= c.right) ||
                              ((x == c.left || x == c.right) && y >= c.top && y <= c.bottom);
            ASSERT_EQ(page.At(x, y), edge ? 8 : 0) << x << "," << y;
        }
}

// Right and bottom are the first pixels past the tile. In PictureOffsets the tile starts at unit
// 98 and is 10 wide, so it ends before 2 x 108 = 216; its rows start at 53 and are 6 high, which
// gives 2 x 59 = 118. In HalfZoom the left side is 2 x (100 - 7) - 1 = 185 and the right 2 x (93 +
// 15) = 216.
INSTANTIATE_TEST_SUITE_P(
    Boxes, HighlightTest,
    testing::Values(
        // hot spot (5 + 2, 3 - 1): left 2 (105 - 7) - 1, top 2 (55 - 2) - 1
        BoxCase{"PictureOffsets", 5, 5, 5, 0x10000, 0, 195, 105, 216, 118},
        BoxCase{"TopLeft", 5, 5, 5, 0x10000, kFlagTopLeft, 209, 109, 230, 122},
        // hot spot (15, 8), halves truncated
        BoxCase{"OddSize", 6, 0, 0, 0x10000, 0, 169, 83, 232, 118},
        // m(15) = 7, m(8) = 4, m(31) = 15, m(17) = 8
        BoxCase{"HalfZoom", 6, 0, 0, 0x8000, 0, 185, 91, 216, 108},
        BoxCase{"DoubleZoom", 6, 0, 0, 0x20000, 0, 139, 67, 264, 136},
        BoxCase{"MirrorIgnored", 5, 5, 5, 0x10000, kFlagFlipX | kFlagFlipY, 195, 105, 216, 118},
        // ids beyond the tables have no size: a 2 x 2 box at the layer's point
        BoxCase{"IdBeyondTables", 70000, 5, 5, 0x10000, 0, 209, 109, 210, 110}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, HighlightOfHugeValuesStaysInRange) {
    zfa.x = INT32_MAX;
    zfa.y = INT32_MIN;
    // Origin and position add up to far more than 32 bits hold, in both directions; nothing may
    // wrap back onto the screen.
    TILE_FRAME layer = Layer(6, INT32_MAX, INT32_MIN);
    layer.zoom = INT32_MAX;
    clearview(0);
    zfa.HighlightFrame(&layer);
    Page page = Current();
    EXPECT_EQ(std::count(page.pixels.begin(), page.pixels.end(), 0), kScreenW * kScreenH);

    // A box far larger than the screen around it: only what lies on screen.
    zfa.x = 160;
    zfa.y = 100;
    layer = Layer(6);
    // The zoom is close to 32768 times, which puts the four sides off the screen, so the page
    // stays blank.
    layer.zoom = INT32_MAX;
    clearview(0);
    zfa.HighlightFrame(&layer);
    page = Current();
    EXPECT_EQ(std::count(page.pixels.begin(), page.pixels.end(), 0), kScreenW * kScreenH);
}

TEST_F(ViewTest, HighlightAssertsAUsedLayer) {
    // An id of 0 marks an unused layer, which has no tile to outline.
    TILE_FRAME layer = Layer(0);
    EXPECT_THAT(AssertionOf(dir, [&] { zfa.HighlightFrame(&layer); }),
                testing::MatchesRegex(
                    "Assertion failed: f->id > 0 in file src\\\\zfaedit at line [0-9]+\n"));
}

// ---- the view's settings: magnification, onion skin, caption

// The extent of the pixels other than colour 0: left, top, right, bottom (inclusive).
std::array<int, 4> InkBox(const Page& page) {
    // The box starts inside out, so the first pixel found sets its four sides. A blank page
    // returns it unchanged, with left greater than right.
    std::array<int, 4> box{kScreenW, kScreenH, -1, -1};
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            if (page.At(x, y) != 0)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                       std::max(box[3], y)};
    return box;
}

// Runs its tests once for each factor given below.
class MagnifiedView : public ViewTest, public testing::WithParamInterface<int32_t> {
protected:
    void TearDown() override {
        // gView is global, so a factor left in it would reach the tests that run afterwards.
        gView = VIEW_STATE{};
        ViewTest::TearDown();
    }
};

TEST_P(MagnifiedView, ScalesPositionAndZoomAboutTheOrigin) {
    const int32_t m = GetParam();
    zfa.nFrames = 1;
    TILE_FRAME& l = zfa.frames[0].layers[0] = Layer(6, 12, -7);
    l.zoom = 0x18000;
    l.angle = 200;
    clearview(0);
    zfa.Draw(0, 0, RS_SCALE, m);
    const Page drawn = Current();
    clearview(0);
    // The layer's offset and its zoom are multiplied, the origin and the angle are not. At a
    // factor of 4 the layer goes to 160 + 48 = 208 and 100 - 28 = 72, with a zoom of 0x60000.
    rotatesprite((160 + 12 * m) << 16, (100 - 7 * m) << 16, 0x18000 * m, 200, 6, 0, 0, RS_SCALE, 0,
                 0, kScreenW - 1, kScreenH - 1);
    EXPECT_EQ(drawn.pixels, Current().pixels);
    EXPECT_NE(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0), kScreenW * kScreenH);
}

TEST_P(MagnifiedView, HighlightIsOnePixelOutsideTheTile) {
    const int32_t m = GetParam();
    // HighlightFrame has no parameter for the factor and takes it from gView, while Draw is given
    // it. Both need the same value here for the box to fit the tile.
    gView.magnification = m;
    const struct {
        int32_t id, x, y, zoom, flags;
    } layers[] = {
        {6, 12, -7, 0x10000, 0}, {5, -20, 9, 0x20000, 0}, {6, 3, 4, 0x10000, kFlagTopLeft}};
    for (const auto& c : layers) {
        SCOPED_TRACE(c.id);
        zfa.nFrames = 1;
        TILE_FRAME& l = zfa.frames[0].layers[0] = Layer(c.id, c.x, c.y);
        l.zoom = c.zoom;
        l.flags = c.flags;
        clearview(0);
        zfa.Draw(0, 0, RS_SCALE, m);
        // The tile's extent is measured on the page, not worked out, so the test holds the two
        // drawings against each other. It needs tiles that are solid up to their edges and lie
        // wholly on screen.
        const std::array<int, 4> tile = InkBox(Current());
        clearview(0);
        zfa.HighlightFrame(&l);
        EXPECT_EQ(InkBox(Current()),
                  (std::array<int, 4>{tile[0] - 1, tile[1] - 1, tile[2] + 1, tile[3] + 1}));
    }
}

TEST_P(MagnifiedView, PlaybackIsMagnified) {
    const int32_t m = GetParam();
    gView.magnification = m;
    ThreeFrames(5);
    Page first;
    step = [&](int n, const Page& page) {
        if (n == 0) first = page;
        Tap(0x01);
    };
    PlayIt(true);
    // Rebuilds the first page by hand: the frame is enlarged, but the time line keeps its place
    // and size.
    clearview(0);
    zfa.Draw(0, 0, RS_SCALE, m);
    DrawStatusText(512, 8, " 0:000  TPF= 5");
    EXPECT_EQ(first.pixels, Current().pixels);
}

INSTANTIATE_TEST_SUITE_P(Factors, MagnifiedView, testing::Values(1, 2, 4));

TEST_F(ViewTest, AMagnifiedZoomBeyond16Dot16IsNotDrawn) {
    zfa.nFrames = 1;
    zfa.frames[0].layers[0] = Layer(2);
    zfa.frames[0].layers[0].zoom = 0x30000000;
    // This layer shows that the refusal concerns one layer and not the frame. Its offset of 1
    // becomes 4, hence 164 and 104, and its zoom 0x40000.
    zfa.frames[0].layers[1] = Layer(3, 1, 1);
    clearview(0);
    zfa.Draw(0, 0, RS_SCALE, 4);  // 0x30000000 x 4 does not fit
    const Page drawn = Current();
    clearview(0);
    rotatesprite(164 << 16, 104 << 16, 0x40000, 0, 3, 0, 0, RS_SCALE, 0, 0, kScreenW - 1,
                 kScreenH - 1);
    EXPECT_EQ(drawn.pixels, Current().pixels);
}

TEST_F(ViewTest, MagnificationAndOnionSkinSteps) {
    // The factor moves through 1, 2 and 4 and stops at both ends. Repeating k or K turns the onion
    // skin off, while the other of the two switches its kind: "kK" ends with both neighbours, "Kk"
    // with the previous one.
    const struct {
        const char* keys;  // z, Z (Shift), k, K (Shift)
        int32_t magnification;
        ONION_SKIN onion;
    } cases[] = {
        {"", 1, ONION_OFF},       {"z", 2, ONION_OFF},   {"zz", 4, ONION_OFF},
        {"zzz", 4, ONION_OFF},    {"zzZ", 2, ONION_OFF}, {"Z", 1, ONION_OFF},
        {"k", 1, ONION_PREVIOUS}, {"kk", 1, ONION_OFF},  {"K", 1, ONION_BOTH},
        {"KK", 1, ONION_OFF},     {"kK", 1, ONION_BOTH}, {"Kk", 1, ONION_PREVIOUS},
    };
    for (const auto& c : cases) {
        gView = VIEW_STATE{};
        for (const char* k = c.keys; *k; k++) {
            if (*k == 'z' || *k == 'Z') ViewStepMagnification(*k == 'z' ? 1 : -1);
            if (*k == 'k' || *k == 'K') ViewToggleOnion(*k == 'K');
        }
        EXPECT_EQ(gView.magnification, c.magnification) << c.keys;
        EXPECT_EQ(gView.onion, c.onion) << c.keys;
    }
    gView = VIEW_STATE{};
}

TEST_F(ViewTest, DragMotionIsInAnimationUnits) {
    // Motion is divided by the factor, rounding down, and the remainder waits for the next call.
    // At 4, a motion of -1 gives -1 and keeps 3; then 3 - 4 = -1 gives -1 and keeps 3 again; then
    // 3 + 5 = 8 gives 2. Cutting off towards zero would give 0 for the first.
    const struct {
        int32_t magnification;
        std::vector<int32_t> motion, units;
    } cases[] = {
        {1, {3, -2, 0, 7}, {3, -2, 0, 7}},
        {2, {3, 1, 1, -1, -1, -1}, {1, 1, 0, 0, -1, 0}},
        {4, {1, 1, 1, 1, 9, -3}, {0, 0, 0, 1, 2, -1}},
        {4, {-1, -4, 5}, {-1, -1, 2}},
    };
    for (const auto& c : cases) {
        gView = VIEW_STATE{};
        gView.magnification = c.magnification;
        std::vector<int32_t> ux, uy;
        for (int32_t d : c.motion) {
            // The second axis gets the opposite motion, which shows that each axis keeps a
            // remainder of its own.
            int32_t dx = d, dy = -d;
            ViewDragMotion(&dx, &dy);
            ux.push_back(dx);
            uy.push_back(dy);
        }
        EXPECT_EQ(ux, c.units) << c.magnification;
        int32_t sum = 0, units = 0;
        for (size_t i = 0; i < c.motion.size(); i++) sum += c.motion[i], units += uy[i];
        // The units handed out, times the factor, plus what still waits in restY must equal the
        // whole motion, here the negated sum.
        EXPECT_EQ(units * c.magnification + gView.restY, -sum) << "nothing is lost";
    }
    gView = VIEW_STATE{};
}

TEST_F(ViewTest, CaptionShowsTheSettingsAndTheFirstHint) {
    const char* hint = "  V picks a tile, F1 lists the keys";
    // Normal size and no onion skin add nothing to the caption. The other parts come in a fixed
    // order: onion skin, factor, and the hint last, which needs an animation without frames.
    const struct {
        int32_t frames, magnification;
        ONION_SKIN onion;
        std::string caption;
    } cases[] = {
        {1, 1, ONION_OFF, ""},
        {0, 1, ONION_OFF, hint},
        {3, 2, ONION_OFF, "  [2x]"},
        {3, 1, ONION_PREVIOUS, "  [onion skin]"},
        {3, 4, ONION_BOTH, "  [onion skin, next too]  [4x]"},
        {0, 4, ONION_PREVIOUS, std::string("  [onion skin]  [4x]") + hint},
    };
    for (const auto& c : cases) {
        zfa.nFrames = c.frames;
        gView.magnification = c.magnification;
        gView.onion = c.onion;
        EXPECT_EQ(ViewCaption(), c.caption);
    }
    gView = VIEW_STATE{};
}

// Frame f shows tile 2 + f at (20 f, 10 f) from the origin; the translucency
// table is one that shows.
class OnionSkinTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        zfa.nFrames = 3;
        // Steps of 20 and 10 units keep the 8 x 8 tiles apart, so a neighbour can be seen beside
        // the frame.
        for (int f = 0; f < 3; f++) zfa.frames[f].layers[0] = Layer(2 + f, 20 * f, 10 * f);
        UseVisibleTranslucency();
    }
    void TearDown() override {
        gView = VIEW_STATE{};
        ViewTest::TearDown();
    }
};

TEST_F(OnionSkinTest, NeighboursAreDrawnTranslucentAndDarkerUnderTheFrame) {
    struct Drawn {
        int frame;
        bool skin;
    };
    // The neighbours come first, the previous before the next, and the frame itself last, so that
    // it lies on top. One that does not exist is left out: frame 0 has no previous and frame 2 no
    // next.
    const struct {
        ONION_SKIN onion;
        int32_t frame, magnification;
        std::vector<Drawn> want;  // in drawing order
    } cases[] = {
        {ONION_OFF, 1, 1, {{1, false}}},
        {ONION_PREVIOUS, 1, 1, {{0, true}, {1, false}}},
        {ONION_BOTH, 1, 1, {{0, true}, {2, true}, {1, false}}},
        {ONION_PREVIOUS, 0, 1, {{0, false}}},
        {ONION_BOTH, 2, 1, {{1, true}, {2, false}}},
        {ONION_PREVIOUS, 3, 1, {{2, true}}},  // the empty slot: only the skin
        {ONION_OFF, 3, 1, {}},
        {ONION_BOTH, 1, 2, {{0, true}, {2, true}, {1, false}}},
        {ONION_PREVIOUS, 2, 4, {{1, true}, {2, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onion << " at " << c.frame << " x" << c.magnification);
        gView.onion = c.onion;
        gView.magnification = c.magnification;
        clearview(0);
        // DrawView takes a frame number, not ticks, and reads the onion skin and the factor from
        // gView.
        DrawView(c.frame);
        const Page drawn = Current();
        clearview(0);
        const int32_t m = c.magnification;
        // A skin differs from a plain frame by a shade of 16 and the RS_TRANS bit. Its offset is
        // enlarged as well: frame 1 at a factor of 4 goes to 160 + 80 = 240 and 100 + 40 = 140.
        for (const Drawn& d : c.want)
            rotatesprite((160 + 20 * d.frame * m) << 16, (100 + 10 * d.frame * m) << 16,
                         0x10000 * m, 0, int16_t(2 + d.frame), int8_t(d.skin ? 16 : 0), 0,
                         uint8_t(RS_SCALE | (d.skin ? RS_TRANS : 0)), 0, 0, kScreenW - 1,
                         kScreenH - 1);
        EXPECT_EQ(drawn.pixels, Current().pixels);
    }
}

TEST_F(OnionSkinTest, TheSkinDiffersFromThePlainFrame) {
    gView.onion = ONION_PREVIOUS;
    clearview(0);
    DrawView(1);
    const Page skinned = Current();
    clearview(0);
    zfa.Draw(0, 0, RS_SCALE);
    // Tick 5 is the start of frame 1, drawn here over frame 0 with neither of them as a skin.
    zfa.Draw(5, 0, RS_SCALE);
    const Page plain = Current();
    // Frame 0's square at 320, 200 is darker and blended; frame 1's is the same.
    EXPECT_NE(skinned.At(320, 200), plain.At(320, 200));
    // Darker must not mean gone: the skin still has to leave something on the page.
    EXPECT_NE(skinned.At(320, 200), 0);
    EXPECT_EQ(skinned.At(360, 220), plain.At(360, 220));
}

TEST_F(OnionSkinTest, LayersTheFrameDrawsAgainChangeNothingOfThePicture) {
    // Frame 0 under frame 1: the same opaque layers, a translucent one, one moved
    // and one mirrored; the picture is that of every layer drawn in order.
    const auto layers = [](int f) {
        // What `f` changes decides whether a skin layer matters. Layer 3 moves by one unit and
        // layer 4 is mirrored, so their skins can show beside the frame's own.
        std::vector<TILE_FRAME> l = {Layer(6, -10, -5), Layer(1, 4, 3), Layer(5, 2, 8),
                                     Layer(2, 30 + f, 0), Layer(1, -20, 10)};
        // A translucent layer lets what lies beneath show through, so its skin counts even at the
        // same place. An opaque one covers its skin whatever shade or palookup that has.
        l[2].flags = kFlagTranslucent;
        l[4].flags = f ? kFlagFlipX : 0;
        l[1].shade = int8_t(5 * f);  // colours only
        l[1].palookup = uint8_t(f);
        return l;
    };
    for (int f = 0; f < 2; f++) {
        // Clears the layer that SetUp put there and leaves those after the five empty.
        zfa.frames[f] = FRAME{};
        const auto l = layers(f);
        std::copy(l.begin(), l.end(), zfa.frames[f].layers);
    }
    for (int32_t m : {1, 2, 4}) {
        gView.onion = ONION_PREVIOUS;
        gView.magnification = m;
        clearview(0);
        DrawView(1);
        const Page drawn = Current();
        clearview(0);
        // The reference leaves nothing out: frame 0's five layers as skins, then frame 1 on top.
        // If DrawView skips a skin layer, the page must still come out the same.
        for (const TILE_FRAME& l : layers(0)) zfa.DrawLayer(&l, 16, RS_SCALE | RS_TRANS, m);
        zfa.Draw(5, 0, RS_SCALE, m);
        EXPECT_EQ(drawn.pixels, Current().pixels) << m;
    }
}

}  // namespace
