// The editor's view additions on its own screen: the frame strip, the command
// loop with the view keys, the key help window and the title.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "editloop.h"
#include "editordata.h"
#include "editorscreen.h"
#include "gui.h"
#include "guifixture.h"
#include "helpscreen.h"
#include "pc/mouse33.h"
#include "strip.h"
#include "toolkit/gfx.h"
#include "toolkit/mouse.h"
#include "view.h"

namespace {

constexpr uint8_t kEsc = 0x01, kK = 0x25, kZ = 0x2C, kTab = 0x0F, kF1 = 0x3B, kLShift = 0x2A;
constexpr int kStripTop = kScreenH - kStripCellHeight;

// Tiles 1..3: 16 x 16 of one colour each; translucent draws show.
class EditViewTest : public EditorScreenTest {
protected:
    Bytes font = guitest::TestFont();

    void SetUp() override {
        EditorScreenTest::SetUp();
        LoadTiles({Solid(0, 0, 0), Solid(16, 16, 150), Solid(16, 16, 160), Solid(16, 16, 170)});
        guitest::OpenGuiOverScreen(font, kScreenW, kScreenH);
        Mouse::X = 600;  // away from the strip and the help window
        Mouse::Y = 20;
        gfxSetClip(0, 0, kScreenW, kScreenH);
        SetBlinkOn();
        UseVisibleTranslucency();
        gView = VIEW_STATE{};
        gZFAName[0] = 0;
        NewAnimation();
    }
    void TearDown() override {
        mouseDriverButtons(0);
        Mouse::Read(1);
        gView = VIEW_STATE{};
        gGuiRes.~Resource();
        new (&gGuiRes) Resource();
        EditorScreenTest::TearDown();
    }

    // Three frames: tile 1 + f at (10 f, -5), frame 1 with a trigger, frame 2 with a sound.
    void ThreeFrames() {
        gZFA->nFrames = 3;
        for (int f = 0; f < 3; f++) gZFA->frames[f].layers[0] = Layer(1 + f, 10 * f, -5);
        gZFA->frames[1].triggerId = 4;
        gZFA->frames[2].soundId = 9;
        gZFA->frames[2].volume = 100;
    }

    // Runs the edit loop: page n is given to `check`, then the key of keys[n]
    // is tapped (' ' none; letters and digits by their keys, upper case with
    // Shift; '\t' Tab, '?' F1, '\x1b' Esc); after the last the loop is left with
    // Esc, changes dropped.
    void Run(const std::string& keys, std::function<void(int, const Page&)> check = nullptr) {
        step = [&](int n, const Page& page) {
            if (check) check(n, page);
            if (n < int(keys.size())) {
                TapKey(keys[size_t(n)]);
            } else if (n == int(keys.size())) {
                if (shiftPasses > 0) kbcKeyEvent(kLShift, false);
                shiftPasses = 0;
                isModified = 0;
                Tap(kEsc);
            }
        };
        shown = 0;
        if (!gZFA) NewAnimation();
        EditLoop();
        step = nullptr;
    }
    static void TapKey(char key) {
        static const std::map<char, uint8_t> scan = {
            {'1', 0x02},  {'2', 0x03}, {'k', kK},      {'K', kK},    {'z', kZ},   {'Z', kZ},
            {'\t', kTab}, {'?', kF1},  {'\x1b', kEsc}, {'\r', 0x1C}, {'v', 0xD0}, {'^', 0xC8},
            {'>', 0xD1},  {'<', 0xC9}, {'e', 0xCF},    {'h', 0xC7}};
        // Shift is a key of its own in the queue: it stays down for the pass that
        // takes it and the one that takes the shifted key (give it a ' ' after).
        if (shiftPasses > 0 && --shiftPasses == 0) kbcKeyEvent(kLShift, false);
        if (key == 'K' || key == 'Z') {
            kbcKeyEvent(kLShift, true);
            shiftPasses = 2;
        }
        if (key != ' ') Tap(scan.at(key));
    }
    // A new animation in the edit buffer, which the loop releases at its end.
    static void NewAnimation() {
        gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
        memset(static_cast<void*>(gZFA), 0, sizeof(EditZFA));
        gZFA->Reset();
    }

    // The picture `draw` makes over `under`; the page being drawn is left as it was.
    static Page Over(const Page& under, const std::function<void()>& draw) {
        const Page saved = Current();
        auto* p = reinterpret_cast<uint8_t*>(frameplace);
        std::memcpy(p, under.pixels.data(), under.pixels.size());
        draw();
        const Page result = Current();
        std::memcpy(p, saved.pixels.data(), saved.pixels.size());
        return result;
    }
    // The help window as the dialog paints it over `under` with line `first` at the top.
    static Page HelpOver(const Page& under, int32_t first) {
        return Over(under, [first] {
            KEYHELP help;
            help.list->first = first;
            Container root(0, 0, kScreenW, kScreenH);
            root.Insert(&help.window);
            help.window.left = (kScreenW - help.window.width) / 2;
            help.window.top = (kScreenH - help.window.height) / 2;
            root.Paint(0, 0, false);
            DrawMouseCursor(Mouse::X, Mouse::Y);
            root.Remove(&help.window);
        });
    }
    static inline int shiftPasses = 0;  // passes Shift stays down for
    static Page Blank() { return Page{Bytes(size_t(kScreenW) * kScreenH, 0)}; }
};

// ---- the strip

// The number of frame f in the engine's small font at (x, y) in `color`, nothing else ink.
bool ShowsNumber(const Page& page, int f, int x, int y, uint8_t color, uint8_t paper) {
    const std::string text = std::to_string(f);
    const Page want = [&] {
        uint8_t* p = reinterpret_cast<uint8_t*>(frameplace);
        const Bytes saved(p, p + kScreenW * kScreenH);
        std::memset(p, paper, saved.size());
        printext256(x, y, color, -1, text.c_str(), 1);
        Page w = Page{Bytes(p, p + saved.size())};
        std::memcpy(p, saved.data(), saved.size());
        return w;
    }();
    for (int r = y; r < y + 6; r++)
        for (int c = x; c < x + 4 * int(text.size()); c++)
            if (page.At(c, r) != want.At(c, r)) return false;
    return true;
}

TEST_F(EditViewTest, StripCellsShowNumbersTheCurrentFrameAndMarks) {
    ThreeFrames();
    clearview(0);
    DrawFrameStrip(1);
    const Page page = Current();
    for (int f = 0; f <= 3; f++) {
        SCOPED_TRACE(f);
        const int x0 = f * kStripCellWidth, x1 = x0 + kStripCellWidth - 1;
        const uint8_t paper = f == 1 ? 15 : f < 3 ? 8 : 0;
        EXPECT_EQ(page.At(x0 + 10, kScreenH - 1), f == 3 ? 8 : paper) << "the cell's paper";
        EXPECT_EQ(page.At(x1, kScreenH - 8), 0) << "a free column between cells";
        EXPECT_TRUE(ShowsNumber(page, f, x0 + 2, kStripTop + 2, f == 1 ? 0 : 15, paper));
        EXPECT_EQ(page.At(x0 + 3, kScreenH - 4), f == 1 ? 12 : paper) << "trigger mark";
        EXPECT_EQ(page.At(x1 - 4, kScreenH - 4), f == 2 ? 10 : paper) << "sound mark";
    }
    EXPECT_EQ(page.At(3 * kStripCellWidth, kStripTop), 8) << "the empty slot is outlined";
    // Nothing above the strip and nothing after the empty slot.
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            if (y < kStripTop || x >= 4 * kStripCellWidth) {
                ASSERT_EQ(page.At(x, y), 0) << x << "," << y;
            }
}

TEST_F(EditViewTest, StripScrollsToKeepTheCurrentFrameInView) {
    gZFA->nFrames = 100;  // 101 cells, 32 on the screen
    const struct {
        int32_t current, first;
    } cases[] = {{0, 0}, {16, 0}, {17, 1}, {50, 34}, {85, 69}, {100, 69}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(FrameStripCell(5, kScreenH - 1, c.current), c.first);
        EXPECT_EQ(FrameStripCell(31 * kStripCellWidth + 3, kStripTop, c.current), c.first + 31);
        clearview(0);
        DrawFrameStrip(c.current);
        const Page page = Current();
        EXPECT_TRUE(ShowsNumber(page, c.first, 2, kStripTop + 2, c.first == c.current ? 0 : 15,
                                c.first == c.current ? 15 : 8));
        const int at = (c.current - c.first) * kStripCellWidth;
        EXPECT_EQ(page.At(at + 10, kScreenH - 1), 15) << "the current frame is lit";
    }
}

TEST_F(EditViewTest, StripCellsAndWhatLiesOutside) {
    ThreeFrames();
    const struct {
        int32_t x, y, frame;
    } cases[] = {
        {0, kStripTop, 0},   {18, kScreenH - 1, 0},
        {20, kStripTop, 1},  {kStripCellWidth - 1, kStripTop, -1},
        {79, kStripTop, -1}, {60, kStripTop, 3},
        {80, kStripTop, -1}, {10, kStripTop - 1, -1},
        {10, kScreenH, -1},  {-1, kStripTop, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameStripCell(c.x, c.y, 0), c.frame) << c.x << "," << c.y;
}

// ---- the command loop

// The editor's screen as the command loop has always drawn it: frame 0 of
// ThreeFrames with layer 0 current and lit, drawn by the engine and the drawing library.
void DrawDefaultScreen() {
    clearview(0);
    rotatesprite(160 << 16, 95 << 16, 0x10000, 0, 1, 0, 0, RS_SCALE, 0, 0, 639, 399);
    gfxDrawText(464, 8, 15, " 0/ 3  Layer=0  TPF= 5", nullptr);
    gColor = 8;
    gfxHLine(200, 308, 318);
    gfxHLine(200, 322, 332);
    gfxVLine(320, 190, 198);
    gfxVLine(320, 202, 210);
    // The box one pixel outside the 16 x 16 tile: 2 (160 - 8) - 1, 2 (95 - 8) - 1.
    gfxHLine(173, 303, 336);
    gfxHLine(206, 303, 336);
    gfxVLine(303, 173, 206);
    gfxVLine(336, 173, 206);
    gfxDrawText(0, 8, 15, "Tile=   1   +0,  -5 Sh=  +0 Pal= 0 Zoom=   10000 Ang=   0", nullptr);
}

TEST_F(EditViewTest, TheDefaultScreenIsUnchanged) {
    ThreeFrames();
    Page first;
    Run({}, [&](int n, const Page& page) {
        if (n == 0) first = page;
    });
    EXPECT_EQ(first.pixels, Over(Blank(), DrawDefaultScreen).pixels);
    EXPECT_EQ(title, "ZFAEDIT - (new animation)");
}

TEST_F(EditViewTest, ViewKeysChangeThePictureAndTheTitleOnly) {
    // Each case: keys from frame 1, the view they give and the title.
    const struct {
        const char* keys;
        int32_t magnification;
        ONION_SKIN onion;
        const char* title;
    } cases[] = {
        {"2", 1, ONION_OFF, ""},
        {"2k", 1, ONION_PREVIOUS, "  [onion skin]"},
        {"2K ", 1, ONION_BOTH, "  [onion skin, next too]"},
        {"2kk", 1, ONION_OFF, ""},
        {"2z", 2, ONION_OFF, "  [2x]"},
        {"2zz", 4, ONION_OFF, "  [4x]"},
        {"2zzZ ", 2, ONION_OFF, "  [2x]"},
        {"2zzK ", 4, ONION_BOTH, "  [onion skin, next too]  [4x]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        gView = VIEW_STATE{};
        NewAnimation();
        ThreeFrames();
        const EditZFA before = *gZFA;
        Page last;
        std::string caption;
        Run(c.keys, [&](int, const Page& page) {
            last = page;
            caption = title;
        });
        EXPECT_EQ(gView.magnification, c.magnification);
        EXPECT_EQ(gView.onion, c.onion);
        EXPECT_EQ(caption, std::string("ZFAEDIT - (new animation)") + c.title);
        // Frame 1 over its skin, magnified, then the overlays the loop always draws.
        gZFA = const_cast<EditZFA*>(&before);
        const Page want = Over(Blank(), [&] {
            clearview(0);
            const int32_t m = c.magnification;
            auto draw = [&](int f, bool skin) {
                rotatesprite((160 + 10 * f * m) << 16, (100 - 5 * m) << 16, 0x10000 * m, 0,
                             int16_t(1 + f), int8_t(skin ? 16 : 0), 0,
                             uint8_t(RS_SCALE | (skin ? RS_TRANS : 0)), 0, 0, 639, 399);
            };
            if (c.onion != ONION_OFF) draw(0, true);
            if (c.onion == ONION_BOTH) draw(2, true);
            draw(1, false);
            DrawEditFrame(&before.frames[1]);
            DrawStatusText(464, 8, " 1/ 3  Layer=0  TPF= 5");
            gZFA->DrawOrigin(8);
            gZFA->HighlightFrame(&before.frames[1].layers[0]);
            DrawStatusText(0, 8, "Tile=   2  +10,  -5 Sh=  +0 Pal= 0 Zoom=   10000 Ang=   0");
        });
        gZFA = nullptr;
        EXPECT_EQ(last.pixels, want.pixels);
    }
}

TEST_F(EditViewTest, AClickOnTheStripGoesToTheFrameAndMovesNoLayer) {
    ThreeFrames();
    const EditZFA before = *gZFA;
    Page last;
    bool modified = true, same = false;
    // Tab, then the left button down on frame 2's cell and moved while held.
    Run("\t    ", [&](int n, const Page& page) {
        if (n == 1) {
            Mouse::X = 2 * kStripCellWidth + 5;
            Mouse::Y = kScreenH - 3;
            mouseDriverButtons(1);
        }
        if (n == 2 || n == 3) mouseDriverMove(40, 30);
        if (n == 4) mouseDriverButtons(0);
        last = page;
        modified = isModified;
        same = memcmp(gZFA->frames, before.frames, sizeof(FRAME) * 3) == 0;
    });
    EXPECT_TRUE(ShowsText(last, 464, 8, " 2/ 3  Layer=0  TPF= 5", 15));
    EXPECT_EQ(last.At(2 * kStripCellWidth + 10, kScreenH - 1), 15) << "frame 2 is lit";
    EXPECT_FALSE(modified);
    EXPECT_TRUE(same) << "no layer moved";
}

TEST_F(EditViewTest, WithoutTheStripAClickThereDragsTheLayer) {
    ThreeFrames();
    int32_t x = 0;
    Run("    ", [&](int n, const Page&) {
        if (n == 0) {
            Mouse::X = 2 * kStripCellWidth + 5;
            Mouse::Y = kScreenH - 3;
            mouseDriverButtons(1);
        }
        if (n == 1) mouseDriverMove(40, 0);
        if (n == 3) mouseDriverButtons(0);
        x = gZFA->frames[0].layers[0].x;
    });
    EXPECT_GT(x, 0);
}

TEST_F(EditViewTest, MagnifiedDragsMoveByTheMotionInAnimationUnits) {
    const struct {
        const char* keys;
        int32_t magnification;
    } cases[] = {{"    ", 1}, {"z    ", 2}, {"zz    ", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        gView = VIEW_STATE{};
        NewAnimation();
        ThreeFrames();
        const int pressAt = int(strlen(c.keys)) - 4;
        int32_t motion = 0, x = 0;
        Run(c.keys, [&](int n, const Page&) {
            if (n > pressAt + 1) motion += Mouse::dX2;  // what the loop's last read saw
            if (n == pressAt) mouseDriverButtons(1);
            if (n == pressAt + 1 || n == pressAt + 2) mouseDriverMove(27, 0);
            if (n == pressAt + 3) mouseDriverButtons(0);
            x = gZFA->frames[0].layers[0].x;
        });
        ASSERT_GT(motion, 4);
        EXPECT_EQ(x, motion / c.magnification);
    }
}

TEST_F(EditViewTest, TheTitleHintsWhileThereAreNoFrames) {
    std::vector<std::string> titles;
    Run("  ", [&](int, const Page&) { titles.push_back(title); });
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "ZFAEDIT - (new animation)  V picks a tile, F1 lists the keys");
    NewAnimation();
    ThreeFrames();
    titles.clear();
    Run("  ", [&](int, const Page&) { titles.push_back(title); });
    EXPECT_EQ(titles[0], "ZFAEDIT - (new animation)");
}

// ---- F1

TEST_F(EditViewTest, KeyHelpOpensScrollsAndClosesRestoringTheScreen) {
    for (const char close : {'\x1b', '\r', '?'}) {
        SCOPED_TRACE(int(close));
        NewAnimation();
        ThreeFrames();
        // Page 0 is the screen F1 opens over; pages 1.. show the window, scrolled by
        // Down, PgDn, End, Up, Home, PgUp; then the key that closes it.
        const std::string keys = std::string("?v>e^h<") + close + " ";
        std::vector<Page> pages;
        std::vector<bool> drawnAsWanted;  // pages 1..7, checked while the window is up
        Run(keys, [&](int n, const Page& page) {
            pages.push_back(page);
            if (n < 1 || n > 7) return;
            ASSERT_NE(pFont, nullptr) << "the dialog runs";
            const int32_t r = KEYHELP().list->Rows(), end = gHelpLineCount - r;
            ASSERT_GT(end, 1) << "the list is longer than the window";
            const int32_t first[] = {0, 1, std::min(1 + r, end), end, end - 1, 0, 0};
            drawnAsWanted.push_back(page.pixels == HelpOver(pages[0], first[n - 1]).pixels);
        });
        // Esc and Enter end the dialog at once; F1, taken by the list, is shown once more.
        const size_t restored = close == '?' ? 9 : 8;
        ASSERT_GE(pages.size(), restored + 2);
        EXPECT_EQ(drawnAsWanted, std::vector<bool>(7, true));
        if (close == '?') {
            EXPECT_EQ(pages[8].pixels, pages[7].pixels);
        }
        EXPECT_EQ(pages[restored].pixels, pages[0].pixels) << "restored byte for byte";
        EXPECT_EQ(pages[restored + 1].pixels, pages[0].pixels) << "and the editor goes on";
    }
}

TEST_F(EditViewTest, TheHelpListsEveryKeyOnceInItsGroups) {
    std::vector<std::string> groups;
    std::set<std::string> keys;
    for (int32_t i = 0; i < gHelpLineCount; i++) {
        const HELPLINE& l = gHelpLines[i];
        if (!l.key) {
            groups.push_back(l.text);
            continue;
        }
        EXPECT_TRUE(keys.insert(l.key).second) << l.key;
        EXPECT_STRNE(l.text, "");
    }
    EXPECT_EQ(groups,
              (std::vector<std::string>{"Frames", "Layers", "Placement", "Look", "Files", "View"}));
    for (const char* k : {"1 / 2",       "Home / End", "PgUp / PgDn",  "V",
                          "F",           "Ins",        "Del",          "T",
                          "R",           "X / Y",      ", / .",        "Pad/ / Pad*",
                          "Pad+ / Pad-", "Pad0",       "P / Alt+P",    "- / =",
                          "SpaceBar",    "Enter",      "F2 / Ctrl+F2", "F3",
                          "Esc",         "Ctrl+Z",     "Ctrl+Shift+Z", "D",
                          "Right click", "K",          "Shift+K",      "Z / Shift+Z",
                          "Tab",         "F1",         "F11",          "Ctrl+F10",
                          "PrintScreen", "O held",     "Left drag",    "Ctrl / Shift in play"})
        EXPECT_EQ(keys.count(k), 1u) << k;
}

}  // namespace
