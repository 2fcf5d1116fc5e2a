// Developer trace, chosen by the environment variable DEBUG: unset for none,
// "MONO" for the monochrome screen at 0xB0000, anything else names a file.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t { DEBUG_NONE = 0, DEBUG_MONO = 1, DEBUG_FILE = 2 };

// printf-style; returns the number of characters, INT_MIN when the text would
// not fit the 256-character buffer (then nothing is written).
int dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The output step behind dprintf, for text already formatted.
void debugWrite(const char* text, size_t length);

// Module state, visible for the assertion reporter and for tests.
extern uint8_t debugMode;
extern int32_t debugInitialized;
extern int32_t vidx, vidy;
extern int hDebugFile;
