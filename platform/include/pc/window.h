// The window back-end (SDL2): frames scaled by an integer factor to fit, with
// optional 4:3 aspect correction (TORVE_ASPECT=0 turns it off), presented with
// vsync or paced to the display's refresh rate; keys as set-1 scan bytes by
// physical position, mouse motion as mickeys, closing as Esc.
//
// Keys of its own, which no program uses: PrintScreen saves the frame as
// TORVEnnn.PNG in the current directory, F11 toggles fullscreen, Ctrl+F10
// releases the mouse (a click takes it again).
#pragma once
#include <cstdint>

class DisplayBackend;

// Null when no window can be opened (neither DISPLAY nor WAYLAND_DISPLAY set,
// or SDL finds no display). C linkage: the module's entry point, by this name.
extern "C" DisplayBackend* windowBackendCreate();

// The SDL id of the open window, 0 when none (for tests).
uint32_t windowId();
