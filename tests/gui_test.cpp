// The widget classes: painting by palette index, the blink clock, focus,
// event routing, buttons, the title bar and the entry fields.
#include <string>

#include "guifixture.h"

namespace {

using namespace guitest;

// Key events as GetEvent makes them.
GEVENT Key(uint8_t scan, uint8_t ascii) {
    // Value-initialisation clears the other members, so button, the modifier flags and the
    // coordinates start at 0 and a test sets just those it needs.
    GEVENT ev{};
    ev.type = GE_KEY;
    ev.scan = scan;
    ev.ascii = ascii;
    return ev;
}

// Makes a mouse event with button 0, the one that presses widgets. HandleEvent changes the event
// in place (type and coordinates), so the tests build a fresh one for each step.
GEVENT MouseEv(uint16_t type, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
    GEVENT ev{};
    ev.type = type;
    ev.x = x;
    ev.y = y;
    ev.dx = dx;
    ev.dy = dy;
    return ev;
}

class Paint : public GuiTest {
protected:
    // The label and caret tests measure text, so pFont must be set before a widget is painted or
    // clicked. The glyphs tested are 5 pixels wide with a 1 pixel gap: n characters take 6n - 1
    // pixels.
    void SetUp() override {
        GuiTest::SetUp();
        pFont = const_cast<ZFONT*>(Font());
    }
};

// x1 and y1 are exclusive: the box 10..30 by 20..25 ends at pixel (29, 24). The first colour takes
// the top and left edges, the second the bottom and right ones. Where the two colours meet, a
// pixel is left alone, so whatever was painted before shows there.
TEST_F(Paint, BevelLeavesTwoCornersUntouched) {
    DrawBevel(10, 20, 30, 25, 3, 4);
    EXPECT_EQ(Px(10, 20), C(3));
    EXPECT_EQ(Px(28, 20), C(3)) << "row y0 up to x1 - 2";
    EXPECT_EQ(Px(29, 20), 0) << "corner (x1 - 1, y0)";
    EXPECT_EQ(Px(10, 24), 0) << "corner (x0, y1 - 1)";
    EXPECT_EQ(Px(10, 23), C(3));
    EXPECT_EQ(Px(11, 24), C(4));
    EXPECT_EQ(Px(29, 24), C(4));
    EXPECT_EQ(Px(29, 21), C(4));
    EXPECT_EQ(Px(30, 22), 0);
    EXPECT_EQ(Px(15, 22), 0) << "inside stays";
}

// The far edges are exclusive here too: x1 = 20 and y1 = 15 put the right and bottom lines at 19
// and 14.
TEST_F(Paint, RectOutline) {
    DrawRect(10, 10, 20, 15, 5);
    for (int x = 10; x < 20; x++) {
        EXPECT_EQ(Px(x, 10), C(5));
        EXPECT_EQ(Px(x, 14), C(5));
    }
    for (int y = 11; y < 14; y++) {
        EXPECT_EQ(Px(10, y), C(5));
        EXPECT_EQ(Px(19, y), C(5));
        EXPECT_EQ(Px(15, y), 0);
    }
    EXPECT_EQ(Px(20, 12), 0);
}

// A raised face is a fill of 20 with two nested bevels, 16/24 outside and 18/22 inside. The fill
// has to come first, because the corners a bevel skips must show 20 and not the old screen.
TEST_F(Paint, ButtonFaces) {
    DrawButtonFace(0, 0, 20, 10, false);
    EXPECT_EQ(Px(0, 0), C(16));
    EXPECT_EQ(Px(19, 0), C(20)) << "corner of the outer bevel";
    EXPECT_EQ(Px(19, 9), C(24));
    EXPECT_EQ(Px(1, 1), C(18));
    EXPECT_EQ(Px(18, 8), C(22));
    EXPECT_EQ(Px(10, 5), C(20));

    // The pressed face is not the raised one with its colours swapped: two plain L-shaped lines,
    // 26 and then 24, run along the top and left up to the far edge, and a single 19/22 bevel
    // starts at (102, 2).
    DrawButtonFace(100, 0, 120, 10, true);
    EXPECT_EQ(Px(100, 0), C(26));
    EXPECT_EQ(Px(119, 0), C(26)) << "row y0 to x1 - 1";
    EXPECT_EQ(Px(100, 9), C(26));
    EXPECT_EQ(Px(101, 1), C(24));
    EXPECT_EQ(Px(119, 1), C(24));
    EXPECT_EQ(Px(101, 9), C(24));
    EXPECT_EQ(Px(102, 2), C(19));
    EXPECT_EQ(Px(119, 9), C(22));
    EXPECT_EQ(Px(119, 2), C(20)) << "corner of the inner bevel";
    EXPECT_EQ(Px(110, 5), C(20));
}

TEST_F(Paint, CenterLabelWithHotKey) {
    // "&Yes": 3 glyphs, 17 pixels; centred on (100, 50) the line starts at (92, 45).
    CenterLabel(100, 50, "&Yes", 7);
    // The ampersand adds no width: 3 * 6 - 1 = 17 pixels, and 100 - 17 / 2 = 92, so the last pixel
    // is 92 + 16 = 108.
    EXPECT_EQ(Px(91, 45), 0);
    EXPECT_EQ(Px(92, 45), C(7));
    EXPECT_EQ(Px(108, 51), C(7));
    EXPECT_EQ(Px(109, 45), 0);
    EXPECT_EQ(Px(92, 52), 0);
    // The underline is as wide as its glyph, 92..96. Column 97 is the gap and 98 begins the next
    // letter.
    for (int x = 92; x <= 96; x++) EXPECT_EQ(Px(x, 54), C(7)) << "underline at baseline + 2";
    EXPECT_EQ(Px(97, 54), 0);
    EXPECT_EQ(Px(98, 54), 0) << "only the hot key is underlined";
}

// The hot key is the character after the first ampersand, in upper case. Without an ampersand, or
// with nothing behind it, the answer is 0, which callers can take as "no hot key".
TEST_F(Paint, HotKeys) {
    const struct {
        const char* label;
        char key;
    } cases[] = {{"&Yes", 'Y'}, {"&no", 'N'}, {"Ca&ncel", 'N'},
                 {"None", 0},   {"End&", 0},  {"a&b&c", 'B'}};
    for (const auto& c : cases) EXPECT_EQ(GetHotKey(c.label), c.key) << c.label;
}

// The clock counts from 0 to 99 and the blink is on below 60. SetBlinkOn starts it at 0: 59 is
// still on, 59 + 1 = 60 is off, and 60 + 40 = 100 wraps to 0, which is on again.
TEST_F(Paint, BlinkClock) {
    SetBlinkOn();
    EXPECT_TRUE(IsBlinkOn());
    UpdateBlinkClock(59);
    EXPECT_TRUE(IsBlinkOn());
    UpdateBlinkClock(1);
    EXPECT_FALSE(IsBlinkOn());
    UpdateBlinkClock(40);
    EXPECT_TRUE(IsBlinkOn()) << "100 wraps to 0";
    SetBlinkOff();
    EXPECT_FALSE(IsBlinkOn());
    SetBlinkOn();
    // A step longer than two periods has to be reduced completely. Taking off 100 once would leave
    // 150, which is not in the on phase.
    UpdateBlinkClock(250);  // 50
    EXPECT_TRUE(IsBlinkOn());
    UpdateBlinkClock(9);
    EXPECT_TRUE(IsBlinkOn());
    UpdateBlinkClock(1);
    EXPECT_FALSE(IsBlinkOn());
}

// Paint gets the screen position of the window, so the window of 100 x 50 at (200, 100) ends at
// pixel (299, 149). The parts are checked from the outside in.
TEST_F(Paint, WindowBevelsAndTitleBar) {
    Window w(0, 0, 100, 50, "Hi");
    w.Paint(200, 100, false);
    // Raised ring at the edge, one empty ring, a sunken ring inside.
    EXPECT_EQ(Px(200, 100), C(16));
    EXPECT_EQ(Px(299, 149), C(24));
    // The bevel skips this corner, so the colour 20 seen here proves that the panel face was
    // filled in before the bevel was drawn.
    EXPECT_EQ(Px(299, 100), C(20));
    EXPECT_EQ(Px(201, 101), C(20)) << "the gap";
    // The sunken ring uses the colours of the raised one the other way round: 24 at the top left
    // and 16 at the bottom right.
    EXPECT_EQ(Px(202, 102), C(24));
    EXPECT_EQ(Px(297, 147), C(16));
    // The title bar at (3, 3), 94 x 12: blue, light blue top and left, grey 30 bottom and right.
    EXPECT_EQ(Px(203, 103), C(9));
    EXPECT_EQ(Px(203, 113), C(9));
    EXPECT_EQ(Px(204, 114), C(30));
    EXPECT_EQ(Px(296, 104), C(30));
    EXPECT_EQ(Px(296, 103), C(1)) << "corner left in the fill";
    EXPECT_EQ(Px(210, 108), C(1));
    // "Hi", 11 pixels, centred on (250, 109): from (245, 104).
    EXPECT_EQ(Px(244, 104), C(1));
    EXPECT_EQ(Px(245, 104), C(15));
    EXPECT_EQ(Px(255, 110), C(15));
    EXPECT_EQ(Px(256, 104), C(1));
    // The client area draws no background: the panel face shows.
    EXPECT_EQ(Px(250, 130), C(20));
}

// The last argument of Paint says whether the widget has the focus. A plain button looks the same
// with it, so the black outline and the face one pixel further in are all there is to see.
TEST_F(Paint, ButtonOutlineHasOpenCorners) {
    Button b(0, 0, 20, 10, MR_NONE);
    b.Paint(50, 50, true);
    EXPECT_EQ(Px(50, 50), 0);
    EXPECT_EQ(Px(69, 59), 0);
    EXPECT_EQ(Px(51, 50), C(0));
    EXPECT_EQ(Px(68, 59), C(0));
    EXPECT_EQ(Px(50, 51), C(0));
    EXPECT_EQ(Px(69, 58), C(0));
    EXPECT_EQ(Px(51, 51), C(16)) << "the face inside, no focus shown";
}

// A text button keeps its outermost pixel ring for the focus. The black outline therefore sits one
// pixel in, at 101..158 by 101..118, and the face starts at (102, 102).
TEST_F(Paint, TextButtonFocusRingAndPressedLabel) {
    TextButton b(0, 0, 60, 20, "&No", MR_NO);
    b.Paint(100, 100, false);
    EXPECT_EQ(Px(100, 100), 0);
    EXPECT_EQ(Px(101, 100), 0) << "no ring without the focus";
    EXPECT_EQ(Px(102, 101), C(0));
    EXPECT_EQ(Px(101, 102), C(0));
    EXPECT_EQ(Px(101, 101), 0);
    EXPECT_EQ(Px(102, 102), C(16));
    // "No": 11 pixels centred on (130, 110): from (125, 105), the N underlined.
    EXPECT_EQ(Px(125, 105), C(0));
    EXPECT_EQ(Px(124, 105), C(20));
    EXPECT_EQ(Px(129, 114), C(0));
    EXPECT_EQ(Px(131, 114), C(20));

    // Painting leaves some pixels open, so the frame is cleared first. Otherwise traces of the
    // last painting could pass for this one.
    std::memset(Frame(), 0, kW * kH);
    b.Paint(100, 100, true);
    EXPECT_EQ(Px(100, 100), 0) << "the ring's corners stay open";
    EXPECT_EQ(Px(101, 100), C(15));
    EXPECT_EQ(Px(158, 100), C(15));
    EXPECT_EQ(Px(100, 101), C(15));
    EXPECT_EQ(Px(159, 118), C(15));
    // These four are the corners that the black outline leaves open. With the focus they take the
    // ring's colour, so the ring looks rounded but has no holes.
    for (auto [x, y] : {std::pair{101, 101}, {158, 101}, {101, 118}, {158, 118}})
        EXPECT_EQ(Px(x, y), C(15)) << x << "," << y;

    std::memset(Frame(), 0, kW * kH);
    // A pressed button moves its label from (125, 105) to (126, 106), and the underline moves
    // along from row 114 to 115.
    b.pressed = true;
    b.Paint(100, 100, false);
    EXPECT_EQ(Px(102, 102), C(26));
    EXPECT_EQ(Px(103, 103), C(24));
    EXPECT_EQ(Px(125, 105), C(20)) << "label one pixel right and down";
    EXPECT_EQ(Px(126, 106), C(0));
    EXPECT_EQ(Px(126, 115), C(0));
}

// The layers from the outside in are bevel, black frame, background, text and caret. The bevel
// ends at (162, 24), one pixel short of the 154 x 16 size in both directions.
TEST_F(Paint, EditFieldWithCaret) {
    EditText e(0, 0, 154, 16, "ab");
    e.cursor = 1;
    e.Paint(10, 10, true);
    EXPECT_EQ(Px(10, 10), C(24)) << "sunken bevel";
    EXPECT_EQ(Px(162, 24), C(16));
    EXPECT_EQ(Px(11, 11), C(0));
    EXPECT_EQ(Px(161, 22), C(0));
    EXPECT_EQ(Px(12, 12), C(15)) << "focused background";
    EXPECT_EQ(Px(160, 22), C(15));
    EXPECT_EQ(Px(161, 23), C(0)) << "the fill ends at width - 3";
    // Text from (13, 14); the caret after one glyph at column 13 + 5, rows 14..21.
    EXPECT_EQ(Px(13, 14), C(0));
    EXPECT_EQ(Px(17, 20), C(0));
    // The first glyph fills columns 13..17, so the caret stands in the gap at 18 and hides no part
    // of the text. It is 8 rows tall.
    for (int y = 14; y <= 21; y++) EXPECT_EQ(Px(18, y), C(0)) << y;
    EXPECT_EQ(Px(18, 13), C(15));
    EXPECT_EQ(Px(18, 22), C(15));

    // The caret needs both the focus and the on phase of the blink. Each repaint fills the
    // background again, and that is what wipes out the caret drawn before.
    SetBlinkOff();
    e.Paint(10, 10, true);
    EXPECT_EQ(Px(18, 21), C(15)) << "no caret while the blink is off";
    SetBlinkOn();
    e.Paint(10, 10, false);
    EXPECT_EQ(Px(12, 12), C(20));
    EXPECT_EQ(Px(18, 21), C(20)) << "no caret without the focus";
}

// Forty glyphs would reach from x = 13 to 13 + 40 * 6 - 2 = 251, far beyond the field. Clipping
// must stop them after column 160, before the black frame and the bevel.
TEST_F(Paint, LongTextIsClippedToTheField) {
    const std::string name(40, 'X');
    EditText e(0, 0, 154, 16, name.c_str());
    // clipRect is shared by all drawing. A field that narrows it and does not put it back would
    // cut off whatever is painted next, so all four sides are compared.
    const Rect before = clipRect;
    e.Paint(10, 10, true);
    EXPECT_EQ(Px(158, 14), C(0));
    EXPECT_EQ(Px(160, 14), C(0)) << "text up to the inner box";
    EXPECT_EQ(Px(161, 14), C(0)) << "the black frame";
    EXPECT_EQ(Px(162, 14), C(16)) << "the bevel is not painted over";
    EXPECT_EQ(Px(163, 14), 0);
    EXPECT_EQ(Px(200, 14), 0);
    EXPECT_EQ(clipRect.x0, before.x0);
    EXPECT_EQ(clipRect.y0, before.y0);
    EXPECT_EQ(clipRect.x1, before.x1);
    EXPECT_EQ(clipRect.y1, before.y1);
}

// Builds a window with a field and two buttons in its client area.
struct Dialog {
    // The window starts at (0, 0) and its client area at (3, 15), so a widget's screen position is
    // its own plus (3, 15). The order of the Insert calls below sets the focus order: field,
    // "Yes", "No".
    Window* w = new Window(0, 0, 200, 80, "Test");
    EditText* field = new EditText(4, 4, 154, 16, "");
    TextButton* yes = new TextButton(4, 30, 60, 20, "&Yes", MR_YES);
    TextButton* no = new TextButton(70, 30, 60, 20, "&No", MR_NO);
    Container root{0, 0, kW, kH};
    Dialog() {
        w->client->Insert(field);
        w->client->Insert(yes);
        w->client->Insert(no);
        root.Insert(w);
        // Marks the window as the place where EndModal stops. The tests see that a button has
        // triggered when this flag goes back to false and modalResult is set.
        w->isModal = true;
    }
    ~Dialog() {
        // The window leaves the ring before it is deleted. The member root is destroyed after this
        // body, and would otherwise still be linked to freed memory.
        root.Remove(w);
        delete w;
    }
    // Asks the client area, because the focus of the window itself rests on the client area and
    // not on a button or field.
    Widget* Focused() { return w->client->focus; }
    // Moves the focus one widget on, wrapping at the ends. SetFocus answers false when it runs off
    // the end of the ring, and the next call enters from the other side: from "No" forward the
    // first call gives false and the second reaches the field. The loop ends only on true, so the
    // tree must hold a widget that takes the focus.
    void Step(int32_t direction) {
        while (!root.SetFocus(direction)) {
        }
    }
};

// The title bar is passed over, so the three client widgets form the whole cycle. The backward
// steps must visit them in exactly the opposite order.
TEST(GuiFocus, ForwardAndBackwardThroughTheRing) {
    Dialog d;
    d.Step(1);
    EXPECT_EQ(d.root.focus, d.w);
    EXPECT_EQ(d.w->focus, d.w->client) << "the window's focus rests on the client area";
    EXPECT_EQ(d.Focused(), d.field);
    d.Step(1);
    EXPECT_EQ(d.Focused(), d.yes);
    d.Step(1);
    EXPECT_EQ(d.Focused(), d.no);
    d.Step(1);
    EXPECT_EQ(d.Focused(), d.field);
    d.Step(-1);
    EXPECT_EQ(d.Focused(), d.no);
    d.Step(-1);
    EXPECT_EQ(d.Focused(), d.yes);
    d.Step(-1);
    EXPECT_EQ(d.Focused(), d.field);
}

// The head of the ring is the position both before the first and after the last widget. From there
// a step in either direction finds the only button again.
TEST(GuiFocus, PassingTheEndAnswersFalseAtHead) {
    Container c(0, 0, 10, 10);
    auto* b = new Button(0, 0, 5, 5, MR_NONE);
    c.Insert(b);
    EXPECT_TRUE(c.SetFocus(1));
    EXPECT_EQ(c.focus, b);
    EXPECT_FALSE(c.SetFocus(1));
    EXPECT_EQ(c.focus, &c.head);
    EXPECT_TRUE(c.SetFocus(-1));
    EXPECT_EQ(c.focus, b);
}

// The ring is circular with the head as a sentinel: an empty container's head points to itself,
// and neither Insert nor Remove has to deal with null links.
TEST(GuiRing, InsertAppendsAndRemoveUnlinks) {
    Container c(0, 0, 10, 10);
    EXPECT_EQ(c.head.next, &c.head);
    auto* a = new Button(0, 0, 1, 1, MR_NONE);
    auto* b = new Button(0, 0, 1, 1, MR_NONE);
    c.Insert(a);
    c.Insert(b);
    EXPECT_EQ(c.head.next, a);
    EXPECT_EQ(c.head.prev, b);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(a->owner, &c);
    c.Remove(a);
    EXPECT_EQ(c.head.next, b);
    EXPECT_EQ(b->prev, &c.head);
    // Once removed, the widget is no longer linked to the container, so the test has to free it.
    delete a;
}

TEST(GuiRingDeathTest, NullWidgetIsAProgrammingError) {
    Container c(0, 0, 10, 10);
    // EXPECT_DEATH compares its pattern with what the dying child process writes to stderr, so the
    // assertion message is routed there. The child runs the call, and c in this process stays as
    // it was.
    EXPECT_DEATH(ToStderr([&] { c.Insert(nullptr); }), "widget != NULL");
    EXPECT_DEATH(ToStderr([&] { c.Remove(nullptr); }), "widget != NULL");
}

// EndModal climbs from the widget through its owners to the first modal container, stores the
// result there and clears isModal. The second call therefore finds no modal container and must
// change no result.
TEST(GuiEndModal, GoesUpToTheModalContainer) {
    Dialog d;
    d.no->EndModal(MR_NO);
    EXPECT_FALSE(d.w->isModal);
    EXPECT_EQ(d.w->modalResult, MR_NO);
    // With no modal container up the chain the call stops at the root.
    d.yes->EndModal(MR_YES);
    EXPECT_EQ(d.w->modalResult, MR_NO);
    EXPECT_EQ(d.root.modalResult, MR_NONE);
    // A widget without an owner ends the climb at once, so the null owner must be checked before
    // it is followed.
    Button lone(0, 0, 1, 1, MR_OK);
    lone.EndModal(MR_OK);  // no owner at all
}

TEST(GuiRouting, MouseDownPicksTheTopmostChildAndFocusesIt) {
    Dialog d;
    // Puts the focus on the field first, so that its move to "No" can only come from the click.
    d.Step(1);
    // The window sits at (0, 0); its client at (3, 15): the "No" button at (73, 45).
    GEVENT ev = MouseEv(GE_MOUSE_DOWN, 80, 50);
    d.root.HandleEvent(&ev);
    EXPECT_EQ(ev.type, GE_NONE);
    EXPECT_EQ(d.w->client->mouseOwner, d.no);
    EXPECT_EQ(d.Focused(), d.no);
    EXPECT_TRUE(d.no->pressed);
    // The event itself is rewritten on the way down: 80 - 3 = 77 and 50 - 15 = 35 lie inside "No",
    // which covers 70..129 by 30..49 in the client area. The button's own position is not
    // subtracted, so a widget gets coordinates relative to its owner.
    EXPECT_EQ(ev.x, 80 - 3) << "made relative at each level";
    EXPECT_EQ(ev.y, 50 - 15);

    // Release outside: nothing triggered.
    ev = MouseEv(GE_MOUSE_DRAG, 200, 50, 5, 0);
    d.root.HandleEvent(&ev);
    EXPECT_FALSE(d.no->pressed);
    ev = MouseEv(GE_MOUSE_UP, 199, 50);
    d.root.HandleEvent(&ev);
    EXPECT_TRUE(d.w->isModal);
    EXPECT_FALSE(d.no->pressed);

    // Press, drag off, back over it, release: triggered.
    for (auto [type, x] :
         {std::pair{GE_MOUSE_DOWN, 80}, {GE_MOUSE_DRAG, 180}, {GE_MOUSE_DRAG, 81}}) {
        ev = MouseEv(type, x, 50, 1, 0);
        d.root.HandleEvent(&ev);
        // "No" covers the columns 73..132 on the screen: 80 and 81 are inside and 180 is outside,
        // so any limit between them would do for the comparison.
        EXPECT_EQ(d.no->pressed, x < 140) << x;
    }
    ev = MouseEv(GE_MOUSE_UP, 81, 50);
    d.root.HandleEvent(&ev);
    EXPECT_FALSE(d.w->isModal);
    EXPECT_EQ(d.w->modalResult, MR_NO);
}

TEST(GuiRouting, MouseDownOnBackgroundClearsTheOwner) {
    Dialog d;
    d.Step(1);
    GEVENT ev = MouseEv(GE_MOUSE_DOWN, 80, 50);
    d.root.HandleEvent(&ev);
    ev = MouseEv(GE_MOUSE_UP, 80, 50);
    d.root.HandleEvent(&ev);  // ends with "No"
    // The click above has ended the modal state, so it is set again. Without this the last check
    // could not tell whether the second release triggered the button.
    d.w->isModal = true;
    ev = MouseEv(GE_MOUSE_DOWN, 100, 78);  // the window's face below the client area
    d.root.HandleEvent(&ev);
    // The press hit no child, so the owner from the first click must be dropped. If it stayed, the
    // release over "No" below would be passed on to the button.
    EXPECT_EQ(d.w->mouseOwner, nullptr);
    EXPECT_EQ(d.Focused(), d.no) << "the focus stays";
    ev = MouseEv(GE_MOUSE_UP, 80, 50);
    d.root.HandleEvent(&ev);
    EXPECT_TRUE(d.w->isModal) << "the release reaches no widget";
    EXPECT_NE(ev.type, GE_NONE);
}

// An event with another button stays unconsumed, so its type is unchanged after the whole tree has
// seen it.
TEST(GuiRouting, OtherMouseButtonsDoNotPress) {
    Dialog d;
    GEVENT ev = MouseEv(GE_MOUSE_DOWN, 80, 50);
    ev.button = 1;
    d.root.HandleEvent(&ev);
    EXPECT_FALSE(d.no->pressed);
    EXPECT_EQ(ev.type, GE_MOUSE_DOWN) << "not consumed";
}

TEST(GuiRouting, HotKeysWorkWithoutTheFocus) {
    // The hot key is found in two ways: by the character typed, or with Alt held, when ascii is 0
    // and just the scan code tells which letter was meant.
    const struct {
        uint8_t ascii;
        bool alt;
    } cases[] = {{'y', false}, {0, true}};
    for (const auto& c : cases) {
        Dialog d;
        // Three steps bring the focus to "No", so the answer MR_YES cannot come from the focused
        // button.
        d.Step(1);
        d.Step(1);
        d.Step(1);
        ASSERT_EQ(d.Focused(), d.no);
        GEVENT ev = Key(0x15, c.ascii);  // Y
        ev.keyFlags.alt = c.alt;
        d.root.HandleEvent(&ev);
        EXPECT_EQ(ev.type, GE_NONE);
        EXPECT_FALSE(d.w->isModal);
        EXPECT_EQ(d.w->modalResult, MR_YES) << "alt " << c.alt;
    }
}

TEST(GuiRouting, SpaceOnAButton) {
    Dialog d;
    d.Step(1);
    d.Step(1);
    ASSERT_EQ(d.Focused(), d.yes);
    GEVENT ev = Key(0x39, ' ');
    d.root.HandleEvent(&ev);
    EXPECT_FALSE(d.w->isModal);
    EXPECT_EQ(d.w->modalResult, MR_YES);

    // This button has neither a modal result nor a callback, so Space has no effect beyond its
    // pressed look: the first press sets it and the second clears it.
    Container c(0, 0, 100, 100);
    auto* plain = new TextButton(0, 0, 60, 20, "Plain", MR_NONE);
    c.Insert(plain);
    c.SetFocus(1);
    for (bool expect : {true, false}) {
        ev = Key(0x39, ' ');
        c.HandleEvent(&ev);
        EXPECT_EQ(ev.type, GE_NONE);
        EXPECT_EQ(plain->pressed, expect) << "toggles the pressed look";
    }
}

// A callback receives nothing but the widget, so the count is kept in a global, which the test
// sets to 0 before its first click.
int gCalls;
void Count(Widget*) {
    gCalls++;
}

TEST(GuiRouting, CallbackRunsOnEveryClick) {
    Container c(0, 0, 100, 100);
    auto* b = new Button(0, 0, 10, 10, MR_NONE);
    b->callback = Count;
    c.Insert(b);
    gCalls = 0;
    GEVENT ev = MouseEv(GE_MOUSE_DOWN, 5, 5);
    c.HandleEvent(&ev);
    ev = MouseEv(GE_MOUSE_UP, 5, 5);
    c.HandleEvent(&ev);
    // The button gets the Space because the mouse press has given it the focus. Press and release
    // together count as one click and Space as the second, hence 2.
    ev = Key(0x39, ' ');
    c.HandleEvent(&ev);
    EXPECT_EQ(gCalls, 2);
}

// The title bar adds the event's dx and dy to the position of its window: 100 + 7 = 107 and 50 - 3
// = 47. The movement is taken from these two members and not from x and y.
TEST(GuiRouting, TitleBarDragMovesTheWindow) {
    Dialog d;
    d.w->left = 100;
    d.w->top = 50;
    GEVENT ev = MouseEv(GE_MOUSE_DOWN, 110, 55);
    d.root.HandleEvent(&ev);
    EXPECT_EQ(d.w->mouseOwner, d.w->titleBar);
    ev = MouseEv(GE_MOUSE_DRAG, 117, 52, 7, -3);
    d.root.HandleEvent(&ev);
    EXPECT_EQ(ev.type, GE_NONE);
    EXPECT_EQ(d.w->left, 107);
    EXPECT_EQ(d.w->top, 47);
    // The widgets move with it: "No" now answers at its new place.
    ev = MouseEv(GE_MOUSE_UP, 117, 52);
    d.root.HandleEvent(&ev);
    // One pixel inside "No", counted from the window's new corner through the client area: x = 107
    // + 3 + 70 + 1 = 181 and y = 47 + 15 + 30 + 1 = 93.
    ev = MouseEv(GE_MOUSE_DOWN, 107 + 3 + 70 + 1, 47 + 15 + 30 + 1);
    d.root.HandleEvent(&ev);
    EXPECT_EQ(d.w->client->mouseOwner, d.no);
}

// Reuses the set-up of Paint, as the fields need the font to turn a mouse position into a caret
// position.
class Fields : public Paint {};

TEST_F(Fields, TextFieldTakesEighteenCharacters) {
    EditText e(0, 0, 154, 16, "");
    EXPECT_EQ(e.maxLength, 18);
    // The 19th key adds nothing, as the field is full, but it is still consumed. Left alone, it
    // could go on to another widget and act as a hot key there.
    for (int i = 0; i < 19; i++) {
        GEVENT ev = Key(0x1E, 'a');
        e.HandleEvent(&ev);
        EXPECT_EQ(ev.type, GE_NONE) << "consumed, also the 19th";
    }
    EXPECT_EQ(e.length, 18);
    EXPECT_EQ(std::string(e.text), std::string(18, 'a'));
}

TEST_F(Fields, EditingKeys) {
    // Codes from 0x80 up are the extended keys, as the keyboard module reports them. At either end
    // of the text a key changes nothing but is still consumed, while a key that neither edits nor
    // has a character is left for others.
    const struct {
        const char* start;
        int cursor;
        uint8_t scan, ascii;
        const char* text;
        int after;
        bool consumed;
    } cases[] = {
        {"abc", 2, 0x0E, 8, "ac", 1, true},   // Backspace
        {"abc", 0, 0x0E, 8, "abc", 0, true},  // Backspace at 0
        {"abc", 2, 0xCB, 0, "abc", 1, true},  // Left
        {"abc", 0, 0xCB, 0, "abc", 0, true},
        {"abc", 2, 0xCD, 0, "abc", 3, true},  // Right
        {"abc", 3, 0xCD, 0, "abc", 3, true},
        {"abc", 2, 0xC7, 0, "abc", 0, true},  // Home
        {"abc", 1, 0xCF, 0, "abc", 3, true},  // End
        {"abc", 1, 0xD3, 0, "ac", 1, true},   // Delete
        {"abc", 3, 0xD3, 0, "abc", 3, true},
        {"abc", 1, 0x2D, 'x', "axbc", 2, true},  // a character
        {"abc", 1, 0x3B, 0, "abc", 1, false},    // F1: ascii 0
    };
    for (const auto& c : cases) {
        EditText e(0, 0, 154, 16, c.start);
        e.cursor = c.cursor;
        // Switched off first, so that the check at the end proves that the key itself turned the
        // blink on. A caret that has just moved is thus visible at once.
        SetBlinkOff();
        GEVENT ev = Key(c.scan, c.ascii);
        e.HandleEvent(&ev);
        EXPECT_EQ(std::string(e.text), c.text) << int(c.scan);
        EXPECT_EQ(e.length, int(strlen(c.text))) << int(c.scan);
        EXPECT_EQ(e.cursor, c.after) << int(c.scan);
        EXPECT_EQ(ev.type == GE_NONE, c.consumed) << int(c.scan);
        EXPECT_TRUE(IsBlinkOn()) << "every key restarts the blink: " << int(c.scan);
    }
}

TEST_F(Fields, MousePlacesTheCaret) {
    EditText e(10, 4, 154, 16, "abcdef");
    // x in the owner's coordinates: 10 + 13 is 13 pixels into the field, in the third glyph.
    GEVENT ev = MouseEv(GE_MOUSE_DOWN, 23, 8);
    SetBlinkOff();
    e.HandleEvent(&ev);
    EXPECT_EQ(e.cursor, 2);
    EXPECT_TRUE(IsBlinkOn());
    EXPECT_EQ(ev.type, GE_NONE);
    // A position beyond the text puts the caret behind the last character, so it stops at 6, the
    // length.
    ev = MouseEv(GE_MOUSE_DRAG, 10 + 100, 8);
    e.HandleEvent(&ev);
    EXPECT_EQ(e.cursor, 6);
    ev = MouseEv(GE_MOUSE_UP, 23, 8);
    e.HandleEvent(&ev);
    EXPECT_EQ(ev.type, GE_MOUSE_UP) << "not consumed";
    EXPECT_EQ(e.cursor, 6);
}

// A minus is accepted only with the caret at 0 and no minus in the text yet. The field computes
// value anew after each edit, so text and value are compared side by side.
TEST_F(Fields, NumberFieldMinusAndDigits) {
    EditNumber n(0, 0, 154, 16, 0);
    EXPECT_STREQ(n.text, "0");
    EXPECT_EQ(n.cursor, 1);
    GEVENT ev = Key(0x0C, '-');
    n.HandleEvent(&ev);
    EXPECT_STREQ(n.text, "0") << "minus with the caret elsewhere is swallowed";
    EXPECT_EQ(ev.type, GE_NONE);
    ev = Key(0xC7, 0);
    n.HandleEvent(&ev);
    ev = Key(0x0C, '-');
    n.HandleEvent(&ev);
    EXPECT_STREQ(n.text, "-0");
    EXPECT_EQ(n.value, 0);
    // The caret stands behind the minus just typed, so the 5 goes between it and the 0.
    ev = Key(0x06, '5');
    n.HandleEvent(&ev);
    EXPECT_STREQ(n.text, "-50");
    EXPECT_EQ(n.value, -50);
    ev = Key(0xC7, 0);
    n.HandleEvent(&ev);
    ev = Key(0x0C, '-');
    n.HandleEvent(&ev);
    EXPECT_STREQ(n.text, "-50") << "no second minus";
    // The caret is still at 0 here, so the minus among these keys is refused because the text has
    // one already. None of the keys may move the caret.
    for (auto [scan, ascii] : {std::pair{0x1E, 'a'}, {0x4A, '-'}, {0x39, ' '}}) {
        ev = Key(uint8_t(scan), uint8_t(ascii));
        n.HandleEvent(&ev);
        EXPECT_EQ(ev.type, GE_NONE);
        EXPECT_STREQ(n.text, "-50") << "other characters swallowed";
    }
    // Deletes the character at the caret, which is still at 0: the minus goes and the value turns
    // positive.
    ev = Key(0xD3, 0);
    n.HandleEvent(&ev);
    EXPECT_STREQ(n.text, "50");
    EXPECT_EQ(n.value, 50);
}

TEST_F(Fields, NumberFieldValues) {
    // Text that is empty or just a minus counts as 0. Numbers out of range stop at the nearest
    // limit of int32_t instead of wrapping, while the text stays as typed. The longest entries
    // have 18 characters, which is all the field takes.
    const struct {
        const char* typed;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"42", 42},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"999999999999999999", 2147483647},  // 18 digits
        {"-99999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EditNumber n(0, 0, 154, 16, 7);
        GEVENT ev = Key(0x0E, 8);
        n.HandleEvent(&ev);  // "7" removed
        for (const char* p = c.typed; *p; p++) {
            // All digits are sent with the same scan code, since the field goes by the character.
            ev = *p == '-' ? Key(0x0C, '-') : Key(0x02, uint8_t(*p));
            n.HandleEvent(&ev);
        }
        EXPECT_STREQ(n.text, c.typed);
        EXPECT_EQ(n.value, c.value) << c.typed;
    }
    EditNumber negative(0, 0, 154, 16, -123);
    EXPECT_STREQ(negative.text, "-123");
    EXPECT_EQ(negative.length, 4);
}

}  // namespace
