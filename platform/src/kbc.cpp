// Keyboard controller: the output buffer at port 60h, status and commands at 64h.
#include "pc/kbc.h"

#include <deque>

#include "pc/irq.h"
#include "pc/pic.h"

namespace {

constexpr uint8_t kStatusOutputFull = 0x01;
constexpr uint8_t kStatusSystem = 0x04;    // self-test passed
constexpr uint8_t kStatusUnlocked = 0x10;  // keyboard not inhibited
constexpr uint8_t kDisableKeyboard = 0xAD;
constexpr uint8_t kEnableKeyboard = 0xAE;

std::deque<uint8_t> gKeyboard;  // bytes the keyboard has not handed over yet
bool gEnabled = true;
bool gOutputFull;
uint8_t gOutput;

// The next byte moves into the empty output buffer and raises IRQ 1.
void Fill() {
    if (!gEnabled || gOutputFull || gKeyboard.empty()) return;
    gOutput = gKeyboard.front();
    gKeyboard.pop_front();
    gOutputFull = true;
    picRequest(1);
}

}  // namespace

uint8_t kbcPortIn(uint16_t port) {
    IrqLock lock;
    if (port == 0x64)
        return uint8_t(kStatusSystem | kStatusUnlocked | (gOutputFull ? kStatusOutputFull : 0));
    const uint8_t value = gOutput;
    gOutputFull = false;
    Fill();
    return value;
}

void kbcPortOut(uint16_t port, uint8_t value) {
    IrqLock lock;
    if (port != 0x64) return;  // nothing here talks to the keyboard itself
    if (value == kDisableKeyboard) {
        gEnabled = false;
    } else if (value == kEnableKeyboard) {
        gEnabled = true;
        Fill();
    }
}

bool kbcPending() {
    IrqLock lock;
    return gOutputFull || !gKeyboard.empty();
}

void kbcSend(const uint8_t* bytes, size_t count) {
    IrqLock lock;
    gKeyboard.insert(gKeyboard.end(), bytes, bytes + count);
    Fill();
}

void kbcKeyEvent(uint8_t code, bool down) {
    static const uint8_t kPause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    static const uint8_t kBreak[] = {0xE0, 0x46, 0xE0, 0xC6};
    // Pause and Break send their release with the press.
    if (code == kKeyPause || code == kKeyBreak) {
        if (!down) return;
        if (code == kKeyPause)
            kbcSend(kPause, sizeof kPause);
        else
            kbcSend(kBreak, sizeof kBreak);
        return;
    }
    const uint8_t scan = uint8_t((code & 0x7F) | (down ? 0 : 0x80));
    const uint8_t extended[] = {0xE0, scan};
    if (code & 0x80)
        kbcSend(extended, 2);
    else
        kbcSend(&scan, 1);
}
