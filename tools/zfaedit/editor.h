// The interactive editor's start-up and shutdown around the command loop.
#pragma once
#include "toolkit/error.h"

extern ErrorHandler prevErrorHandler;

// Ends the program through ThrowError, naming the first of the data files that
// cannot be opened from the current folder as its reader opens it: TORVE.RFF,
// GUI.RFF (when `gui`), TILES000.ART. `hint` follows a missing archive's message.
void CheckDataFiles(bool gui, const char* hint);
// Start-up after the command line: archives, mouse, engine, tiles, screen,
// keyboard, timer, graphics mode, and the named or a new animation.
void EditorStartup();
// Its last step: the animation gZFAName names, or a new one. A damaged or
// unreadable file leaves a new animation without a name.
void StartAnimation();
// Text mode, timer and engine shut down, the previous error handler back.
void EditorShutdown();
// Puts the display back into text mode, then hands the error on.
ErrorResult EditorErrorHandler(const Error& error);
