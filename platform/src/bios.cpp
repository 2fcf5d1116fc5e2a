// Video BIOS, interrupt 10h, on the colour text memory.
#include <algorithm>

#include "internal.h"
#include "pc/display.h"
#include "pc/int386.h"
#include "pc/memory.h"

static uint8_t* TextCell(int row, int col, int cols) {
    return pcLinear(kColorText + uint32_t(row * cols + col) * 2);
}

static void BlankRow(int row, int left, int width, int cols, uint8_t attr) {
    uint8_t* cell = TextCell(row, left, cols);
    for (int i = 0; i < width; i++) {
        cell[i * 2] = 0x20;
        cell[i * 2 + 1] = attr;
    }
}

// 06h (up) and 07h (down): AL lines (0 or more than the window clears it),
// BH fill attribute, CH/CL top-left and DH/DL bottom-right, clipped to the screen.
static void ScrollWindow(const REGS& regs, bool up) {
    int cols = pcPeek16(kBdaScreenColumns);
    int rows = pcPeek8(kBdaScreenRows) + 1;
    int top = regs.h.ch, left = regs.h.cl;
    int bottom = std::min<int>(regs.h.dh, rows - 1);
    int right = std::min<int>(regs.h.dl, cols - 1);
    if (uint32_t(rows * cols * 2) > kColorTextSize) return;  // not a text screen we hold
    if (top > bottom || left > right) return;
    int height = bottom - top + 1, width = right - left + 1;
    int lines = regs.h.al;
    if (lines == 0) lines = height;  // more lines than the window also clear it
    for (int i = 0; i < height; i++) {
        int row = up ? top + i : bottom - i;
        if (i < height - lines) {
            int from = up ? row + lines : row - lines;
            std::memmove(TextCell(row, left, cols), TextCell(from, left, cols), size_t(width) * 2);
        } else {
            BlankRow(row, left, width, cols, regs.h.bh);
        }
    }
}

void biosVideoService(REGS& regs) {
    switch (regs.h.ah) {
        case 0x00:  // set mode
            pcPoke8(kBdaVideoMode, regs.h.al);
            if (regs.h.al == 3) {
                pcResetTextMode();
                displayClose();
            }
            break;
        case 0x01:  // cursor shape: CH start line, CL end line
            pcPoke8(kBdaCursorShape, regs.h.cl);
            pcPoke8(kBdaCursorShape + 1, regs.h.ch);
            break;
        case 0x02:  // cursor position of page BH: DH row, DL column
            pcPoke8(kBdaCursorPos + (regs.h.bh & 7) * 2, regs.h.dl);
            pcPoke8(kBdaCursorPos + (regs.h.bh & 7) * 2 + 1, regs.h.dh);
            break;
        case 0x03:  // read cursor position of page BH and the shape
            regs.h.dl = pcPeek8(kBdaCursorPos + (regs.h.bh & 7) * 2);
            regs.h.dh = pcPeek8(kBdaCursorPos + (regs.h.bh & 7) * 2 + 1);
            regs.h.cl = pcPeek8(kBdaCursorShape);
            regs.h.ch = pcPeek8(kBdaCursorShape + 1);
            break;
        case 0x06:
            ScrollWindow(regs, true);
            break;
        case 0x07:
            ScrollWindow(regs, false);
            break;
        case 0x0F:  // get mode: AL mode, AH columns, BH active page
            regs.h.al = pcPeek8(kBdaVideoMode);
            regs.h.ah = uint8_t(pcPeek16(kBdaScreenColumns));
            regs.h.bh = pcPeek8(kBdaActivePage);
            break;
        default:
            break;
    }
}
