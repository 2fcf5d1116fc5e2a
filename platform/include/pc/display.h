// The screen of the virtual PC: the 8-bit picture shown through the VGA DAC.
#pragma once
#include <cstdint>

// One frame as the DAC shows it: width x height palette indices, rows
// `width` apart, and the DAC's 256 colours as 0x00RRGGBB at the time.
struct DisplayFrame {
    const uint8_t* pixels;
    const uint32_t* palette;
    int width, height;
};

// The frame's pixels as 0x00RRGGBB, rows `pitch` pixels apart in `rgb`.
void displayToRgb(const DisplayFrame& frame, uint32_t* rgb, int pitch);

// A back-end shows frames somewhere: a window, or nowhere (the null back-end).
// Only a back-end that shows pixels turns them into colours (displayToRgb).
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual void Open(int width, int height) = 0;
    virtual void Close() = 0;
    // The frame stays valid until the next one is presented.
    virtual void Present(const DisplayFrame& frame) = 0;
    // The caption of a window; back-ends without one ignore it.
    virtual void SetTitle(const char* /*title*/) {}
    // Whether the program draws a pointer of its own, so that the host's hides.
    virtual void SetOwnPointer(bool /*own*/) {}
};

// Graphics modes open the display, text mode closes it.
void displayOpen(int width, int height);
void displayClose();
bool displayIsOpen();
int displayWidth();
int displayHeight();

// The window's caption, kept for a window opened later.
void displaySetTitle(const char* title);

// Shows one frame (width x height bytes, `pitch` apart) through the DAC.
void displayPresent(const uint8_t* pixels, int pitch);

// The last frame presented since the display opened, as the DAC showed it
// (6-bit values widened to 8 bits, so 63 becomes 255); it outlives
// displayClose. The PNG is 8-bit RGB; false when nothing was presented or on failure.
bool displaySavePng(const char* path);
const uint32_t* displayLastFrame();  // width x height 0x00RRGGBB, or null

// A picture of the screen that a back-end saved (the window's PrintScreen) is
// told, by the name written, to the function the program sets (null: none);
// so is one that could not be saved, with the name tried and the errno.
void displaySetShotListener(void (*saved)(const char* name, int error));
void displayShotSaved(const char* name, int error = 0);

// Installs the back-end (the display owns it); null selects the null back-end.
void displaySetBackend(DisplayBackend* backend);

// Whether the program draws a pointer of its own (dialogs do); kept for a
// window opened later. Answers the previous setting.
bool displaySetOwnPointer(bool own);

// The window back-end lives in a library of its own, which only programs
// that show a window load; such a program registers its maker at start-up
// (windowModuleCreate). A maker without a window sets *why to the reason.
// Without a maker, the display has no window to choose.
//
// TORVE_DISPLAY=null chooses the null back-end, "window" a window; unset, a
// window, or the null back-end for a script (TORVE_SCRIPT) when none opens.
// When a window is needed and none opens, the program ends with status 1
// after saying why, in text mode.
void displaySetWindowMaker(DisplayBackend* (*create)(const char** why));

// Whether the environment names a display a window could open on (DISPLAY or
// WAYLAND_DISPLAY set).
bool displayHostNamed();

// Widens a 6-bit DAC component to 8 bits.
inline uint8_t dacTo8(uint8_t v6) {
    return uint8_t((v6 << 2) | (v6 >> 4));
}
