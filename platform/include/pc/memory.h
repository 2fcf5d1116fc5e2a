// The first megabyte of the virtual PC and the BIOS data area.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the port assumes a little-endian host");

inline constexpr uint32_t kPcMemorySize = 0x100000;

// BIOS data area fields.
inline constexpr uint32_t kBdaScreenColumns = 0x44A;  // 16-bit
inline constexpr uint32_t kBdaCursorPos = 0x450;      // column, row of page 0
inline constexpr uint32_t kBdaCursorShape = 0x460;    // end line, start line
inline constexpr uint32_t kBdaTickCount = 0x46C;      // 32-bit
inline constexpr uint32_t kBdaVideoMode = 0x449;
inline constexpr uint32_t kBdaScreenRows = 0x484;  // rows - 1
inline constexpr uint32_t kBdaActivePage = 0x462;

inline constexpr uint32_t kMonoText = 0xB0000;
inline constexpr uint32_t kColorText = 0xB8000;
inline constexpr uint32_t kColorTextSize = 0x8000;  // eight pages of 80 x 25
inline constexpr uint32_t kVgaGraphics = 0xA0000;
inline constexpr uint32_t kBiosFont8x8 = 0xFFA6E;  // codes 0..127, 8 bytes each

// Maps a linear address into host memory: below 1 MiB it is the PC's memory,
// any larger value already is a host pointer.
uint8_t* pcLinear(uintptr_t linear);

inline uint8_t pcPeek8(uint32_t a) {
    return *pcLinear(a);
}
inline uint16_t pcPeek16(uint32_t a) {
    uint16_t v;
    std::memcpy(&v, pcLinear(a), 2);
    return v;
}
inline uint32_t pcPeek32(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, pcLinear(a), 4);
    return v;
}
inline void pcPoke8(uint32_t a, uint8_t v) {
    *pcLinear(a) = v;
}
inline void pcPoke16(uint32_t a, uint16_t v) {
    std::memcpy(pcLinear(a), &v, 2);
}
inline void pcPoke32(uint32_t a, uint32_t v) {
    std::memcpy(pcLinear(a), &v, 4);
}
