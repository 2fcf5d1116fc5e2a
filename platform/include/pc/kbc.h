// The keyboard controller (8042) at ports 60h/64h and the keyboard behind it.
//
// The keyboard sends scan code set 1 bytes; each byte waits in the
// controller's output buffer and raises IRQ 1 once, and the next byte follows
// when it has been read while the keyboard is enabled (command ADh disables,
// AEh enables). The controller takes commands at once, so status bit 1
// (input buffer full) always reads 0; bit 0 is set while a byte waits.
#pragma once
#include <cstddef>
#include <cstdint>

uint8_t kbcPortIn(uint16_t port);
void kbcPortOut(uint16_t port, uint8_t value);

// Bytes wait in the keyboard or the output buffer.
bool kbcPending();

// The keyboard sends these bytes, in order.
void kbcSend(const uint8_t* bytes, size_t count);

// A key goes down or up. Key codes as the keyboard module names them:
// 01h..7Fh plain, 80h + code for keys sent with the E0h prefix, C5h Pause
// (E1h sequence, press only) and C6h Break (press only).
void kbcKeyEvent(uint8_t code, bool down);

inline constexpr uint8_t kKeyPause = 0xC5, kKeyBreak = 0xC6;
