// Keyboard: an interrupt 09h handler that reads scan codes from the keyboard
// controller, keeps the table of keys held down and queues key presses.
//
// Key codes are scan code set 1: 01h..7Fh for plain keys, 80h + code for keys
// sent with the E0h prefix; Pause is C5h.
#pragma once
#include <cstdint>

#include "pc/script.h"

// A key code and its name; scripted input shares the record.
using SCANTEXT = PC_KEYNAME;

inline constexpr int kScanTextCount = 56;

// Codes of the keys the programs act on.
enum : uint8_t {
    kScanEsc = 0x01,
    kScan1 = 0x02,
    kScan2 = 0x03,
    kScanMinus = 0x0C,
    kScanEquals = 0x0D,
    kScanBackspace = 0x0E,
    kScanTab = 0x0F,
    kScanR = 0x13,
    kScanT = 0x14,
    kScanY = 0x15,
    kScanO = 0x18,
    kScanP = 0x19,
    kScanEnter = 0x1C,
    kScanLCtrl = 0x1D,
    kScanD = 0x20,
    kScanF = 0x21,
    kScanG = 0x22,
    kScanK = 0x25,
    kScanLShift = 0x2A,
    kScanZ = 0x2C,
    kScanX = 0x2D,
    kScanV = 0x2F,
    kScanComma = 0x33,
    kScanPeriod = 0x34,
    kScanRShift = 0x36,
    kScanPadStar = 0x37,
    kScanLAlt = 0x38,
    kScanSpace = 0x39,
    kScanCapsLock = 0x3A,
    kScanF1 = 0x3B,
    kScanF2 = 0x3C,
    kScanF3 = 0x3D,
    kScanPadMinus = 0x4A,
    kScanPadPlus = 0x4E,
    kScanPad0 = 0x52,
    kScanRCtrl = 0x9D,
    kScanPadSlash = 0xB5,
    kScanRAlt = 0xB8,
    kScanHome = 0xC7,
    kScanUp = 0xC8,
    kScanPgUp = 0xC9,
    kScanLeft = 0xCB,
    kScanRight = 0xCD,
    kScanEnd = 0xCF,
    kScanDown = 0xD0,
    kScanPgDn = 0xD1,
    kScanIns = 0xD2,
    kScanDel = 0xD3,
};

extern uint8_t keystatus[256];  // 1 while the key is down; the program may clear entries
extern const uint8_t ScanToAscii[256];
extern const uint8_t ScanToAsciiShifted[256];
extern const SCANTEXT ScanToText[kScanTextCount];

// Modifier keys, one bit each.
enum : uint8_t {
    KM_LSHIFT = 0x01,
    KM_RSHIFT = 0x02,
    KM_LCTRL = 0x04,
    KM_RCTRL = 0x08,
    KM_LALT = 0x10,
    KM_RALT = 0x20,
};

void keyInstall();
void keyRemove();  // does nothing when not installed
uint8_t keyGet();  // oldest queued press, 0 when none
void keyFlushStream();
// The modifier keys held when the key keyGet returned last went down (KM_ bits);
// commands read them for that key, whatever is held by the time it is taken.
uint8_t keyModifiers();

// The key keyGet returned last came with either key of a pair.
inline bool keyWithShift() {
    return keyModifiers() & (KM_LSHIFT | KM_RSHIFT);
}
inline bool keyWithCtrl() {
    return keyModifiers() & (KM_LCTRL | KM_RCTRL);
}
inline bool keyWithAlt() {
    return keyModifiers() & (KM_LALT | KM_RALT);
}

// Either key of a pair is held now.
inline bool keyShiftHeld() {
    return keystatus[kScanLShift] || keystatus[kScanRShift];
}
inline bool keyCtrlHeld() {
    return keystatus[kScanLCtrl] || keystatus[kScanRCtrl];
}
