// The VGA DAC: 256 colour registers of 6-bit red, green and blue.
#include "pc/vga.h"

static uint8_t gDac[256 * 3];
static uint32_t gVersion;
static uint8_t gWriteIndex, gReadIndex;
static int gWritePart, gReadPart;  // component 0..2 within the register
static uint8_t gLatch[3];          // a register is written once its blue arrives
static uint8_t gState;             // 3C7h reads 0 after a write index, 3 after a read index

const uint8_t* vgaDac() {
    return gDac;
}
uint32_t vgaDacVersion() {
    return gVersion;
}

static void WriteData(uint8_t value) {
    gLatch[gWritePart] = value & 0x3F;
    if (++gWritePart < 3) return;
    gWritePart = 0;
    uint8_t* entry = gDac + gWriteIndex * 3;
    if (entry[0] != gLatch[0] || entry[1] != gLatch[1] || entry[2] != gLatch[2]) {
        entry[0] = gLatch[0];
        entry[1] = gLatch[1];
        entry[2] = gLatch[2];
        gVersion++;
    }
    gWriteIndex++;
}

static uint8_t ReadData() {
    uint8_t v = gDac[gReadIndex * 3 + gReadPart];
    if (++gReadPart == 3) {
        gReadPart = 0;
        gReadIndex++;
    }
    return v;
}

uint8_t vgaPortIn(uint16_t port) {
    switch (port) {
        case 0x3C7:
            return gState;
        case 0x3C8:
            return gWriteIndex;
        case 0x3C9:
            return ReadData();
        default:
            return 0xFF;
    }
}

void vgaPortOut(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C7:
            gReadIndex = value;
            gReadPart = 0;
            gState = 3;
            break;
        case 0x3C8:
            gWriteIndex = value;
            gWritePart = 0;
            gState = 0;
            break;
        case 0x3C9:
            WriteData(value);
            break;
        default:
            break;
    }
}
