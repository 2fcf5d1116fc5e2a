// Text console on the colour text screen: a window, a current line, lines
// that scroll, and a one-line progress gauge.
//
// The console is mirrored to the host terminal once tioInit has run: every
// printed line appears on stdout, and a gauge updates in place on a terminal
// (printed once, finished, when stdout is not a terminal).
#pragma once
#include <cstdint>

// Takes over the screen with its present contents (the programs pass 0).
void tioInit(int32_t options);
// Gives the cursor back its saved shape.
void tioTerm();
// Prints one line of at most 255 characters at the current line and moves on.
void tioPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws the gauge on the current line; true while `done` is below `total`.
bool tioGauge(int32_t done, int32_t total);
