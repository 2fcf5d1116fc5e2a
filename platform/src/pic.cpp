// Master interrupt controller: request and in-service registers, fully nested.
#include "pc/pic.h"

#include "pc/irq.h"

static uint8_t gRequest;    // IRR
static uint8_t gInService;  // ISR

void picRequest(int irq) {
    gRequest |= uint8_t(1u << irq);
}

int picPending() {
    for (int irq = 0; irq < 8; irq++) {
        const uint8_t bit = uint8_t(1u << irq);
        // The scan runs from IRQ 0, the highest priority, so a line in service blocks itself and
        // the lines after it. With IRQ 1 in service, a request on 0 is returned but one on 3
        // waits.
        if (gInService & bit) return -1;
        if (gRequest & bit) return irq;
    }
    return -1;
}

void picAccept(int irq) {
    const uint8_t bit = uint8_t(1u << irq);
    gRequest &= uint8_t(~bit);
    gInService |= bit;
}

void picPortOut(uint8_t value) {
    constexpr uint8_t kNonSpecificEoi = 0x20;
    IrqLock lock;
    // With IRQs 1 and 2 in service, 0x06 & 0x05 leaves 0x04, so IRQ 1 ends first. Zero stays zero.
    if (value == kNonSpecificEoi)
        gInService &= uint8_t(gInService - 1);  // lowest bit: highest priority
}

uint8_t picInService() {
    IrqLock lock;
    return gInService;
}
