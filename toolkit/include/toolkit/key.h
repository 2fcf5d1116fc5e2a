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

extern uint8_t keystatus[256];  // 1 while the key is down; the program may clear entries
extern const uint8_t ScanToAscii[256];
extern const uint8_t ScanToAsciiShifted[256];
extern const SCANTEXT ScanToText[kScanTextCount];

void keyInstall();
void keyRemove();  // does nothing when not installed
uint8_t keyGet();  // oldest queued press, 0 when none
void keyFlushStream();
