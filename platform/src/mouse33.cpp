// Mouse driver, interrupt 33h: a three-button mouse on a 640 x 200 virtual screen.
#include "pc/mouse33.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// The pointer moves 8 mickeys per 8 pixels across and 16 per 8 pixels down,
// so it is kept in mickeys: x 0..639, y 0..399 (half a pixel each).
constexpr int32_t kWidth = 640, kHeight = 400;

int32_t gCountX, gCountY;  // motion since the last 0Bh
int32_t gPointerX = kWidth / 2, gPointerY = kHeight / 2;
uint8_t gButtons;
std::deque<uint8_t> gUnread;  // button states of the host that no 03h has seen yet
constexpr size_t kUnreadLimit = 16;
bool gFollowing;         // the pointer is the host's
int32_t gHostX, gHostY;  // where it stands, in 1/65536 of the picture

bool Installed() {
    static const bool installed = [] {
        const char* env = std::getenv("TORVE_MOUSE");
        return !(env && std::strcmp(env, "none") == 0);
    }();
    return installed;
}

int32_t Clamp(int64_t v, int32_t low, int32_t high) {
    return int32_t(std::clamp<int64_t>(v, low, high));
}

}  // namespace

void mouseDriverService(REGS& regs) {
    if (!Installed()) return;
    switch (regs.w.ax) {
        case 0x00:  // reset: present, three buttons
            regs.w.ax = 0xFFFF;
            regs.w.bx = 3;
            gCountX = gCountY = 0;
            gPointerX = kWidth / 2;
            gPointerY = kHeight / 2;
            break;
        case 0x03:  // buttons and position
            if (gUnread.empty()) {
                regs.w.bx = gButtons;
            } else {
                regs.w.bx = gUnread.front();
                gUnread.pop_front();
            }
            regs.w.cx = uint16_t(gPointerX);
            regs.w.dx = uint16_t(gPointerY / 2);
            break;
        case 0x0B:  // motion counters, then cleared
            regs.w.cx = uint16_t(gCountX);
            regs.w.dx = uint16_t(gCountY);
            gCountX = gCountY = 0;
            break;
        default:
            break;
    }
}

void mouseDriverMove(int32_t dx, int32_t dy) {
    gFollowing = false;
    gCountX = Clamp(int64_t(gCountX) + dx, -32768, 32767);
    gCountY = Clamp(int64_t(gCountY) + dy, -32768, 32767);
    gPointerX = Clamp(int64_t(gPointerX) + dx, 0, kWidth - 1);
    gPointerY = Clamp(int64_t(gPointerY) + dy, 0, kHeight - 1);
}

void mouseDriverButtons(uint8_t buttons) {
    gUnread.clear();
    gButtons = buttons & 7;
}

void mouseDriverHostButtons(uint8_t buttons) {
    buttons &= 7;
    if (buttons == gButtons && gUnread.empty()) return;
    if (gUnread.size() == kUnreadLimit) gUnread.pop_front();
    gUnread.push_back(buttons);
    gButtons = buttons;
}

void mouseDriverHostPlace(int32_t x, int32_t y) {
    gFollowing = true;
    gHostX = std::clamp(x, 0, 0xFFFF);
    gHostY = std::clamp(y, 0, 0xFFFF);
}

bool mouseDriverHostPointer(int32_t* x, int32_t* y) {
    if (!gFollowing) return false;
    *x = gHostX;
    *y = gHostY;
    return true;
}
