// The BIOS 8 x 8 character set for codes 0..127, copied to 0xFFA6E at boot.
#pragma once
#include <cstdint>

extern const uint8_t kFont8x8[128 * 8];
