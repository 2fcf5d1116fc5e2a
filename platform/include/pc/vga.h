// VGA DAC of the virtual PC: ports 3C7h (read index), 3C8h (write index), 3C9h (data).
#pragma once
#include <cstdint>

// 256 entries of red, green, blue, 6 bits each.
const uint8_t* vgaDac();
// Grows by one whenever an entry changes, so users can rebuild lookups lazily.
uint32_t vgaDacVersion();

uint8_t vgaPortIn(uint16_t port);
void vgaPortOut(uint16_t port, uint8_t value);
