// The window back-end (SDL2): frames scaled by an integer factor to fit, with
// optional 4:3 aspect correction (TORVE_ASPECT=0 turns it off), presented
// through SDL's software renderer and paced to the display's refresh rate;
// keys as set-1 scan bytes by physical position, in the order they came (so
// each press meets the modifiers held at its moment); closing as Esc.
//
// The mouse is free at first: the program's pointer is where the host pointer
// stands in the picture, and the host pointer shows unless the program draws
// its own. Ctrl+F10 captures the mouse, which then moves by mickeys as a DOS
// mouse does (the title says so), and frees it again.
//
// Keys of its own, which no program sees: PrintScreen saves the frame as
// TORVEnnn.PNG in the current directory, F11 toggles fullscreen, Ctrl+F10.
#pragma once
#include <cstdint>

class DisplayBackend;
struct DisplayFrame;

// What the back-end needs of the virtual PC, handed over when it is made: a
// module takes the program's own devices, not copies of them.
struct WINDOW_PLATFORM {
    void (*displayToRgb)(const DisplayFrame& frame, uint32_t* rgb, int pitch);
    void (*kbcKeyEvent)(uint8_t code, bool down);
    void (*mouseDriverMove)(int32_t dx, int32_t dy);
    void (*mouseDriverHostPlace)(int32_t x, int32_t y);
    void (*mouseDriverHostButtons)(uint8_t buttons);
    bool (*scriptActive)();
    bool (*pngWriteRgb)(const char* path, const uint32_t* rgb, int width, int height);
    void (*displayShotSaved)(const char* name, int error);
};

// The virtual PC's own functions, for windowBackendCreate.
const WINDOW_PLATFORM& windowPlatform();

// Null when no window can be opened (neither DISPLAY nor WAYLAND_DISPLAY set,
// or the display does not answer); *why, when given, then says why, valid
// until the next call. C linkage: the module's entry point, by this name.
extern "C" DisplayBackend* windowBackendCreate(const WINDOW_PLATFORM* platform, const char** why);

// The SDL id of the open window, 0 when none (for tests).
uint32_t windowId();
