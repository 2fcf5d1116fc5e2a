// Events from the virtual keyboard and mouse, the modal loop driven frame by
// frame through the display back-end, the input boxes and the resource checks.
#include <string>

#include "guifixture.h"
#include "pc/display.h"

namespace {

using namespace guitest;

constexpr uint8_t kEsc = 0x01, kTab = 0x0F, kEnter = 0x1C, kLShift = 0x2A, kLAlt = 0x38;

uint32_t LockCount(const char* name, const char* type) {
    // The result is dereferenced unchecked, so the resource must be in the set that is open.
    return gGuiRes.Lookup(name, type)->lockCount;
}

// One pass of a frame loop: the clock moved on, the mouse read, one event.
GEVENT_TYPE Pass(GEVENT* ev, int32_t ticks = 1) {
    // The order matters: the clock moves before UpdateFrameClock looks at it, Mouse::Read then
    // takes gFrameTicks, and GetEvent comes last to report what was read.
    gGameClock = gGameClock + ticks;
    UpdateFrameClock();
    Mouse::Read(gFrameTicks);
    return GetEvent(ev);
}

class Events : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // No button held, no key queued, the last click long ago.
        GEVENT ev;
        // GetEvent hands out one event per call, so leftovers of an earlier test are drained until
        // a pass has nothing to report.
        while (Pass(&ev) != GE_NONE) {
        }
        // A jump of 1000 ticks lies far beyond the 60 of a double click, so the first press of a
        // test is never paired with an old one.
        gGameClock = gGameClock + 1000;
        UpdateFrameClock();
    }
};

TEST_F(Events, HeldButtonRepeatsAfterSixtyTicks) {
    GEVENT ev;
    mouseDriverButtons(1);
    ASSERT_EQ(Pass(&ev), GE_MOUSE_DOWN);
    EXPECT_EQ(ev.button, 0);
    EXPECT_EQ(ev.x, Mouse::X);
    EXPECT_FALSE(ev.doubleClick);
    // The pass at exactly 60 ticks is still quiet; the repeat comes with the 61st.
    for (int t = 1; t <= 60; t++) ASSERT_EQ(Pass(&ev), GE_NONE) << t;
    EXPECT_EQ(Pass(&ev), GE_MOUSE_REPEAT) << "held for more than 60 ticks";
    int quiet = 0;
    while (Pass(&ev) == GE_NONE) quiet++;
    EXPECT_EQ(ev.type, GE_MOUSE_REPEAT);
    EXPECT_EQ(quiet, 5) << "then every 6 ticks";
    mouseDriverMove(30, 20);
    EXPECT_EQ(Pass(&ev), GE_MOUSE_DRAG);
    EXPECT_NE(ev.dx, 0);
    EXPECT_NE(ev.dy, 0);
    // The event passes on the movement of the latest Mouse::Read, not a distance summed since the
    // button went down.
    EXPECT_EQ(ev.dx, Mouse::dX);
    mouseDriverButtons(0);
    EXPECT_EQ(Pass(&ev), GE_MOUSE_UP);
    EXPECT_EQ(ev.button, 0);
    EXPECT_EQ(Pass(&ev), GE_NONE);
}

TEST_F(Events, DoubleClickUnderSixtyTicks) {
    const struct {
        int32_t gap;
        bool doubleClick;
    } cases[] = {{50, true}, {59, true}, {60, false}, {200, false}};
    // The gap runs from press to press: 10 ticks up to the release and the rest up to the second
    // press. At 59 the pair still counts as a double click, at 60 no longer.
    for (const auto& c : cases) {
        GEVENT ev;
        // Without this jump the first press of a case could pair with the second press of the case
        // before.
        gGameClock = gGameClock + 1000;
        mouseDriverButtons(4);  // the middle button has its own clock
        ASSERT_EQ(Pass(&ev), GE_MOUSE_DOWN);
        EXPECT_EQ(ev.button, 2);
        mouseDriverButtons(0);
        ASSERT_EQ(Pass(&ev, 10), GE_MOUSE_UP);
        mouseDriverButtons(4);
        ASSERT_EQ(Pass(&ev, c.gap - 10), GE_MOUSE_DOWN);
        EXPECT_EQ(bool(ev.doubleClick), c.doubleClick) << c.gap;
        mouseDriverButtons(0);
        Pass(&ev);
    }
}

TEST_F(Events, OneButtonPerCallLowestFirst) {
    GEVENT ev;
    // The value is a bit mask: 3 holds buttons 0 and 1, and the 4 used above is button 2.
    mouseDriverButtons(3);
    ASSERT_EQ(Pass(&ev), GE_MOUSE_DOWN);
    EXPECT_EQ(ev.button, 0);
    // There is no new Mouse::Read in between: the second press is still pending from the same
    // read, and a single call reports only one button.
    ASSERT_EQ(GetEvent(&ev), GE_MOUSE_DOWN);
    EXPECT_EQ(ev.button, 1);
    mouseDriverButtons(0);
    Mouse::Read(1);
    ASSERT_EQ(GetEvent(&ev), GE_MOUSE_UP);
    EXPECT_EQ(ev.button, 0);
    ASSERT_EQ(GetEvent(&ev), GE_MOUSE_UP);
    EXPECT_EQ(ev.button, 1);
    EXPECT_EQ(GetEvent(&ev), GE_NONE);
}

// A double click of the host inside one frame: each change comes at a pass
// of its own, and the second press is a double click.
TEST_F(Events, DoubleClickWithinOneFrame) {
    GEVENT ev;
    // All four changes are made before the first read, and each pass then takes just one. If a
    // read took only the final state, which is released, the clicks would be lost.
    for (uint8_t b : {1, 0, 1, 0}) mouseDriverHostButtons(b);
    ASSERT_EQ(Pass(&ev), GE_MOUSE_DOWN);
    EXPECT_FALSE(ev.doubleClick);
    ASSERT_EQ(Pass(&ev), GE_MOUSE_UP);
    ASSERT_EQ(Pass(&ev), GE_MOUSE_DOWN);
    EXPECT_TRUE(ev.doubleClick);
    ASSERT_EQ(Pass(&ev), GE_MOUSE_UP);
    EXPECT_EQ(Pass(&ev), GE_NONE);
}

// The key event of `code`, skipping the modifiers' own presses.
GEVENT KeyEvent(uint8_t code) {
    GEVENT ev;
    // The loop also stops when no key event is left. The event returned then has another type,
    // which the caller's check of GE_KEY catches.
    while (GetEvent(&ev) == GE_KEY && ev.scan != code) {
    }
    return ev;
}

TEST_F(Events, KeysWithModifiers) {
    const struct {
        uint8_t modifier;
        uint8_t ascii;
        bool shift, ctrl, alt;
    } cases[] = {
        {0, 'a', false, false, false},   {kLShift, 'A', true, false, false},
        {0x36, 'A', true, false, false}, {kLAlt, 0, false, false, true},
        {0xB8, 0, false, false, true},   {0x1D, 0, false, true, false},
        {0x9D, 0, false, true, false},
    };
    for (const auto& c : cases) {
        // A modifier of 0 stands for none. A real one goes down before the letter and is released
        // after the event is read, so that it does not leak into the next case.
        if (c.modifier) kbcKeyEvent(c.modifier, true);
        kbcKeyEvent(0x1E, true);
        const GEVENT ev = KeyEvent(0x1E);
        kbcKeyEvent(0x1E, false);
        if (c.modifier) kbcKeyEvent(c.modifier, false);
        EXPECT_EQ(ev.type, GE_KEY);
        EXPECT_EQ(ev.scan, 0x1E);
        EXPECT_EQ(ev.ascii, c.ascii) << int(c.modifier);
        EXPECT_EQ(ev.keyFlags.shift, c.shift) << int(c.modifier);
        EXPECT_EQ(ev.keyFlags.ctrl, c.ctrl) << int(c.modifier);
        EXPECT_EQ(ev.keyFlags.alt, c.alt) << int(c.modifier);
        // The side flags tell left from right, while shift, ctrl and alt are set for either: 0x36
        // sets shift and rshift but leaves lshift clear.
        EXPECT_EQ(ev.keyFlags.lshift, c.modifier == kLShift);
        EXPECT_EQ(ev.keyFlags.rshift, c.modifier == 0x36);
        EXPECT_EQ(ev.keyFlags.lctrl, c.modifier == 0x1D);
        EXPECT_EQ(ev.keyFlags.rctrl, c.modifier == 0x9D);
        EXPECT_EQ(ev.keyFlags.lalt, c.modifier == kLAlt);
        EXPECT_EQ(ev.keyFlags.ralt, c.modifier == 0xB8);
        EXPECT_EQ(ev.x, 0) << "a key event carries no mouse data";
    }
}

// Keys typed faster than the frames: each takes the modifiers of its press.
TEST_F(Events, TypedAheadKeysKeepTheirShift) {
    for (uint8_t code : {0x1E, 0x30, 0x2E}) {  // a, Shift+b, c
        // Shift is up again before the first event is read, so looking at the live key state while
        // reading would give "abc".
        if (code == 0x30) kbcKeyEvent(kLShift, true);
        kbcKeyEvent(code, true);
        kbcKeyEvent(code, false);
        if (code == 0x30) kbcKeyEvent(kLShift, false);
    }
    std::string typed;
    for (GEVENT ev; GetEvent(&ev) == GE_KEY;)
        if (ev.ascii) typed += char(ev.ascii);
    EXPECT_EQ(typed, "aBc");
}

TEST_F(Events, KeyComesBeforeTheMouseAndEscReadsReleased) {
    // The button is pressed and read before the key goes down, so the order of arrival does not
    // explain why the key comes first.
    mouseDriverButtons(1);
    Mouse::Read(1);
    kbcKeyEvent(kEsc, true);
    EXPECT_EQ(keystatus[kEsc], 1);
    GEVENT ev;
    ASSERT_EQ(GetEvent(&ev), GE_KEY);
    EXPECT_EQ(ev.ascii, 27);
    // The key is still held here; handing out its event clears the entry, so code that polls
    // keystatus does not see Esc a second time.
    EXPECT_EQ(keystatus[kEsc], 0);
    EXPECT_EQ(GetEvent(&ev), GE_MOUSE_DOWN) << "the mouse waited for the next call";
    kbcKeyEvent(kEsc, false);
    mouseDriverButtons(0);
}

// Runs a modal call; at every frame shown the next step of the script runs and
// the clock moves one tick. Two frames may follow the last step (the pass that
// ended the dialog and the restored picture); at a third the dialog still runs:
// the script overran, and Esc ends the dialog.
class Modal : public GuiTest {
protected:
    // The steps capture locals of the test by reference, so they must be replaced or finished
    // before those locals go out of scope.
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    bool overran = false;

    template <typename F>
    auto Drive(F call) {
        next = 0;
        overran = false;
        gOnFrame = [this] {
            gGameClock = gGameClock + 1;
            if (next < steps.size()) {
                steps[next++]();
            } else if (next++ > steps.size() + 1 && !overran) {
                // With two steps, next is 2 after the last of them. The following two frames raise
                // it to 3 and 4, and the third finds 4 > 3 and presses Esc. The flag keeps that to
                // a single press.
                overran = true;
                Press(kEsc);
            }
        };
        const auto result = call();
        // The hook holds a pointer to this fixture and must be gone before the fixture is.
        gOnFrame = nullptr;
        return result;
    }
    MODAL_RESULT Run(Container* dialog) {
        return Drive([dialog] { return ShowModal(dialog); });
    }
};

// A window with a field and three buttons, as the dialogs of the editor.
struct Dialog {
    // The order of the Insert calls is the order in which Tab visits the widgets, and the field,
    // put in first, has the focus when the dialog opens.
    Window w{0, 0, 202, 80, "Dialog"};
    EditText* field = new EditText(4, 4, 154, 16, "name");
    TextButton* yes = new TextButton(4, 30, 60, 20, "&Yes", MR_YES);
    TextButton* no = new TextButton(68, 30, 60, 20, "&No", MR_NO);
    Dialog() {
        w.client->Insert(field);
        w.client->Insert(yes);
        w.client->Insert(no);
    }
    // The widgets sit in the client container, so the focus among them is kept there and not in
    // the window.
    Widget* Focused() { return w.client->focus; }
};

TEST_F(Modal, EnterAndEscEndTheDialog) {
    const struct {
        uint8_t key;
        MODAL_RESULT result;
    } cases[] = {{kEnter, MR_OK}, {kEsc, MR_CANCEL}};
    for (const auto& c : cases) {
        Dialog d;
        steps = {[&] {
            EXPECT_EQ(d.Focused(), d.field);
            Press(c.key);
        }};
        EXPECT_EQ(Run(&d.w), c.result);
        EXPECT_FALSE(overran);
        EXPECT_STREQ(d.field->text, "name") << "the loop took the key, not the field";
        // The window was made at 0, 0: the modal call centres it, whatever position it was given.
        EXPECT_EQ(d.w.left, (kW - 202) / 2);
        EXPECT_EQ(d.w.top, (kH - 80) / 2);
    }
}

// While a dialog draws its own pointer the host's hides, and afterwards it is
// as before (shown over the editing view, hidden over the tile picker).
TEST_F(Modal, HostPointerHidesWhileTheDialogRuns) {
    for (const bool before : {false, true}) {
        displaySetOwnPointer(before);
        Dialog d;
        bool during = false;
        steps = {[&] {
            // The call returns the setting it replaces, so it serves as a query: true here means
            // that the dialog had already switched to its own pointer.
            during = displaySetOwnPointer(true);
            Press(kEsc);
        }};
        EXPECT_EQ(Run(&d.w), MR_CANCEL);
        EXPECT_TRUE(during);
        // Reading the setting this way also leaves it at false for the next round or test.
        EXPECT_EQ(displaySetOwnPointer(false), before) << "put back as it was";
    }
}

TEST_F(Modal, TabAndShiftTabWrap) {
    Dialog d;
    steps = {
        [&] {
            EXPECT_EQ(d.Focused(), d.field);
            Press(kTab);
        },
        [&] {
            EXPECT_EQ(d.Focused(), d.yes);
            Press(kTab);
        },
        [&] {
            EXPECT_EQ(d.Focused(), d.no);
            Press(kTab);
        },
        [&] {
            EXPECT_EQ(d.Focused(), d.field) << "Tab on the last wraps to the first";
            kbcKeyEvent(kLShift, true);  // its own event and frame
        },
        [&] { Press(kTab); },
        [&] {
            EXPECT_EQ(d.Focused(), d.no) << "Shift+Tab on the first wraps to the last";
            Press(kTab);
        },
        [&] {
            EXPECT_EQ(d.Focused(), d.yes);
            // Shift is released before Esc, so the dialog ends on a plain key and no modifier
            // stays down for later tests.
            kbcKeyEvent(kLShift, false);
            Press(kEsc);
        },
    };
    EXPECT_EQ(Run(&d.w), MR_CANCEL);
    EXPECT_FALSE(overran);
}

TEST_F(Modal, HotKeyAndTypingReachTheWidgets) {
    Dialog d;
    steps = {[&] { Press(0x1E); },  // a
             [&] {
                 EXPECT_STREQ(d.field->text, "namea");
                 // Alt goes down in a step of its own, since its press is an event too. The N that
                 // follows reaches the button although the field has the focus.
                 kbcKeyEvent(kLAlt, true);
             },
             [&] { Press(0x31); }};  // Alt+N
    EXPECT_EQ(Run(&d.w), MR_NO);
    // The dialog ended with Alt still down; it is released here so that later tests start with a
    // clean keyboard.
    kbcKeyEvent(kLAlt, false);
    EXPECT_FALSE(overran);
}

// The screen shows pattern `shown`; the page the engine draws into next holds other bytes.
std::vector<uint8_t> ShowPicture() {
    std::vector<uint8_t> shown(kW * kH);
    // Neighbouring pixels differ, so a picture put back one column off does not compare equal.
    for (size_t i = 0; i < shown.size(); i++) shown[i] = uint8_t(i % 251);
    std::memcpy(Frame(), shown.data(), shown.size());
    scrNextPage();
    // The two pages differ on purpose: a dialog that saved the page being drawn instead of the
    // page shown would bring back 0xEE.
    std::memset(Frame(), 0xEE, kW * kH);
    return shown;
}

TEST_F(Modal, PictureIsTheOneShownAndComesBackExactly) {
    guiCheckResources();  // cursor and font in the cache already
    const std::vector<uint8_t> shown = ShowPicture();
    // Taken after the cursor and font are loaded. Otherwise their cache blocks would count as
    // memory the dialog failed to give back.
    const int64_t freeBefore = FreeBytes();
    Dialog d;
    const int wx = (kW - 202) / 2, wy = (kH - 80) / 2;
    // The cursor is placed outside the window, so that its pixels can be compared with the picture
    // behind it.
    Mouse::X = 20;
    Mouse::Y = 30;
    steps = {[&] {
                 EXPECT_NE(pFont, nullptr);
                 EXPECT_NE(pMouseCursor, nullptr);
                 EXPECT_EQ(LockCount("MOUSE1", ".ZBM"), 1u);
                 EXPECT_EQ(LockCount("FONT1", ".ZFN"), 1u);
                 EXPECT_LT(FreeBytes(), freeBefore - kW * kH) << "the screen copy";
                 // The frame shown: the picture, the window centred on it, the cursor.
                 EXPECT_EQ(Px(wx - 1, wy), shown[wy * kW + wx - 1]);
                 EXPECT_EQ(Px(wx, wy), C(16));
                 EXPECT_EQ(Px(wx + 3, wy + 3), C(9)) << "title bar";
                 // This is the first pixel diagonally past the lower right corner, as the window
                 // covers 202 columns and 80 rows.
                 EXPECT_EQ(Px(wx + 202, wy + 80), shown[(wy + 80) * kW + wx + 202]);
                 EXPECT_EQ(Px(20, 30), kCursorInk);
                 EXPECT_EQ(Px(21, 31), shown[31 * kW + 21]) << "the cursor's clear pixel";
                 EXPECT_EQ(Px(23, 30), shown[30 * kW + 23]);
                 // The field has the focus: white inside, caret shown.
                 EXPECT_EQ(Px(wx + 3 + 4 + 2, wy + 15 + 4 + 2), C(15));
             },
             [&] { Press(kEsc); }};
    EXPECT_EQ(Run(&d.w), MR_CANCEL);
    EXPECT_FALSE(overran);
    EXPECT_EQ(Page(gShownPage), shown) << "the screen shows the picture again";
    EXPECT_EQ(pFont, nullptr);
    EXPECT_EQ(pMouseCursor, nullptr);
    // The locks are dropped, but the entries can still be looked up: a count of 0 lets the cache
    // reuse the memory.
    EXPECT_EQ(LockCount("MOUSE1", ".ZBM"), 0u);
    EXPECT_EQ(LockCount("FONT1", ".ZFN"), 0u);
    EXPECT_EQ(FreeBytes(), freeBefore);
}

TEST_F(Modal, DialogEndedBeforeAnyFrameLeavesThePicture) {
    const std::vector<uint8_t> shown = ShowPicture();
    Dialog d;
    // The key is queued before the dialog opens, so the loop ends on its first event, with no step
    // needed.
    Press(kEnter);
    EXPECT_EQ(Run(&d.w), MR_OK);
    EXPECT_EQ(Page(gShownPage), shown);
    // The drawing page held 0xEE before the call, so the picture has to be put back there as well
    // and not just left on screen.
    EXPECT_EQ(Page(frameplace), shown);
}

TEST_F(Modal, TitleBarDragMovesTheWindowWithoutTrace) {
    const std::vector<uint8_t> shown = ShowPicture();
    Dialog d;
    const int wx = (kW - 202) / 2, wy = (kH - 80) / 2;
    int32_t moved = 0;
    steps = {[&] {
                 // Row 8 lies above the client area, which starts at row 15, so the press lands on
                 // the title bar.
                 Mouse::X = wx + 50;
                 Mouse::Y = wy + 8;
                 mouseDriverButtons(1);
             },
             [&] { mouseDriverMove(-40, -30); },
             [&] {
                 // The driver may scale the movement, so the window is compared with what Mouse
                 // reports and not with the -40 and -30 sent.
                 moved = Mouse::dX;
                 EXPECT_LT(moved, 0);
                 EXPECT_EQ(d.w.left, wx + Mouse::dX);
                 EXPECT_EQ(d.w.top, wy + Mouse::dY);
                 EXPECT_EQ(d.field->left, 4) << "the widgets stay in place within it";
                 EXPECT_EQ(Px(d.w.left, d.w.top), C(16));
                 // The window moved up and to the left, which uncovers its old lower right corner.
                 // The picture must show there again.
                 EXPECT_EQ(Px(wx + 201, wy + 79), shown[(wy + 79) * kW + wx + 201])
                     << "no trace where it was";
                 mouseDriverButtons(0);
             },
             [&] { Press(kEsc); }};
    EXPECT_EQ(Run(&d.w), MR_CANCEL);
    EXPECT_FALSE(overran);
    EXPECT_NE(moved, 0);
}

TEST_F(Modal, ButtonClickedWithTheMouse) {
    Dialog d;
    // The offset of the client area (3, 15), the place of the Yes button in it (4, 30), and 10
    // more pixels each way to be inside its 60 x 20 area.
    const int bx = (kW - 202) / 2 + 3 + 4 + 10, by = (kH - 80) / 2 + 15 + 30 + 10;
    steps = {[&] {
                 Mouse::X = bx;
                 Mouse::Y = by;
                 mouseDriverButtons(1);
             },
             [&] {
                 // The press only holds the button down and moves the focus to it. The dialog ends
                 // with the button's result when the mouse is released over it.
                 EXPECT_TRUE(d.yes->pressed);
                 EXPECT_EQ(d.Focused(), d.yes);
                 mouseDriverButtons(0);
             }};
    EXPECT_EQ(Run(&d.w), MR_YES);
    EXPECT_FALSE(overran);
}

TEST_F(Modal, DialogWithoutFocusableWidgetsDoesNotHang) {
    Window w(0, 0, 100, 40, "Empty");
    // Tab and Shift+Tab both look for the next widget that takes the focus. With none to find, the
    // search has to end after one round of the list.
    steps = {[&] { Press(kTab); }, [&] { kbcKeyEvent(kLShift, true); }, [&] { Press(kTab); },
             [&] {
                 kbcKeyEvent(kLShift, false);
                 Press(kEsc);
             }};
    EXPECT_EQ(Run(&w), MR_CANCEL);
    EXPECT_FALSE(overran);
    // The focus rests on the head of the widget list, which means that no widget has it.
    EXPECT_EQ(w.focus, &w.head);
}

TEST_F(Modal, StringBox) {
    char buffer[128] = "old";
    // The letter is typed before Esc, so the unchanged buffer shows that the box edits a copy and
    // writes back only on Enter.
    steps = {[&] { Press(0x1E); }, [&] { Press(kEsc); }};
    EXPECT_EQ(Drive([&] { return GetStringBox("Name", buffer, sizeof buffer); }), 0);
    EXPECT_STREQ(buffer, "old") << "cancelled: unchanged";

    // The text goes from "old" to "olda", back to "old" with Backspace, and then to "oldb".
    steps = {[&] { Press(0x1E); }, [&] { Press(0x0E); }, [&] { Press(0x30); },
             [&] { Press(kEnter); }};
    EXPECT_EQ(Drive([&] { return GetStringBox("Name", buffer, sizeof buffer); }), 1);
    EXPECT_STREQ(buffer, "oldb");
    EXPECT_FALSE(overran);
}

TEST_F(Modal, StringBoxNeverWritesPastTheBuffer) {
    // 40 characters kept in a 128-byte buffer; a 6-byte buffer takes five.
    std::string name(40, 'n');
    char big[128];
    snprintf(big, sizeof big, "%s", name.c_str());
    // The limit is the larger of 40 and 18, so the field is already full and the typed letter is
    // dropped.
    steps = {[&] { Press(0x1E); }, [&] { Press(kEnter); }};
    EXPECT_EQ(Drive([&] { return GetStringBox("Name", big, sizeof big); }), 1);
    EXPECT_EQ(std::string(big), name) << "typing stops at the longer of the text and 18";

    char small[6 + 4] = "abc";
    // Four marked bytes follow the six that the box is told about; a write past the end would
    // change them.
    std::memset(small + 6, 0x5A, 4);
    // Six bytes hold five characters and the terminator. "abc" takes two more letters, and the
    // third is dropped.
    steps = {[&] { Press(0x1E); }, [&] { Press(0x1E); }, [&] { Press(0x1E); },
             [&] { Press(kEnter); }};
    EXPECT_EQ(Drive([&] { return GetStringBox("Name", small, 6); }), 1);
    EXPECT_STREQ(small, "abcaa");
    for (int i = 6; i < 10; i++) EXPECT_EQ(small[i], 0x5A) << i;
}

TEST_F(Modal, NumberBox) {
    steps = {[&] { Press(0x05); }, [&] { Press(kEsc); }};
    // Esc returns the third argument, whatever was typed before it.
    EXPECT_EQ(Drive([] { return GetNumberBox("Goto tile", 0, 17); }), 17);
    // The field starts with the second argument: "0" is erased, then 4 and 2 make 42. Had it
    // started with 17, one Backspace would have left a 1 in front.
    steps = {[&] { Press(0x0E); }, [&] { Press(0x05); }, [&] { Press(0x03); },
             [&] { Press(kEnter); }};
    EXPECT_EQ(Drive([] { return GetNumberBox("Goto tile", 0, 17); }), 42);
    EXPECT_FALSE(overran);
}

TEST_F(Modal, MissingCursorOrFontIsAnAssertion) {
    const struct {
        const char* keep;
        // Each case keeps one resource and expects the complaint about the other.
        const char* report;
    } cases[] = {{"FONT1", "hMouseCursor != NULL"}, {"MOUSE1", "hFont != NULL"}};
    for (const auto& c : cases) {
        std::vector<RFF_ENTRY> set;
        if (std::string(c.keep) == "FONT1")
            set.push_back({"FONT1", ".ZFN", font});
        else
            set.push_back({"MOUSE1", ".ZBM", TestCursor()});
        OpenGuiRes(set);
        // A death test matches what the child process writes to stderr, hence the wrapper around
        // the call. The window is built inside, so it exists only in the child.
        EXPECT_DEATH(ToStderr([] {
                         Window w(0, 0, 100, 40, "x");
                         ShowModal(&w);
                     }),
                     c.report);
    }
    // No modal call is running here, so no cursor has been set.
    EXPECT_DEATH(ToStderr([] { DrawMouseCursor(0, 0); }), "pMouseCursor != NULL");
}

class ResourceCheck : public GuiTest {};

TEST_F(ResourceCheck, SoundResourcesPass) {
    guiCheckResources();
    const void* loaded = gGuiRes.Lookup("MOUSE1", ".ZBM")->ptr;
    EXPECT_NE(loaded, nullptr) << "loaded for the check";
    // The check gives its lock back, so a loaded resource stays in the cache without being pinned
    // there.
    EXPECT_EQ(LockCount("MOUSE1", ".ZBM"), 0u);
}

TEST_F(ResourceCheck, MissingOrShortResourcesAreReported) {
    Bytes longRows = TestCursor();
    // Four rows of 4 bytes need 16 bytes, more than the 12 that follow the header.
    longRows[4] = 4;  // four rows of stride 4 in 12 bytes of pixels
    Bytes wideCols = TestCursor();
    wideCols[2] = 5;  // wider than its stride
    Bytes badGlyph = font;
    reinterpret_cast<ZFONT*>(badGlyph.data())->info['A'].offset = 1;  // one byte past the data
    Bytes tallGlyph = font;
    // Mono glyphs are stored in bands of eight rows, so a ninth row doubles the data needed, from
    // 5 bytes to 10.
    reinterpret_cast<ZFONT*>(tallGlyph.data())->info['B'].rows = 9;  // two bands of 5 bytes
    Bytes rawCursor = TestCursor();
    rawCursor[0] = BM_RAW;
    const struct {
        const char* what;
        Bytes cursor, font;
        bool hasCursor, hasFont;
        const char* report;
    } cases[] = {
        {"no cursor", {}, font, false, true, "MOUSE1\\.ZBM not found in GUI\\.RFF"},
        {"no font", TestCursor(), {}, true, false, "FONT1\\.ZFN not found in GUI\\.RFF"},
        {"cursor header", Bytes(11, 0), font, true, true, "MOUSE1\\.ZBM in GUI\\.RFF is damaged"},
        {"cursor rows", longRows, font, true, true, "MOUSE1\\.ZBM in GUI\\.RFF is damaged"},
        {"cursor columns", wideCols, font, true, true, "MOUSE1\\.ZBM in GUI\\.RFF is damaged"},
        {"raw cursor rows",
         [&] {
             Bytes b = rawCursor;
             // One pixel byte short is enough to be damaged. The header cases work the same way:
             // 11 bytes for a 12-byte bitmap header, and 2079 for the 2080 of a font.
             b.resize(b.size() - 1);
             return b;
         }(),
         font, true, true, "MOUSE1\\.ZBM in GUI\\.RFF is damaged"},
        {"font header", TestCursor(), Bytes(2079, 0), true, true,
         "FONT1\\.ZFN in GUI\\.RFF is damaged"},
        {"font glyph", TestCursor(), badGlyph, true, true, "FONT1\\.ZFN in GUI\\.RFF is damaged"},
        {"font bands", TestCursor(), tallGlyph, true, true, "FONT1\\.ZFN in GUI\\.RFF is damaged"},
    };
    for (const auto& c : cases) {
        std::vector<RFF_ENTRY> set;
        if (c.hasCursor) set.push_back({"MOUSE1", ".ZBM", c.cursor});
        if (c.hasFont) set.push_back({"FONT1", ".ZFN", c.font});
        OpenGuiRes(set);
        // The report is matched as a regular expression, so the dots and parentheses are escaped,
        // and the four backslashes stand for the single one in the printed path.
        EXPECT_EXIT(ToStderr(guiCheckResources), ::testing::ExitedWithCode(1),
                    std::string("src\\\\gui \\([0-9]+\\): ") + c.report)
            << c.what;
    }
}

}  // namespace
