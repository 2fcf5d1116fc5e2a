// The widget classes: the child ring, focus, event routing and painting.
//   Widget      EndModal up the owner chain
//   Container   the child ring, Insert/Remove, focus, routing of events
//   Panel, Window, TitleBar        bevelled boxes; a window's title drags it
//   Button, TextButton             Space, Enter or a click triggers
//   EditText, EditNumber           entry fields with a caret
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "gui.h"
#include "toolkit/error.h"
#include "toolkit/key.h"

static const char THIS_FILE[] = "src\\gui";

namespace {

constexpr int32_t kMaxText = 255;  // characters of a title or an entry field

// |rings| bevel rings from ring i inward, raised for a positive count and
// sunken for a negative one; returns the ring after them.
int32_t DrawRings(int32_t x, int32_t y, int32_t w, int32_t h, int32_t i, int32_t rings) {
    // The sign of the count swaps the two edge colours. A Window passes 1, 1, -1: a raised ring 0,
    // ring 1 left plain, a sunken ring 2, so its contents start 3 pixels in.
    const int32_t light = rings > 0 ? kGuiGrey241 : kGuiGrey120;
    const int32_t dark = rings > 0 ? kGuiGrey120 : kGuiGrey241;
    for (int32_t n = rings < 0 ? -rings : rings; n > 0; n--, i++)
        DrawBevel(x + i, y + i, x + w - i, y + h - i, light, dark);
    return i;
}

// Row y0 and y1 from x0 + 1 to x1 - 1, columns x0 and x1 from y0 + 1 to y1 - 1.
void DrawOpenOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Unlike the half-open boxes of DrawBevel, x1 and y1 are the last column and row drawn, so
    // callers pass x + width - 1. The four corner pixels stay untouched.
    gfxHLine(y0, x0 + 1, x1 - 1);
    gfxHLine(y1, x0 + 1, x1 - 1);
    gfxVLine(x0, y0 + 1, y1 - 1);
    gfxVLine(x1, y0 + 1, y1 - 1);
}

}  // namespace

Widget::Widget(int32_t x, int32_t y, int32_t w, int32_t h) : left(x), top(y), width(w), height(h) {}

void Widget::EndModal(MODAL_RESULT result) {
    if (owner) owner->EndModal(result);
}

Container::Container(int32_t x, int32_t y, int32_t w, int32_t h) : Widget(x, y, w, h) {
    isContainer = true;
    // head is a sentinel that closes the ring. An empty ring points at itself, so linking and
    // unlinking need no special case, and a focus of &head means that no child has it.
    head.prev = head.next = &head;
    focus = &head;
}

Container::~Container() {
    // Children are owned and must come from new, unless they are removed before the container
    // dies. Each is unlinked first so that the ring stays whole while the loop runs.
    while (head.next != &head) {
        Widget* child = head.next;
        Remove(child);
        delete child;
    }
}

// Appends at the tail, which is painted last and hit-tested first, so a later child lies on top of
// earlier ones. The widget must not be in another ring at the time.
void Container::Insert(Widget* widget) {
    dassert(widget != NULL);
    widget->prev = head.prev;
    widget->next = &head;
    head.prev->next = widget;
    head.prev = widget;
    widget->owner = this;
}

// Unlinks without deleting: from here on the caller owns the widget.
void Container::Remove(Widget* widget) {
    dassert(widget != NULL);
    widget->prev->next = widget->next;
    widget->next->prev = widget->prev;
    widget->prev = widget->next = nullptr;
}

bool Container::SetFocus(int32_t direction) {
    for (;;) {
        Widget* f = focus;
        // A focused container first moves the focus among its own children; when its ring is used
        // up, its focus is back on its head and the step goes on to its neighbour here. A
        // container just stepped onto that cannot take the focus itself is entered on the next
        // round.
        if (f->isContainer && static_cast<Container*>(f)->SetFocus(direction)) return true;
        focus = direction > 0 ? f->next : f->prev;
        if (focus == &head) return false;
        if (focus->canFocus) return true;
    }
}

void Container::Paint(int32_t x, int32_t y, bool) {
    for (Widget* child = head.next; child != &head; child = child->next)
        child->Paint(x + child->left, y + child->top, child == focus);
}

void Container::HandleEvent(GEVENT* event) {
    if (IsMouseEvent(event->type)) {
        // The event itself is shifted at each level, so a widget gets the position in its owner's
        // coordinates. With a window at (76, 80) and its client at (3, 15), a press at (100, 105)
        // becomes (24, 25) and then (21, 10).
        event->x -= left;
        event->y -= top;
        if (event->type == GE_MOUSE_DOWN) {
            // The child pressed keeps the mouse until the next press, so drags and the release
            // still reach it after the pointer has left it. Button relies on this to let go.
            mouseOwner = nullptr;
            for (Widget* child = head.prev; child != &head; child = child->prev)
                if (child->Contains(event->x, event->y)) {
                    mouseOwner = child;
                    if (child->canFocus) focus = child;
                    break;
                }
        }
        if (mouseOwner) mouseOwner->HandleEvent(event);
    } else if (event->type == GE_KEY) {
        // The focused child has the first say, then the children are asked from the last to the
        // first until one sets the type to GE_NONE. This is how a button without the focus hears
        // its hot key, and why a handler must clear the type of a key it has used.
        focus->HandleEvent(event);
        for (Widget* child = head.prev; child != &head && event->type != GE_NONE;
             child = child->prev)
            child->HandleEvent(event);
    }
}

void Container::EndModal(MODAL_RESULT result) {
    // Stops at the nearest modal container; those below it pass the result up, and with no modal
    // owner the call has no effect.
    if (isModal) {
        isModal = false;
        modalResult = result;
    } else if (owner) {
        owner->EndModal(result);
    }
}

Panel::Panel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t outer, int32_t gap, int32_t inner)
    : Container(x, y, w, h), bevelOuter(outer), bevelGap(gap), bevelInner(inner) {}

void Panel::Paint(int32_t x, int32_t y, bool focused) {
    guiSetColor(kGuiFace);
    gfxFillBox(x, y, x + width, y + height);
    const int32_t i = DrawRings(x, y, width, height, 0, bevelOuter);
    DrawRings(x, y, width, height, i + bevelGap, bevelInner);
    Container::Paint(x, y, focused);
}

Window::Window(int32_t x, int32_t y, int32_t w, int32_t h, const char* title)
    : Panel(x, y, w, h, 1, 1, -1) {
    titleBar = new TitleBar(3, 3, w - 6, 12, title);
    // The height loses 3 ring pixels at the top and bottom and 12 for the title bar: a window of
    // 168 x 40 has a client of 162 x 22.
    client = new Container(3, 15, w - 6, h - 18);
    Insert(titleBar);
    Insert(client);
}

TitleBar::TitleBar(int32_t x, int32_t y, int32_t w, int32_t h, const char* title)
    : Widget(x, y, w, h) {
    snprintf(text, sizeof text, "%s", title);
}

void TitleBar::Paint(int32_t x, int32_t y, bool) {
    guiSetColor(kGuiBlue);
    gfxFillBox(x, y, x + width, y + height);
    DrawBevel(x, y, x + width, y + height, kGuiLightBlue, kGuiGrey30);
    CenterLabel(x + width / 2, y + height / 2, text, kGuiWhite);
}

void TitleBar::HandleEvent(GEVENT* event) {
    if (event->type != GE_MOUSE_DRAG || event->button != 0) return;
    // Moves the owner, so the bar must sit directly in its window. The motion deltas do not depend
    // on the coordinate shift, and the new place shows at the next paint.
    owner->left += event->dx;
    owner->top += event->dy;
    event->type = GE_NONE;
}

Button::Button(int32_t x, int32_t y, int32_t w, int32_t h, MODAL_RESULT result_)
    : Widget(x, y, w, h), result(result_) {
    canFocus = true;
}

void Button::Paint(int32_t x, int32_t y, bool) {
    guiSetColor(kGuiBlack);
    DrawOpenOutline(x, y, x + width - 1, y + height - 1);
    DrawButtonFace(x + 1, y + 1, x + width - 1, y + height - 1, pressed);
}

void Button::Trigger() {
    // The callback runs while the dialog is still open. It must not delete the button, as result
    // is read afterwards.
    if (callback) callback(this);
    if (result != MR_NONE) EndModal(result);
}

void Button::HandleEvent(GEVENT* event) {
    if (event->type == GE_KEY) {
        if (event->ascii != ' ') return;
        pressed = !pressed;
        Trigger();
    } else if (IsMouseEvent(event->type)) {
        if (event->button != 0) return;
        switch (event->type) {
            case GE_MOUSE_DOWN:
                pressed = true;
                break;
            case GE_MOUSE_DRAG:
                // Sliding off the button raises it and sliding back presses it again; the release
                // triggers it just when it falls inside, so a press can be called off.
                pressed = Contains(event->x, event->y);
                break;
            case GE_MOUSE_UP:
                pressed = false;
                if (Contains(event->x, event->y)) Trigger();
                break;
            default:
                return;
        }
    } else {
        return;
    }
    event->type = GE_NONE;
}

TextButton::TextButton(int32_t x, int32_t y, int32_t w, int32_t h, const char* label_,
                       MODAL_RESULT result)
    : Button(x, y, w, h, result), label(label_) {}

void TextButton::Paint(int32_t x, int32_t y, bool focused) {
    guiSetColor(kGuiBlack);
    // The black outline sits one pixel in, leaving the outermost ring for the white focus mark,
    // and the face starts two pixels in.
    DrawOpenOutline(x + 1, y + 1, x + width - 2, y + height - 2);
    if (focused) {
        guiSetColor(kGuiWhite);
        DrawOpenOutline(x, y, x + width - 1, y + height - 1);
        gfxPixel(x + 1, y + 1);
        gfxPixel(x + width - 2, y + 1);
        gfxPixel(x + 1, y + height - 2);
        gfxPixel(x + width - 2, y + height - 2);
    }
    DrawButtonFace(x + 2, y + 2, x + width - 2, y + height - 2, pressed);
    const int32_t shift = pressed ? 1 : 0;
    CenterLabel(x + width / 2 + shift, y + height / 2 + shift, label, kGuiBlack);
}

void TextButton::HandleEvent(GEVENT* event) {
    const char hotKey = GetHotKey(label);
    // Compares by scan code through the shifted table, so the hot key of "&Save" works with or
    // without Shift, and also with Alt or Ctrl, where ascii is 0.
    if (event->type == GE_KEY && hotKey != 0 &&
        toupper(ScanToAsciiShifted[event->scan]) == static_cast<unsigned char>(hotKey)) {
        pressed = !pressed;
        Trigger();
        event->type = GE_NONE;
    }
    // After a hot key the type is GE_NONE, which Button ignores, so one key does not trigger
    // twice.
    Button::HandleEvent(event);
}

EditText::EditText(int32_t x, int32_t y, int32_t w, int32_t h, const char* text_)
    : Widget(x, y, w, h) {
    canFocus = true;
    snprintf(text, sizeof text, "%s", text_);
    length = cursor = int32_t(strlen(text));
    // Allows 8 pixels a character with one to spare: a width of 154 gives 154 / 8 - 1 = 18. The
    // starting text is not cut to this, so length may begin above maxLength.
    maxLength = ClipHigh(w / 8 - 1, kMaxText);
}

void EditText::Paint(int32_t x, int32_t y, bool focused) {
    DrawBevel(x, y, x + width - 1, y + height - 1, kGuiGrey120, kGuiGrey241);
    DrawRect(x + 1, y + 1, x + width - 2, y + height - 2, kGuiBlack);
    guiSetColor(focused ? kGuiWhite : kGuiFace);
    gfxFillBox(x + 2, y + 2, x + width - 3, y + height - 3);
    // Text and caret stay inside the field, whatever their length.
    const Rect saved = clipRect;
    clipRect &= Rect(x + 2, y + 2, x + width - 3, y + height - 3);
    const int32_t textTop = y + height / 2 - 4;
    gfxDrawText(x + 3, textTop, guiColor(kGuiBlack), text, pFont);
    if (focused && IsBlinkOn()) {
        guiSetColor(kGuiBlack);
        gfxVLine(x + 3 + gfxGetTextNLen(text, pFont, cursor), textTop, textTop + 7);
    }
    clipRect = saved;
}

void EditText::InsertChar(char c) {
    if (length >= maxLength) return;
    // The count takes in the terminator: with "abc" and the cursor at 2, two bytes move, the 'c'
    // and the zero. Deleting does the same the other way.
    memmove(text + cursor + 1, text + cursor, size_t(length - cursor + 1));
    text[cursor++] = c;
    length++;
}

void EditText::HandleEvent(GEVENT* event) {
    if (IsMouseEvent(event->type)) {
        if (event->button != 0 || (event->type != GE_MOUSE_DOWN && event->type != GE_MOUSE_DRAG))
            return;
        cursor = gfxFindTextPos(text, pFont, event->x - left);
    } else if (event->type == GE_KEY) {
        switch (event->scan) {
            case kScanBackspace:
                if (cursor > 0) {
                    memmove(text + cursor - 1, text + cursor, size_t(length - cursor + 1));
                    cursor--;
                    length--;
                }
                break;
            case kScanLeft:
                if (cursor > 0) cursor--;
                break;
            case kScanRight:
                if (cursor < length) cursor++;
                break;
            case kScanHome:
                cursor = 0;
                break;
            case kScanEnd:
                cursor = length;
                break;
            case kScanDel:
                if (cursor < length) {
                    memmove(text + cursor, text + cursor + 1, size_t(length - cursor));
                    length--;
                }
                break;
            default:
                // A key without a character is left unused, so the other children may take it. One
                // with a character is used up even when the field is full.
                if (event->ascii == 0) {
                    SetBlinkOn();
                    return;
                }
                InsertChar(char(event->ascii));
        }
    } else {
        return;
    }
    // Restarting the blink keeps the caret visible while it is being moved.
    SetBlinkOn();
    event->type = GE_NONE;
}

EditNumber::EditNumber(int32_t x, int32_t y, int32_t w, int32_t h, int32_t value_)
    : EditText(x, y, w, h, ""), value(value_) {
    // The base class was given an empty text; the number is written here and the cursor set to its
    // end again.
    snprintf(text, sizeof text, "%d", value);
    length = cursor = int32_t(strlen(text));
}

void EditNumber::HandleEvent(GEVENT* event) {
    const uint8_t scan = event->scan;
    // Digits, editing keys, keys without a character and mouse events go to the text field. Other
    // characters are swallowed, except a minus typed at the very start of a text that has none
    // there.
    if (event->type != GE_KEY || event->ascii == 0 || scan == kScanBackspace || scan == kScanLeft ||
        scan == kScanRight || scan == kScanHome || scan == kScanEnd || scan == kScanDel ||
        isdigit(event->ascii)) {
        EditText::HandleEvent(event);
    } else {
        if (scan == kScanMinus && cursor == 0 && text[0] != '-') InsertChar('-');
        event->type = GE_NONE;
    }
    // Read in 64 bits, held at the 32-bit limits.
    const bool negative = text[0] == '-';
    constexpr int64_t kBeyond = int64_t(1) << 32;  // past both limits: reading may stop growing
    int64_t v = 0;
    for (const char* p = text + (negative ? 1 : 0); isdigit(static_cast<unsigned char>(*p)); p++)
        v = std::min(v * 10 + (*p - '0'), kBeyond);
    if (negative) v = -v;
    // The value is read anew after each event: 99999999999 stops at 4294967296 and is held at
    // 2147483647, while an empty text or a lone minus gives 0. The text itself is not changed.
    value = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
