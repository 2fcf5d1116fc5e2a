/*
 * Draws text and progress gauges straight into the PC's colour text memory and copies them to the
 * host's stdout. tioInit has to run first: it takes the screen size and cursor from the BIOS data
 * area, and until then the attribute is 0 and nothing is mirrored. Printed lines are formatted,
 * stored at the shared cursor position, mirrored, and then move the cursor on, scrolling at the
 * bottom of the window. A gauge is redrawn on the same row until it is complete, when an empty
 * line steps past it.
 */
#include "toolkit/textio.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/int386.h"
#include "pc/memory.h"
#include "pc/terminal.h"
#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\textio";

static int32_t tioScreenRows, tioScreenCols;
static int32_t tioStride;  // bytes per screen row

static struct {
    int32_t row, col;     // output position in the window
    uint8_t top, bottom;  // cursor shape found by tioInit
} cursor;

static struct { int32_t top, left, rows, cols; } window;

static uint8_t nAttribute;
static char gauge[33];

// What the host terminal is shown of the console.
enum : uint8_t {
    MIRROR_NONE,   // before tioInit: the text is invisible
    MIRROR_LINES,  // stdout is a file or pipe: finished lines only
    MIRROR_TTY,    // stdout is a terminal: gauges update in place
};
static uint8_t mirror;
static bool gaugeShown;  // a gauge stands on the terminal's current line

// Writes characters with the current attribute from the output position on.
static void PutText(const char* text, int32_t length) {
    // A cell is a character byte followed by an attribute byte, hence the 2. With 80 columns the
    // stride is 160, so row 2, column 5 lies at 2 * 160 + 5 * 2 = 330. The cursor itself does not
    // move here.
    uint32_t offset =
        uint32_t((window.top + cursor.row) * tioStride + (window.left + cursor.col) * 2);
    dassert(kColorText + offset + uint32_t(length) * 2 <= kPcMemorySize);
    uint8_t* cell = pcLinear(kColorText + offset);
    for (int32_t i = 0; i < length; i++) {
        cell[i * 2] = uint8_t(text[i]);
        cell[i * 2 + 1] = nAttribute;
    }
}

static void SetCursor() {
    REGS regs{};
    regs.h.ah = 0x02;
    regs.h.bh = 0;
    regs.h.dh = uint8_t(window.top + cursor.row);
    regs.h.dl = uint8_t(window.left + cursor.col);
    int386(0x10, &regs, &regs);
}

static void PrintLine(const char* line) {
    int32_t length = int32_t(strlen(line));
    PutText(line, length);

    if (mirror != MIRROR_NONE) {
        // The gauge left the terminal's cursor on its own line, so the return makes this text
        // start at the left edge again.
        if (gaugeShown) termWrite("\r", 1);
        termWrite(line, size_t(length));
        termWrite("\n", 1);
        gaugeShown = false;
    }

    cursor.col = 0;
    if (++cursor.row >= window.rows) {
        // BIOS function 06h scrolls the window up one line and fills the new line with the current
        // attribute. In a 25-row window the row goes from 24 to 25, and the decrement afterwards
        // puts it back on 24, the last row.
        REGS regs{};
        regs.h.ah = 0x06;
        regs.h.al = 1;
        regs.h.bh = nAttribute;
        regs.h.ch = uint8_t(window.top);
        regs.h.cl = uint8_t(window.left);
        regs.h.dh = uint8_t(window.top + window.rows - 1);
        regs.h.dl = uint8_t(window.left + window.cols - 1);
        int386(0x10, &regs, &regs);
        cursor.row--;
    }
    SetCursor();
}

void tioInit(int32_t /*options*/) {
    tioScreenCols = pcPeek16(kBdaScreenColumns);
    tioScreenRows = pcPeek8(kBdaScreenRows) + 1;
    tioStride = tioScreenCols * 2;

    // The shape is a word with the end line in its low byte and the start line in its high byte.
    // It must be read before the call below hides the cursor, or tioTerm would have no visible
    // shape to restore.
    cursor.top = pcPeek8(kBdaCursorShape + 1);
    cursor.bottom = pcPeek8(kBdaCursorShape);
    cursor.col = pcPeek8(kBdaCursorPos);
    cursor.row = pcPeek8(kBdaCursorPos + 1);

    REGS regs{};
    regs.h.ah = 0x01;
    regs.w.cx = 0x2000;  // hidden
    int386(0x10, &regs, &regs);

    nAttribute = 7;
    window.top = 0;
    window.left = 0;
    window.rows = tioScreenRows;
    window.cols = tioScreenCols;

    mirror = isatty(STDOUT_FILENO) ? MIRROR_TTY : MIRROR_LINES;
    gaugeShown = false;
}

void tioTerm() {
    REGS regs{};
    regs.h.ah = 0x01;
    regs.h.ch = cursor.top;
    regs.h.cl = cursor.bottom;
    int386(0x10, &regs, &regs);
}

// PrintLine ends the line itself; a newline within the text would be stored on the console as a
// character cell.
void tioPrint(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);  // longer text is cut
    va_end(args);
    PrintLine(line);
}

bool tioGauge(int32_t done, int32_t total) {
    dassert(total > 0);
    // The 64-bit products keep large counts from overflowing before the division.
    int64_t full = int64_t(done) * 32 / total;
    int64_t percent = int64_t(done) * 100 / total;
    // The bar has 32 cells of two halves each. For 5 of 64, full is 2 and the 64-step value is 5,
    // which is odd, so cells 0 and 1 are full, cell 2 is half and the percentage is 7.
    int64_t half = (int64_t(done) * 64 / total) & 1;

    for (int32_t i = 0; i < 32; i++)
        gauge[i] = char(i < full ? 0xDB : (i == full && half) ? 0xDD : 0xF9);
    gauge[32] = '\0';

    char text[64];
    int32_t length = snprintf(text, sizeof text, "%s  %3d%%", gauge, int(percent));
    PutText(text, length);

    if (mirror == MIRROR_TTY) {
        termWrite("\r", 1);
        termWrite(text, size_t(length));
        fflush(stdout);
        gaugeShown = true;
    } else if (mirror == MIRROR_LINES && done >= total) {
        // A file or pipe gets the gauge once, when complete; PrintLine below supplies its line
        // end.
        termWrite(text, size_t(length));
    }

    if (done < total) return true;
    PrintLine("");
    return false;
}
