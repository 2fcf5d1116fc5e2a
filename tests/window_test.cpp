// The window back-end under a private X server: key and mouse events turned
// into scan bytes and mickeys, and frames shown through the DAC.
#include "pc/window.h"

#include <gtest/gtest.h>
#include <unistd.h>
// After gtest: the X11 headers behind SDL_syswm.h define None and Bool.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/int386.h"
#include "pc/mouse33.h"
#include "pc/irq.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "testutil.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"
#include "xpixels.h"
#include "xvfb.h"

namespace {

// Scan bytes in the order the handler read them. It outlives each test, so SetUp clears it.
std::vector<uint8_t> gBytes;

// Stands in for the keyboard interrupt handler. It takes one byte from port 0x60, then writes 0x20
// to port 0x20, the end-of-interrupt command, without which a PC's interrupt controller holds back
// the next keyboard interrupt.
void RecordKeyboard() {
    gBytes.push_back(pcInp(0x60));
    pcOutp(0x20, 0x20);
}

// Calls the mouse driver with the function number in AX and the other registers zero. One block
// serves as input and output, so the answer overwrites the request. Function 0x03 gives the
// buttons in BX (bit 0 left, bit 1 right). Function 0x0B gives the motion in CX and DX as signed
// 16-bit counts and starts them again from zero.
REGS Mouse33(uint16_t function) {
    REGS regs{};
    regs.w.ax = function;
    int386(0x33, &regs, &regs);
    return regs;
}

// One event to be pushed. The key kinds use `key`, Motion uses x and y as relative movement, and
// Press and Release carry the SDL button number in x.
struct Input {
    enum Kind { Down, Repeat, Up, FocusLost, Close, Motion, Press, Release } kind;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    int x = 0, y = 0;  // motion, or the button
};

// One X server for the whole run.
Xvfb* gXvfb;
class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gXvfb = new Xvfb; }
    void TearDown() override {
        delete gXvfb;
        gXvfb = nullptr;
    }
};
// Registered during static initialisation, so before the tests start. The test framework owns the
// object and deletes it; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const gXEnvironment =
    ::testing::AddGlobalTestEnvironment(new XEnvironment);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, so it repeats this check
        // before it undoes anything.
        if (!gXvfb->ok()) GTEST_SKIP() << "no Xvfb to run a window in";
        pitUseVirtualClock();
        const char* why = "";
        DisplayBackend* backend = windowBackendCreate(&windowPlatform(), &why);
        ASSERT_NE(backend, nullptr) << why;
        displaySetBackend(backend);
        displayOpen(640, 400);
        ASSERT_NE(windowId(), 0u);
        oldKey_ = pcGetVect(0x09);
        pcSetVect(0x09, RecordKeyboard);
        Present();  // the window's own start-up events
        // The recording handler was already in place during that first frame, so whatever it
        // caught is dropped here.
        gBytes.clear();
        // Read for its side effect: the motion counters restart at zero.
        Mouse33(0x0B);
    }
    void TearDown() override {
        if (!gXvfb->ok()) return;
        pcSetVect(0x09, oldKey_);
        // The window is closed while its backend is still set; only then is the backend taken
        // away.
        displayClose();
        displaySetBackend(nullptr);
    }

    // Shows frame_, whose rows are 640 bytes apart. Queued SDL events are also handled here, so a
    // test pushes its input, presents, and only then looks at the result.
    void Present() { displayPresent(frame_.data(), 640); }

    // Queues an SDL event for the current window; nothing reaches the program until the next
    // Present. Fields not set here stay zero, so a Motion has only its relative part and its
    // absolute position reads 0, 0. A failed assertion leaves this function, not the calling test.
    void Push(const Input& in) {
        SDL_Event e{};
        switch (in.kind) {
            case Input::Down:
            case Input::Repeat:
            case Input::Up:
                e.type = in.kind == Input::Up ? SDL_KEYUP : SDL_KEYDOWN;
                e.key.windowID = windowId();
                e.key.state = in.kind == Input::Up ? SDL_RELEASED : SDL_PRESSED;
                // A held key is a further SDL_KEYDOWN that differs from the first only in this
                // flag.
                e.key.repeat = in.kind == Input::Repeat;
                e.key.keysym.scancode = in.key;
                break;
            case Input::FocusLost:
            case Input::Close:
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = windowId();
                e.window.event =
                    in.kind == Input::Close ? SDL_WINDOWEVENT_CLOSE : SDL_WINDOWEVENT_FOCUS_LOST;
                break;
            case Input::Motion:
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = windowId();
                e.motion.xrel = in.x;
                e.motion.yrel = in.y;
                break;
            case Input::Press:
            case Input::Release:
                e.type = in.kind == Input::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.windowID = windowId();
                e.button.button = uint8_t(in.x);
                break;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // The window as the X server shows it.
    std::vector<uint32_t> Screenshot(int& width, int& height) {
        SDL_SysWMinfo info;
        // SDL reads the version from the structure to learn which layout the caller was built
        // with, so it must be filled in before the query.
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(windowId()), &info));
        return XWindowPixels(info.info.x11.display, info.info.x11.window, width, height);
    }

    // One byte a pixel, each an index into the DAC; it starts as all zeros.
    std::vector<uint8_t> frame_ = std::vector<uint8_t>(640 * 400);
    PcInterruptHandler oldKey_ = nullptr;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::vector<uint8_t> bytes;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WindowKeys : public WindowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(WindowKeys, ScanBytes) {
    // The whole sequence is queued before a single Present, so the order of the bytes must survive
    // within one frame.
    for (const Input& in : GetParam().inputs) Push(in);
    Present();
    EXPECT_EQ(gBytes, GetParam().bytes);
}

Input Down(SDL_Scancode k) {
    return {Input::Down, k};
}
Input Up(SDL_Scancode k) {
    return {Input::Up, k};
}

// A release is the press byte with bit 7 set: A gives 0x1E, then 0x1E + 0x80 = 0x9E. Extended keys
// have 0xE0 before both bytes, and a repeat sends the press byte again. With Ctrl held, F10 leaves
// no bytes, so only 0x1D and 0x9D remain of the chord, while F10 alone gives 0x44 and 0xC4. On
// lost focus the held A and Shift are released as 0x9E and 0xAA, and the later real release of A
// adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Sdl, WindowKeys,
    ::testing::Values(
        Case{"Letter", {Down(SDL_SCANCODE_A), Up(SDL_SCANCODE_A)}, {0x1E, 0x9E}},
        Case{"Digit", {Down(SDL_SCANCODE_0), Up(SDL_SCANCODE_0)}, {0x0B, 0x8B}},
        Case{"RightCtrl",
             {Down(SDL_SCANCODE_RCTRL), Up(SDL_SCANCODE_RCTRL)},
             {0xE0, 0x1D, 0xE0, 0x9D}},
        Case{"KeypadEnter",
             {Down(SDL_SCANCODE_KP_ENTER), Up(SDL_SCANCODE_KP_ENTER)},
             {0xE0, 0x1C, 0xE0, 0x9C}},
        Case{"KeypadDivide", {Down(SDL_SCANCODE_KP_DIVIDE)}, {0xE0, 0x35}},
        Case{"Arrow", {Down(SDL_SCANCODE_UP), Up(SDL_SCANCODE_UP)}, {0xE0, 0x48, 0xE0, 0xC8}},
        Case{"Pause",
             {Down(SDL_SCANCODE_PAUSE), Up(SDL_SCANCODE_PAUSE)},
             {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        Case{"CtrlPauseIsBreak",
             {Down(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_PAUSE), Up(SDL_SCANCODE_PAUSE),
              Up(SDL_SCANCODE_LCTRL)},
             {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
        Case{"RepeatIsTypematic",
             {Down(SDL_SCANCODE_Q),
              {Input::Repeat, SDL_SCANCODE_Q},
              {Input::Repeat, SDL_SCANCODE_Q},
              Up(SDL_SCANCODE_Q)},
             {0x10, 0x10, 0x10, 0x90}},
        Case{"ReleaseWithoutPress", {Up(SDL_SCANCODE_A)}, {}},
        Case{"CtrlF10IsTheMouseReleaseKey",
             {Down(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_F10), Up(SDL_SCANCODE_F10),
              Up(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_F10), Up(SDL_SCANCODE_F10)},
             {0x1D, 0x9D, 0x44, 0xC4}},
        Case{"FocusLossReleasesHeldKeys",
             {Down(SDL_SCANCODE_A),
              Down(SDL_SCANCODE_LSHIFT),
              {Input::FocusLost},
              Up(SDL_SCANCODE_A)},
             {0x1E, 0x2A, 0x9E, 0xAA}},
        Case{"CloseIsEsc", {{Input::Close}}, {0x01, 0x81}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ReservedKeysReachNoProgram) {
    TempDir dir;
    // Pictures are saved in the current folder, so the test works inside a temporary one. Declared
    // after `dir`, this object is destroyed before it.
    ChangeDir in(dir.path());
    for (SDL_Scancode k : {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_F11, SDL_SCANCODE_F11}) {
        Push(Down(k));
        Push(Up(k));
        Present();
    }
    EXPECT_TRUE(gBytes.empty());
    // Three reserved keys were pressed but only PrintScreen saves a picture, so there is one file.
    // The next picture must take the next number and not overwrite it.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"TORVE000.PNG"}));
    Push(Down(SDL_SCANCODE_PRINTSCREEN));
    Present();
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"TORVE000.PNG", "TORVE001.PNG"}));
}

// The program hears of every PrintScreen: the name saved, or the one that
// could not be, with why.
TEST_F(WindowTest, PrintScreenTellsTheProgramWhatBecameOfThePicture) {
    // Static, so the listener can reach it without a capture. It keeps its contents if the test is
    // run again, hence the clear.
    static std::vector<std::pair<std::string, int>> told;
    told.clear();
    displaySetShotListener([](const char* name, int error) { told.emplace_back(name, error); });
    TempDir dir;
    {
        ChangeDir in(dir.path());
        Push(Down(SDL_SCANCODE_PRINTSCREEN));
        Present();
        // A folder gone from under the program takes no file, even for root.
        ASSERT_EQ(unlink((dir / "TORVE000.PNG").c_str()), 0);
        ASSERT_EQ(rmdir(dir.path().c_str()), 0);
        Push(Down(SDL_SCANCODE_PRINTSCREEN));
        Present();
    }
    displaySetShotListener(nullptr);
    using Told = std::vector<std::pair<std::string, int>>;
    // The first picture was unlinked, so the second attempt tries the same name again.
    EXPECT_EQ(told, (Told{{"TORVE000.PNG", 0}, {"TORVE000.PNG", ENOENT}}));
}

TEST_F(WindowTest, CapturedMotionBecomesMickeysWithFractionsCarried) {
    // Ctrl+F10 captures the mouse, which starts out free in each test.
    Push(Down(SDL_SCANCODE_LCTRL));
    Push(Down(SDL_SCANCODE_F10));
    Push(Up(SDL_SCANCODE_F10));
    Push(Up(SDL_SCANCODE_LCTRL));
    Present();  // motion queued before the capture is dropped
    // Two host units make one mickey here. Each event is worth 1.5 and -2.5, so the pair must give
    // 3 and -5; cutting off the fraction of each event would give 2 and -4.
    Push({Input::Motion, SDL_SCANCODE_UNKNOWN, 3, -5});
    Push({Input::Motion, SDL_SCANCODE_UNKNOWN, 3, -5});
    Present();
    int32_t x, y;
    EXPECT_FALSE(mouseDriverHostPointer(&x, &y)) << "the pointer moves by mickeys";
    REGS r = Mouse33(0x0B);
    EXPECT_EQ(int16_t(r.w.cx), 3);
    EXPECT_EQ(int16_t(r.w.dx), -5);

    Push({Input::Press, SDL_SCANCODE_UNKNOWN, SDL_BUTTON_LEFT});
    Push({Input::Press, SDL_SCANCODE_UNKNOWN, SDL_BUTTON_RIGHT});
    Present();
    // Both presses arrived in one frame, yet the first read shows the left button alone (1) and
    // the second shows both (1 + 2 = 3).
    EXPECT_EQ(Mouse33(0x03).w.bx, 1);  // one change a read
    EXPECT_EQ(Mouse33(0x03).w.bx, 3);
    Push({Input::Release, SDL_SCANCODE_UNKNOWN, SDL_BUTTON_LEFT});
    Present();
    EXPECT_EQ(Mouse33(0x03).w.bx, 2);

    // Ctrl+F10 frees the mouse: buttons up, and no more mickeys.
    Push(Down(SDL_SCANCODE_LCTRL));
    Push(Down(SDL_SCANCODE_F10));
    // Queued behind the F10 press in the same frame, so it must already count as motion of a free
    // mouse.
    Push({Input::Motion, SDL_SCANCODE_UNKNOWN, 40, 40});
    Present();
    // The right button was never released by an event; freeing the mouse lifts it.
    EXPECT_EQ(Mouse33(0x03).w.bx, 0);
    r = Mouse33(0x0B);
    EXPECT_EQ(r.w.cx, 0);
    EXPECT_EQ(r.w.dx, 0);
    EXPECT_TRUE(mouseDriverHostPointer(&x, &y));
}

// The window's size and where the picture stands in it.
SDL_Rect PictureRect() {
    int w, h;
    SDL_GetWindowSize(SDL_GetWindowFromID(windowId()), &w, &h);
    const int shownH = 480;  // 640 x 400 at 4:3
    SDL_Rect r{0, 0, w, h};
    // Compares w / h with 4 / 3 by cross-multiplying, in 64 bits. A window no wider than 4:3 is
    // filled across, with the spare space above and below; a wider one is filled in height. For
    // 1000 x 600, 480000 exceeds 384000, so the picture is 600 * 640 / 480 = 800 wide and starts
    // at x = 100.
    if (int64_t(w) * shownH <= int64_t(h) * 640)
        r.h = w * shownH / 640;
    else
        r.w = h * 640 / shownH;
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

TEST_F(WindowTest, FreePointerStandsWhereTheHostPointerIs) {
    const SDL_Rect r = PictureRect();
    struct Spot {
        int x, y;    // in the window
        int px, py;  // expected in the 640 x 400 picture
    };
    // The centre of each host pixel, scaled to the picture.
    auto expect = [&](int x, int y) {
        // Doubling keeps the half pixel in whole numbers: pixel d has its centre at (2d + 1) / 2.
        // In a picture 480 high, d = 7 gives 15 * 400 / 960 = 6 after rounding down. The clamp
        // keeps the result within the picture.
        return Spot{x, y,
                    int(std::clamp<int64_t>((int64_t(x - r.x) * 2 + 1) * 640 / (2 * r.w), 0, 639)),
                    int(std::clamp<int64_t>((int64_t(y - r.y) * 2 + 1) * 400 / (2 * r.h), 0, 399))};
    };
    const Spot spots[] = {expect(r.x, r.y), expect(r.x + r.w - 1, r.y + r.h - 1),
                          expect(r.x + r.w / 3, r.y + r.h / 2), expect(r.x + 1, r.y + 7)};
    // Gives the toolkit's pointer the picture's own range, so its position can be compared
    // directly with the expected spot.
    Mouse::SetRange(640, 400);
    for (const Spot& s : spots) {
        // Built by hand because a free pointer goes by the absolute position, which Push does not
        // set.
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId();
        e.motion.x = s.x;
        e.motion.y = s.y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Present();
        // Must be taken before Read moves the pointer, as the expected motion is the new position
        // less this one.
        const int32_t oldX = Mouse::X, oldY = Mouse::Y;
        Mouse::Read(1);
        EXPECT_EQ(Mouse::X, s.px) << s.x << ", " << s.y;
        EXPECT_EQ(Mouse::Y, s.py) << s.x << ", " << s.y;
        EXPECT_EQ(Mouse::dX2, s.px - oldX) << "the motion is the pointer's, unaccelerated";
        EXPECT_EQ(Mouse::dY2, s.py - oldY);
    }
    EXPECT_EQ(Mouse33(0x0B).w.cx, 0) << "no mickeys while free";

    // Outside the window (a drag past its edge) the pointer stays.
    int w, h;
    SDL_GetWindowSize(SDL_GetWindowFromID(windowId()), &w, &h);
    const int32_t lastX = Mouse::X, lastY = Mouse::Y;
    // Left of the window, below it, and at x = w, which is the first column outside since the last
    // one inside is w - 1.
    for (const auto& [x, y] : {std::pair(-5, h / 2), std::pair(w / 2, h + 5), std::pair(w, 0)}) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId();
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        Present();
        Mouse::Read(1);
        EXPECT_EQ(Mouse::X, lastX) << x << ", " << y;
        EXPECT_EQ(Mouse::Y, lastY) << x << ", " << y;
        EXPECT_EQ(Mouse::dX2, 0);
    }
}

TEST_F(WindowTest, AClickBetweenTwoReadsIsSeen) {
    for (uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) {
        const uint16_t bit = button == SDL_BUTTON_LEFT ? 1 : 2;
        Push({Input::Press, SDL_SCANCODE_UNKNOWN, button});
        Push({Input::Release, SDL_SCANCODE_UNKNOWN, button});
        Present();
        // Press and release were handled in one frame, so the button is already up. The first read
        // must still show it down, the second shows it up, and the third checks that the click is
        // not reported twice.
        EXPECT_EQ(Mouse33(0x03).w.bx, bit);
        EXPECT_EQ(Mouse33(0x03).w.bx, 0);
        EXPECT_EQ(Mouse33(0x03).w.bx, 0);
    }
}

// The title says how to free a captured mouse, and the host pointer hides
// where the program draws its own.
TEST_F(WindowTest, CaptureShowsInTheTitleAndPointer) {
    SDL_Window* window = SDL_GetWindowFromID(windowId());
    displaySetTitle("ZFAEDIT - A.ZFA");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "ZFAEDIT - A.ZFA");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // The call returns the previous setting, which is put back below so that the host pointer
    // shows again.
    const bool was = displaySetOwnPointer(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    displaySetOwnPointer(was);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // The same chord toggles: the first round captures and adds the hint, the second frees and
    // must remove it. This uses the right Ctrl key, where the motion test uses the left.
    for (const char* title : {"ZFAEDIT - A.ZFA (Ctrl+F10 frees the mouse)", "ZFAEDIT - A.ZFA"}) {
        Push(Down(SDL_SCANCODE_RCTRL));
        Push(Down(SDL_SCANCODE_F10));
        Push(Up(SDL_SCANCODE_F10));
        Push(Up(SDL_SCANCODE_RCTRL));
        Present();
        EXPECT_STREQ(SDL_GetWindowTitle(window), title);
    }
    // Neither SetUp nor TearDown touches the title, so the test clears it itself.
    displaySetTitle("");
}

// Keys that come and go within one frame reach the key queue each with the
// modifiers held as it went down.
TEST_F(WindowTest, KeysOfOneFrameKeepTheirModifiers) {
    // Takes RecordKeyboard off the vector before the key module is installed, as it would
    // otherwise read the bytes the key queue needs.
    pcSetVect(0x09, oldKey_);
    keyInstall();
    keyFlushStream();
    // Ctrl+F2, Shift+A, B.
    for (const Input& in :
         {Down(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_F2), Up(SDL_SCANCODE_F2),
          Up(SDL_SCANCODE_LCTRL), Down(SDL_SCANCODE_RSHIFT), Down(SDL_SCANCODE_A),
          Up(SDL_SCANCODE_A), Up(SDL_SCANCODE_RSHIFT), Down(SDL_SCANCODE_B), Up(SDL_SCANCODE_B)})
        Push(in);
    Present();
    // Ten events give five entries, because releases are not returned. By now every key is up
    // again, so the modifiers have to come from the moment of each press: A reports the right
    // Shift, while B, pressed after Shift was let go, reports none.
    const struct {
        uint8_t code, mods;
    } expected[] = {{kScanLCtrl, KM_LCTRL},
                    {kScanF2, KM_LCTRL},
                    {kScanRShift, KM_RSHIFT},
                    {0x1E, KM_RSHIFT},
                    {0x30, 0}};
    for (const auto& e : expected) {
        // keyGet comes first, since keyModifiers then answers for the key just taken. Once the
        // queue is empty keyGet returns 0.
        EXPECT_EQ(keyGet(), e.code);
        EXPECT_EQ(keyModifiers(), e.mods) << int(e.code);
    }
    EXPECT_EQ(keyGet(), 0);
    keyRemove();
}

// Unlike the tests that push SDL events, this one sends the keys through the X server, so the
// whole path from server to scan bytes is covered.
TEST_F(WindowTest, KeysFromTheXServer) {
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(windowId()), &info));
    const std::string xid = std::to_string(info.info.x11.window);
    // The window needs the focus before the keys are sent, and --sync makes xdotool wait until it
    // has it.
    const RunResult r = RunProgram(
        xdotool, {"windowfocus", "--sync", xid, "key", "--delay", "20", "a", "Right"}, ".");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> expected = {0x1E, 0x9E, 0xE0, 0x4D, 0xE0, 0xCD};
    // The events arrive in their own time, so frames are presented until enough bytes have come.
    // The limit of 300 ends the wait if they never do, and the comparison then fails.
    for (int frame = 0; frame < 300 && gBytes.size() < expected.size(); frame++) Present();
    EXPECT_EQ(gBytes, expected);
}

// The index goes to port 0x3C8 and then red, green and blue, in that order, to 0x3C9. Each
// component has 6 bits, 0 to 63.
void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pcOutp(0x3C8, index);
    pcOutp(0x3C9, r);
    pcOutp(0x3C9, g);
    pcOutp(0x3C9, b);
}

TEST_F(WindowTest, FrameAppearsThroughTheDac) {
    SetDac(1, 63, 0, 0);
    SetDac(2, 0, 32, 63);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) frame_[size_t(y * 640 + x)] = x < 320 ? 1 : 2;
    Present();
    int w, h;
    std::vector<uint32_t> shot = Screenshot(w, h);
    // Checked first, so the pixel indexes below stay inside the picture.
    ASSERT_EQ(shot.size(), size_t(w) * size_t(h));
    EXPECT_EQ(w * 3, h * 4) << "640 x 400 shown at 4:3";
    EXPECT_EQ(shot[size_t(h / 2) * size_t(w) + size_t(w / 4)], 0xFF0000u);
    // Six bits widen to eight by repeating the top bits: 63 becomes 0xFF, and 32 becomes 128 + 2 =
    // 0x82. The samples are taken at a quarter and three quarters of the width, well away from the
    // edge between the colours.
    EXPECT_EQ(shot[size_t(h / 2) * size_t(w) + size_t(w * 3 / 4)], 0x0082FFu);

    SetDac(2, 0, 63, 0);  // a changed DAC shows in the next frame
    // The frame's bytes are the same as before, so the window must be redrawn for the DAC's sake
    // alone.
    Present();
    shot = Screenshot(w, h);
    EXPECT_EQ(shot[size_t(h / 2) * size_t(w) + size_t(w * 3 / 4)], 0x00FF00u);
}

// A frame drawn over another, where only some rows changed, shows as the
// same frame drawn whole.
TEST_F(WindowTest, ChangedRowsShowAsTheWholeFrame) {
    SetDac(1, 63, 0, 0);
    SetDac(2, 0, 32, 63);
    SetDac(3, 10, 63, 20);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++)
            frame_[size_t(y * 640 + x)] = uint8_t(1 + (x / 7 + y / 3) % 3);
    Present();
    // Only these rows are rewritten, which leaves the rest of the earlier frame to stand as it was
    // drawn.
    for (int y : {0, 1, 57, 58, 200, 398, 399})  // rows apart, together and at the edges
        for (int x = 0; x < 640; x++) frame_[size_t(y * 640 + x)] = uint8_t(1 + (x + y) % 3);
    Present();
    int w, h;
    const std::vector<uint32_t> changed = Screenshot(w, h);
    // The exposure forces a full redraw of the same bytes, and that second picture is the
    // reference for the first.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId();
    e.window.event = SDL_WINDOWEVENT_EXPOSED;  // drawn whole again
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Present();
    EXPECT_TRUE(changed == Screenshot(w, h));
}

DisplayBackend* MakeWindow(const char** why) {
    return windowBackendCreate(&windowPlatform(), why);
}

// Each case in a fresh process, which starts SDL anew.
TEST(WindowChoice, NoWindowWithoutADisplay) {
    // In this style the child runs the test program again from the start instead of continuing
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* display;  // DISPLAY, null for unset
        const char* message;
    };
    // The messages are matched as regular expressions, hence the escaped brackets.
    const Case cases[] = {
        {nullptr,
         "cannot open a window: no display \\(DISPLAY is not set\\); "
         "TORVE_DISPLAY=null runs without one"},
        {":99", "cannot open a window: the display :99 does not answer"},
    };
    // A live server there would let the second case open a window.
    if (FileExists("/tmp/.X11-unix/X99")) GTEST_SKIP() << "a server runs on :99";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        // The environment is changed only in the child. displayOpen itself has to end it with
        // status 1 and the message on stderr; if it returned, the exit with 0 would fail the case.
        EXPECT_EXIT(
            {
                if (c.display)
                    setenv("DISPLAY", c.display, 1);
                else
                    unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("TORVE_DISPLAY");
                unsetenv("TORVE_SCRIPT");
                displaySetWindowMaker(MakeWindow);
                displayOpen(320, 200);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(WindowTest, TextModeClosesTheWindow) {
    displayClose();
    EXPECT_EQ(windowId(), 0u);
    // Opening again must give a new window after the id fell to 0; TearDown closes this one.
    displayOpen(320, 200);
    EXPECT_NE(windowId(), 0u);
}

}  // namespace
