// The widgets' drawing helpers and the caret blink clock:
//   guiColor, guiSetColor      standard colour index to palette index
//   DrawBevel, DrawRect        edges and outlines of half-open boxes
//   DrawButtonFace             a button's face, raised or pressed
//   CenterLabel, GetHotKey     labels with an underlined hot key
//   SetBlinkOn/Off, IsBlinkOn, UpdateBlinkClock   the caret's blink
#include <cctype>

#include "gui.h"
#include "screen.h"

// The GUI archive and what the painters draw with from it.
Resource gGuiRes;
ZFONT* pFont;
ZBITMAP* pMouseCursor;

namespace {

int32_t blinkClock;

}  // namespace

int32_t guiColor(int32_t index) {
    return gStdColor[index];
}

void guiSetColor(int32_t index) {
    gColor = guiColor(index);
}

// x1 and y1 lie one past the box. The top right and bottom left pixels, where light meets dark,
// are left undrawn.
void DrawBevel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t light, int32_t dark) {
    guiSetColor(light);
    gfxHLine(y0, x0, x1 - 2);
    gfxVLine(x0, y0 + 1, y1 - 2);
    guiSetColor(dark);
    gfxHLine(y1 - 1, x0 + 1, x1 - 1);
    gfxVLine(x1 - 1, y0 + 1, y1 - 2);
}

void DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t color) {
    guiSetColor(color);
    gfxHLine(y0, x0, x1 - 1);
    gfxHLine(y1 - 1, x0, x1 - 1);
    gfxVLine(x0, y0 + 1, y1 - 2);
    gfxVLine(x1 - 1, y0 + 1, y1 - 2);
}

void DrawButtonFace(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool pressed) {
    guiSetColor(kGuiFace);
    gfxFillBox(x0, y0, x1, y1);
    if (pressed) {
        guiSetColor(kGuiGrey90);
        gfxHLine(y0, x0, x1 - 1);
        gfxVLine(x0, y0 + 1, y1 - 1);
        guiSetColor(kGuiGrey120);
        gfxHLine(y0 + 1, x0 + 1, x1 - 1);
        gfxVLine(x0 + 1, y0 + 2, y1 - 1);
        DrawBevel(x0 + 2, y0 + 2, x1, y1, kGuiGrey196, kGuiGrey151);
    } else {
        DrawBevel(x0, y0, x1, y1, kGuiGrey241, kGuiGrey120);
        DrawBevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kGuiGrey211, kGuiGrey151);
    }
}

void CenterLabel(int32_t x, int32_t y, const char* label, int32_t color) {
    // With no font there is no height to halve, so y is used as given.
    if (pFont) y -= pFont->height / 2;
    x -= gfxGetLabelLen(label, pFont) / 2;
    gfxDrawLabel(x, y, guiColor(color), label, pFont);
}

char GetHotKey(const char* label) {
    for (const char* p = label; *p; p++)
        if (*p == '&') return char(toupper(static_cast<unsigned char>(p[1])));
    return 0;
}

void SetBlinkOn() {
    blinkClock = 0;
}

void SetBlinkOff() {
    // 60 is the first value IsBlinkOn counts as off, so the caret stays hidden for the remaining
    // 40 ticks of the cycle.
    blinkClock = 60;
}

bool IsBlinkOn() {
    return blinkClock < 60;
}

void UpdateBlinkClock(int32_t ticks) {
    // The clock runs from 0 to 99: at 95, 10 more ticks give 105, which wraps to 5 and shows the
    // caret again.
    blinkClock += ticks;
    while (blinkClock >= 100) blinkClock -= 100;
}
