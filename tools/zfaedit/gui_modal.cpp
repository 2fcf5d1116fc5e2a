// Events from the keyboard and the mouse, the modal dialog loop and the input boxes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "gui.h"
#include "pc/display.h"
#include "screen.h"
#include "toolkit/error.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"

static const char THIS_FILE[] = "src\\gui";

namespace {

constexpr int32_t kDoubleClickTicks = 60;
constexpr int32_t kRepeatDelay = 60;
constexpr int32_t kRepeatTicks = 6;

// Kept between GetEvent calls: oldbuttons holds the buttons whose press was reported and whose
// release was not yet, clickTime the clock at the last press, downTime the ticks held, less what
// repeats took off.
uint8_t oldbuttons;
int32_t clickTime[3];
int32_t downTime[3];

// The modifiers held when the key just taken went down.
KEYFLAGS KeyFlags() {
    const uint8_t m = keyModifiers();
    KEYFLAGS f{};
    f.lshift = (m & KM_LSHIFT) != 0;
    f.rshift = (m & KM_RSHIFT) != 0;
    f.lctrl = (m & KM_LCTRL) != 0;
    f.rctrl = (m & KM_RCTRL) != 0;
    f.lalt = (m & KM_LALT) != 0;
    f.ralt = (m & KM_RALT) != 0;
    f.shift = f.lshift || f.rshift;
    f.ctrl = f.lctrl || f.rctrl;
    f.alt = f.lalt || f.ralt;
    return f;
}

// The focus to the next (direction > 0) or previous widget, wrapping once
// through the start of the ring; it rests on &head when no widget takes it.
void MoveFocus(Container& root, int32_t direction) {
    // SetFocus fails when it runs off the ring and leaves the focus on &head, so the second pass
    // starts again from the other end.
    for (int pass = 0; pass < 2; pass++)
        if (root.SetFocus(direction)) return;
}

// The page on the screen now: the one shown last, or before any flip the one drawn.
const uint8_t* ShownPicture() {
    return reinterpret_cast<const uint8_t*>(gShownPage ? gShownPage : frameplace);
}

uint8_t* FrameBuffer() {
    return reinterpret_cast<uint8_t*>(frameplace);
}

// The resource is there and holds everything that drawing it reads.
void CheckResource(const char* name, const char* type, bool (*whole)(const void*, uint32_t)) {
    char text[80];
    const RESHANDLE h = gGuiRes.Lookup(name, type);
    if (!h) {
        snprintf(text, sizeof text, "%s%s not found in GUI.RFF", name, type);
        ThrowError(text);
    }
    if (!whole(gGuiRes.Load(h), gGuiRes.Size(h))) {
        snprintf(text, sizeof text, "%s%s in GUI.RFF is damaged", name, type);
        ThrowError(text);
    }
}

bool WholeBitmap(const void* data, uint32_t size) {
    if (size < sizeof(ZBITMAP)) return false;
    const auto* zbm = static_cast<const ZBITMAP*>(data);
    if (zbm->bitModel != BM_RAW && zbm->bitModel != BM_TRAW) return true;  // drawn as nothing
    if (zbm->cols == 0 || zbm->rows == 0) return true;
    // The size test above keeps the subtraction from wrapping, and the product is taken in 64 bits
    // so that large dimensions cannot wrap into a small one.
    return zbm->cols <= zbm->stride && uint64_t(zbm->rows) * zbm->stride <= size - sizeof(ZBITMAP);
}

bool WholeFont(const void* data, uint32_t size) {
    if (size < sizeof(ZFONT)) return false;
    const auto* font = static_cast<const ZFONT*>(data);
    for (const CHARINFO& ci : font->info) {
        if (ci.cols == 0 || ci.rows == 0) continue;
        // Mono glyphs pack eight rows of a column into a byte: 9 rows take (9 + 7) / 8 = 2 bytes.
        const uint64_t rows = font->type == FT_MONO ? (ci.rows + 7u) / 8u : ci.rows;
        if (ci.offset + uint64_t(ci.cols) * rows > size - sizeof(ZFONT)) return false;
    }
    return true;
}

// Runs an input box holding `field`; true when confirmed.
bool RunInputBox(Window& window, EditText* field) {
    // The client container deletes the field together with the window, so callers read the answer
    // from it before the window goes out of scope.
    window.client->Insert(field);
    return ShowModal(&window) == MR_OK;
}

}  // namespace

GEVENT_TYPE GetEvent(GEVENT* ev) {
    *ev = GEVENT{};
    // A waiting key is reported ahead of the mouse. oldbuttons is left alone here, so a button
    // still held is reported as pressed by a later call.
    if (const uint8_t scan = keyGet()) {
        ev->keyFlags = KeyFlags();
        // With Alt or Ctrl down ascii stays 0, so such keys type nothing and Ctrl+Enter does not
        // confirm a dialog.
        if (!ev->keyFlags.alt && !ev->keyFlags.ctrl)
            ev->ascii = ev->keyFlags.shift ? ScanToAsciiShifted[scan] : ScanToAscii[scan];
        ev->type = GE_KEY;
        ev->scan = scan;
        if (scan == kScanEsc) keystatus[kScanEsc] = 0;  // Esc reads as released
        return GE_KEY;
    }
    ev->x = Mouse::X;
    ev->y = Mouse::Y;
    ev->dx = Mouse::dX;
    ev->dy = Mouse::dY;
    const uint8_t newDown = Mouse::buttons & ~oldbuttons;
    for (int32_t b = 0; b < 3; b++) {
        const uint8_t mask = uint8_t(1 << b);
        ev->button = b;
        if (newDown & mask) {
            oldbuttons |= mask;
            ev->type = GE_MOUSE_DOWN;
            // After a press at clock 100, one at 159 makes a double click and one at 160 does not.
            ev->doubleClick = clickTime[b] + kDoubleClickTicks > gFrameClock;
            clickTime[b] = gFrameClock;
            downTime[b] = 0;
            return GE_MOUSE_DOWN;
        }
        if (!(oldbuttons & mask)) continue;
        if (Mouse::buttons & mask) {
            downTime[b] += gFrameTicks;
            if (ev->dx != 0 || ev->dy != 0) {
                ev->type = GE_MOUSE_DRAG;
                return GE_MOUSE_DRAG;
            }
            if (downTime[b] > kRepeatDelay) {
                // Taking off 6 instead of clearing keeps the mean rate at one repeat per 6 ticks
                // whatever the frame length. At 4 ticks a frame the count goes 64 to 58, 62 to 56,
                // 60 (no repeat), 64 to 58: two repeats in 12 ticks.
                downTime[b] -= kRepeatTicks;
                ev->type = GE_MOUSE_REPEAT;
                return GE_MOUSE_REPEAT;
            }
        } else {
            oldbuttons &= uint8_t(~mask);
            ev->type = GE_MOUSE_UP;
            return GE_MOUSE_UP;
        }
    }
    return GE_NONE;
}

// The earlier setting is kept and put back, so these nest: a number box opened from the tile
// picker leaves the picker's setting in force.
OwnPointer::OwnPointer() : was_(displaySetOwnPointer(true)) {}
OwnPointer::~OwnPointer() {
    displaySetOwnPointer(was_);
}

MODAL_RESULT ShowModal(Container* dialog) {
    const OwnPointer pointer;
    Container root(0, 0, xdim, ydim);
    root.Insert(dialog);
    dialog->left = (xdim - dialog->width) / 2;
    dialog->top = (ydim - dialog->height) / 2;
    MoveFocus(root, 1);

    const size_t size = size_t(xdim) * size_t(ydim);
    auto* saved = static_cast<uint8_t*>(Resource::Alloc(int32_t(size)));
    const RESHANDLE hMouseCursor = gGuiRes.Lookup("MOUSE1", ".ZBM");
    dassert(hMouseCursor != NULL);
    // Both resources stay locked until the loop is over, because painting reads them through
    // pMouseCursor and pFont on each turn.
    pMouseCursor = static_cast<ZBITMAP*>(gGuiRes.Lock(hMouseCursor));
    const RESHANDLE hFont = gGuiRes.Lookup("FONT1", ".ZFN");
    dassert(hFont != NULL);
    pFont = static_cast<ZFONT*>(gGuiRes.Lock(hFont));
    memcpy(saved, ShownPicture(), size);

    dialog->isModal = true;
    while (dialog->isModal) {
        UpdateFrameClock();
        UpdateBlinkClock(gFrameTicks);
        Mouse::Read(gFrameTicks);
        GEVENT ev;
        GetEvent(&ev);
        // Enter, Esc and Tab are taken before the widgets see them, so Enter confirms with MR_OK
        // whichever widget has the focus. The `continue` tests isModal again, which EndModal has
        // just cleared.
        switch (ev.ascii) {
            case 13:
                dialog->EndModal(MR_OK);
                continue;
            case 27:
                dialog->EndModal(MR_CANCEL);
                continue;
            case 9:
                MoveFocus(root, ev.keyFlags.shift ? -1 : 1);
                continue;
        }
        root.HandleEvent(&ev);
        // Starting from the saved picture wipes the last dialog and pointer, so neither leaves a
        // trail when it moves.
        memcpy(FrameBuffer(), saved, size);
        root.Paint(0, 0, false);
        DrawMouseCursor(Mouse::X, Mouse::Y);
        scrNextPage();
        memcpy(FrameBuffer(), saved, size);
    }
    memcpy(FrameBuffer(), saved, size);
    scrNextPage();

    gGuiRes.Unlock(hMouseCursor);
    pMouseCursor = nullptr;
    gGuiRes.Unlock(hFont);
    pFont = nullptr;
    Resource::Free(saved);
    // The dialog belongs to the caller and may be on the stack; left in the ring, it would be
    // deleted by root's destructor.
    root.Remove(dialog);
    return dialog->modalResult;
}

// Returns 1 with the text in buffer when confirmed; on cancel it returns 0 and leaves the buffer
// as it was.
int GetStringBox(const char* title, char* buffer, size_t bufferSize) {
    if (bufferSize == 0) return 0;
    char initial[256];
    snprintf(initial, sizeof initial, "%.*s", int(strnlen(buffer, bufferSize - 1)), buffer);
    Window window(0, 0, 168, 40, title);
    auto* field = new EditText(4, 4, 154, 16, initial);
    // Typing stops where the caller's buffer ends.
    field->maxLength = int32_t(std::min(size_t(field->maxLength), bufferSize - 1));
    if (!RunInputBox(window, field)) return 0;
    snprintf(buffer, bufferSize, "%s", field->text);
    return 1;
}

int32_t GetNumberBox(const char* title, int32_t value, int32_t cancelValue) {
    Window window(0, 0, 168, 40, title);
    auto* field = new EditNumber(4, 4, 154, 16, value);
    return RunInputBox(window, field) ? field->value : cancelValue;
}

void DrawMouseCursor(int32_t x, int32_t y) {
    dassert(pMouseCursor != NULL);
    gfxDrawBitmap(pMouseCursor, x, y);
}

void guiCheckResources() {
    CheckResource("MOUSE1", ".ZBM", WholeBitmap);
    CheckResource("FONT1", ".ZFN", WholeFont);
}
