/*
 * Debug text goes from dprintf through debugWrite to a destination picked on the first write from
 * the DEBUG environment variable. TOOLKIT_MAPUP5 selects between two builds: one writes to
 * monochrome text memory or appends to a file, the other writes to a scrolling monochrome screen
 * or the DOS console. The monochrome routines share the cursor in vidx and vidy. While debugMode
 * stays DEBUG_NONE, text is dropped.
 */
#include "toolkit/debug4g.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos.h"
#include "pc/int386.h"
#include "pc/memory.h"

uint8_t debugMode = DEBUG_NONE;
int32_t debugInitialized = 0;
int32_t vidx = 0, vidy = 0;
int hDebugFile = -1;

static constexpr int kCols = 80, kRows = 25;

static uint8_t* MonoCell(int row, int col) {
    // A cell is two bytes, character then attribute, so row 2, column 3 lies (2 * 80 + 3) * 2 =
    // 326 bytes into the screen.
    return pcLinear(kMonoText + (row * kCols + col) * 2);
}

static void ClearMono() {
    for (int i = 0; i < kCols * kRows; i++) {
        uint8_t* cell = MonoCell(0, i);
        cell[0] = 0x20;
        cell[1] = 7;
    }
    vidx = vidy = 0;
}

#ifndef TOOLKIT_MAPUP5

static void ChooseMode() {
    // Set before the lookup, so an unset DEBUG or a file that cannot be opened is not tried again
    // on the next write.
    debugInitialized = 1;
    const char* env = getenv("DEBUG");
    if (!env) return;
    if (strcasecmp(env, "MONO") == 0) {
        debugMode = DEBUG_MONO;
        ClearMono();
        return;
    }
    // The name as typed, never another file found without regard to case; an
    // existing file is added to, never cut short.
    int h = open(env, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (h != -1) {
        hDebugFile = h;
        debugMode = DEBUG_FILE;
    }
}

// The row wraps to the top instead of scrolling; only character bytes are blanked.
static void NewLine() {
    vidx = 0;
    if (++vidy == kRows) vidy = 0;
    for (int col = 0; col < kCols; col++) *MonoCell(vidy, col) = 0x20;
}

static void PutMono(uint8_t c) {
    // The wrap waits for the next character: filling column 79 leaves vidx at 80, and the row
    // changes before anything is stored there.
    if (vidx == kCols) NewLine();
    if (c == '\n') {
        NewLine();
    } else if (c > 31) {
        *MonoCell(vidy, vidx) = c;
        vidx++;
    }
}

// The file is written in text mode: line feeds go out as CR LF.
static void WriteFile(const char* text, size_t length) {
    // A line feed doubles in size. dprintf passes at most 255 characters, which need at most 510
    // bytes here.
    char out[512];
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n') out[n++] = '\r';
        out[n++] = text[i];
    }
    dosWrite(hDebugFile, out, n);
}

void debugWrite(const char* text, size_t length) {
    if (!debugInitialized) ChooseMode();
    if (debugMode == DEBUG_FILE)
        WriteFile(text, length);
    else if (debugMode == DEBUG_MONO)
        for (size_t i = 0; i < length; i++) PutMono(uint8_t(text[i]));
}

#else  // the map converter's build: console or a scrolling monochrome screen

enum : uint8_t { DEBUG_CONSOLE = 2 };

static void ChooseMode() {
    debugInitialized = 1;
    const char* env = getenv("DEBUG");
    if (!env) return;
    if (strcasecmp(env, "CONSOLE") == 0) {
        debugMode = DEBUG_CONSOLE;
    } else {
        // Here any value other than CONSOLE selects the monochrome screen.
        debugMode = DEBUG_MONO;
        ClearMono();
    }
}

static void NewLine() {
    vidx = 0;
    if (vidy + 1 < kRows) {
        vidy++;
        return;
    }
    // Source and destination overlap, hence memmove. Rows 1 to 24 move up one, and vidy stays on
    // the last row, which is then blanked.
    memmove(MonoCell(0, 0), MonoCell(1, 0), (kRows - 1) * kCols * 2);
    for (int col = 0; col < kCols; col++) {
        uint8_t* cell = MonoCell(kRows - 1, col);
        cell[0] = 0x20;
        cell[1] = 7;
    }
}

static void PutMono(uint8_t c) {
    if (vidx == kCols) NewLine();
    if (c == '\n') {
        NewLine();
    } else if (c > 31) {
        uint8_t* cell = MonoCell(vidy, vidx);
        cell[0] = c;
        cell[1] = 7;
        vidx++;
    }
}

static void PutConsole(uint8_t c) {
    REGS regs{};
    regs.h.ah = 0x06;
    regs.h.dl = c;
    int386(0x21, &regs, &regs);
}

void debugWrite(const char* text, size_t length) {
    if (!debugInitialized) ChooseMode();
    for (size_t i = 0; i < length; i++) {
        if (debugMode == DEBUG_CONSOLE)
            PutConsole(uint8_t(text[i]));
        else if (debugMode == DEBUG_MONO)
            PutMono(uint8_t(text[i]));
    }
}

#endif

int dprintf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return n;
    // Text of 256 characters or more does not fit with its terminator; none of it is written and
    // INT_MIN is returned.
    if (n >= int(sizeof buffer)) return INT_MIN;
    debugWrite(buffer, size_t(n));
    return n;
}
