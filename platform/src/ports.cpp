// I/O port bus: each port range goes to its device.
#include "pc/ports.h"

#include <atomic>

#include "pc/vga.h"

// Null turns tracing off.
static std::atomic<PcPortTrace> gTrace{nullptr};

void pcSetPortTrace(PcPortTrace trace) {
    gTrace = trace;
}

uint8_t pcInp(uint16_t port) {
    uint8_t value;
    switch (port) {
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
            value = vgaPortIn(port);
            break;
        default:
            value = 0xFF;  // nothing answers
            break;
    }
    // The pointer is loaded once, so the test and the call use the same function even if another
    // thread changes the trace. A read is traced after the device has supplied its value.
    if (PcPortTrace trace = gTrace) trace(false, port, value);
    return value;
}

void pcOutp(uint16_t port, uint8_t value) {
    // A write is traced before the device acts on it, and also when no device takes the port.
    if (PcPortTrace trace = gTrace) trace(true, port, value);
    switch (port) {
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
            vgaPortOut(port, value);
            break;
        default:
            break;
    }
}
