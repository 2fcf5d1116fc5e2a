// The GUI toolkit: widgets with a child ring and focus, their painting, the
// event gatherer and the modal dialog loop drawn over the editor's picture.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gondra/zbitmap.h"
#include "toolkit/gfx.h"
#include "toolkit/resource.h"

enum GEVENT_TYPE : uint16_t {
    GE_NONE = 0,
    GE_MOUSE_DOWN = 1,
    GE_MOUSE_UP = 2,
    GE_MOUSE_REPEAT = 4,
    GE_MOUSE_DRAG = 8,
    GE_KEY = 0x100,
};

inline bool IsMouseEvent(uint16_t type) {
    return (type & 0xFF) != 0;
}

enum MODAL_RESULT : int8_t {
    MR_NONE = 0,
    MR_OK = 1,
    MR_CANCEL = 2,
    MR_YES = 6,
    MR_NO = 7,
};

struct KEYFLAGS {
    uint16_t shift : 1;
    uint16_t ctrl : 1;
    uint16_t alt : 1;
    uint16_t lshift : 1;
    uint16_t rshift : 1;
    uint16_t lctrl : 1;
    uint16_t rctrl : 1;
    uint16_t lalt : 1;
    uint16_t ralt : 1;
};

struct GEVENT {
    GEVENT_TYPE type;
    uint8_t ascii;
    uint8_t scan;
    KEYFLAGS keyFlags;
    int32_t button;
    int32_t x, y;
    int32_t dx, dy;
    uint8_t doubleClick;
};

extern Resource gGuiRes;  // GUI.RFF
extern ZFONT* pFont;
extern ZBITMAP* pMouseCursor;

class Container;

class Widget {
public:
    Widget(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual void Paint(int32_t x, int32_t y, bool focused) = 0;
    virtual void HandleEvent(GEVENT* event) = 0;
    virtual void EndModal(MODAL_RESULT result);

    // The widget covers (x, y), both in its owner's coordinates.
    bool Contains(int32_t x, int32_t y) const {
        return left <= x && x < left + width && top <= y && y < top + height;
    }

    int32_t left, top;
    int32_t width, height;
    Widget* prev = nullptr;
    Widget* next = nullptr;
    Container* owner = nullptr;
    bool canFocus = false;
    bool isContainer = false;
};

// The sentinel of a container's child ring.
class HeadWidget : public Widget {
public:
    HeadWidget() : Widget(0, 0, 0, 0) {}
    void Paint(int32_t, int32_t, bool) override {}
    void HandleEvent(GEVENT*) override {}
};

class Container : public Widget {
public:
    Container(int32_t x, int32_t y, int32_t w, int32_t h);
    ~Container() override;

    void Paint(int32_t x, int32_t y, bool focused) override;
    void HandleEvent(GEVENT* event) override;
    void EndModal(MODAL_RESULT result) override;
    // Moves the focus forward (direction > 0) or backward; false once the
    // ring has been passed through and the focus rests on &head.
    virtual bool SetFocus(int32_t direction);

    void Insert(Widget* widget);
    void Remove(Widget* widget);

    bool isModal = false;
    MODAL_RESULT modalResult = MR_NONE;
    Widget* focus;
    Widget* mouseOwner = nullptr;
    HeadWidget head;
};

class Panel : public Container {
public:
    Panel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t outer, int32_t gap, int32_t inner);
    void Paint(int32_t x, int32_t y, bool focused) override;

    int32_t bevelOuter, bevelGap, bevelInner;
};

class TitleBar;

class Window : public Panel {
public:
    Window(int32_t x, int32_t y, int32_t w, int32_t h, const char* title);

    Container* client;
    TitleBar* titleBar;
};

class TitleBar : public Widget {
public:
    TitleBar(int32_t x, int32_t y, int32_t w, int32_t h, const char* title);
    void Paint(int32_t x, int32_t y, bool focused) override;
    void HandleEvent(GEVENT* event) override;

    char text[256];
};

class Button : public Widget {
public:
    Button(int32_t x, int32_t y, int32_t w, int32_t h, MODAL_RESULT result);
    void Paint(int32_t x, int32_t y, bool focused) override;
    void HandleEvent(GEVENT* event) override;

    MODAL_RESULT result;
    void (*callback)(Widget* button) = nullptr;
    bool pressed = false;

protected:
    void Trigger();  // the callback, then EndModal(result) if nonzero
};

class TextButton : public Button {
public:
    TextButton(int32_t x, int32_t y, int32_t w, int32_t h, const char* label, MODAL_RESULT result);
    void Paint(int32_t x, int32_t y, bool focused) override;
    void HandleEvent(GEVENT* event) override;

    const char* label;  // not copied; '&' marks the hot key
};

class EditText : public Widget {
public:
    EditText(int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
    void Paint(int32_t x, int32_t y, bool focused) override;
    void HandleEvent(GEVENT* event) override;

    char text[256];
    int32_t length;
    int32_t cursor;
    int32_t maxLength;

protected:
    void InsertChar(char c);  // at the caret, when length < maxLength
};

class EditNumber : public EditText {
public:
    EditNumber(int32_t x, int32_t y, int32_t w, int32_t h, int32_t value);
    void HandleEvent(GEVENT* event) override;

    int32_t value;
};

// Painting helpers; colours are indices into gStdColor.
// The standard colours (gStdColor indices) the painters use.
enum : int32_t {
    kGuiBlack = 0,
    kGuiBlue = 1,         // title bar
    kGuiDarkGrey = 8,     // the frame strip's cells
    kGuiLightBlue = 9,    // title bar's light edge
    kGuiLightGreen = 10,  // the strip's mark of a sound
    kGuiLightRed = 12,    // the strip's mark of a trigger
    kGuiWhite = 15,       // labels on blue, focus ring, focused field
    kGuiGrey241 = 16,     // raised edge, light side
    kGuiGrey211 = 18,     // button's inner light
    kGuiGrey196 = 19,     // pressed button's inner light
    kGuiFace = 20,        // grey 181: panels, buttons, fields
    kGuiGrey151 = 22,     // button's inner shadow
    kGuiGrey120 = 24,     // raised edge, dark side
    kGuiGrey90 = 26,      // pressed button's outer shadow
    kGuiGrey30 = 30,      // title bar's dark edge
};

int32_t guiColor(int32_t index);
void guiSetColor(int32_t index);  // gColor for the next primitives
void DrawBevel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t light, int32_t dark);
void DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t color);
void DrawButtonFace(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool pressed);
void CenterLabel(int32_t x, int32_t y, const char* label, int32_t color);
char GetHotKey(const char* label);

// The caret blink clock, 0..99 ticks; the caret shows below 60.
void SetBlinkOn();
void SetBlinkOff();
bool IsBlinkOn();
void UpdateBlinkClock(int32_t ticks);

GEVENT_TYPE GetEvent(GEVENT* ev);
MODAL_RESULT ShowModal(Container* dialog);
// 1 and the edited text in buffer (at most bufferSize - 1 characters) when confirmed.
int GetStringBox(const char* title, char* buffer, size_t bufferSize);
int32_t GetNumberBox(const char* title, int32_t value, int32_t cancelValue);
void DrawMouseCursor(int32_t x, int32_t y);

// Start-up check of GUI.RFF: MOUSE1.ZBM and FONT1.ZFN present and whole.
void guiCheckResources();

// While one lives the program draws its own pointer, or none, and the host's
// pointer hides over the window.
class OwnPointer {
public:
    OwnPointer();
    ~OwnPointer();
    OwnPointer(const OwnPointer&) = delete;
    OwnPointer& operator=(const OwnPointer&) = delete;

private:
    bool was_;
};
