// What each byte of the editloop target's key part does; the seed writer
// spells its seeds with it. Byte b: the action kEditActions[(b & 63) % count],
// with a modifier held for it by b >> 6 (0 none, 1 Shift, 2 Ctrl, 3 Alt).
#pragma once
#include <cstddef>
#include <cstdint>

#include "toolkit/key.h"

// Actions that are not keys.
enum : uint8_t {
    EA_HOLD_O = 0x00,  // O goes down, or up when it is down: origin mode
    EA_DRAG = 0xFF,    // the left button held over a move by the next two bytes (signed x, y)
};

inline constexpr uint8_t kEditActions[] = {
    EA_HOLD_O,      EA_DRAG,      kScanEsc,      kScan1,       kScan2,       kScanHome,
    kScanEnd,       kScanPgUp,    kScanPgDn,     kScanMinus,   kScanEquals,  kScanSpace,
    kScanEnter,     kScanF2,      kScanF3,       kScanF,       kScanIns,     kScanDel,
    kScanV,         kScanR,       kScanT,        kScanX,       kScanY,       kScanP,
    kScanComma,     kScanPeriod,  kScanPadSlash, kScanPadStar, kScanPadPlus, kScanPadMinus,
    kScanPad0,      kScanUp,      kScanDown,     kScanLeft,    kScanRight,   kScanBackspace,
    0x0F /* Tab */, 0x1E /* A */, 0x30 /* B */,  0x0B /* 0 */, 0x04 /* 3 */,
};
inline constexpr size_t kEditActionCount = sizeof kEditActions;
inline constexpr uint8_t kEditModifiers[4] = {0, kScanLShift, kScanLCtrl, kScanLAlt};

// The byte for `action` (one of kEditActions) with modifier `m` (0..3).
inline uint8_t EditActionByte(uint8_t action, int m) {
    size_t i = 0;
    while (i + 1 < kEditActionCount && kEditActions[i] != action) i++;
    return uint8_t(i | size_t(m) << 6);
}
