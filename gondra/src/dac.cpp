/*
 * Sets the start index once and relies on the VGA DAC to advance after every third data byte; the
 * shift narrows 8 bits to the DAC's 6, so 255 becomes 63.
 */
#include "gondra/gondra.h"
#include "pc/ports.h"

static constexpr uint16_t kDacWriteIndex = 0x3C8;
static constexpr uint16_t kDacData = 0x3C9;

void gSetDACRange(int32_t start, int32_t count, const uint8_t* rgb) {
    pcOutp(kDacWriteIndex, uint8_t(start));
    for (const uint8_t* end = rgb + count * 3; rgb < end; rgb++) pcOutp(kDacData, *rgb >> 2);
}
