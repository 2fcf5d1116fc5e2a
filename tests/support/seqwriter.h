// Builds SEQ files for tests.
#pragma once
#include <cstdint>
#include <vector>

#include "testutil.h"

// An old file image: header bytes 8..15 all non-zero, then the frames.
inline Bytes OldImage(uint16_t version, const std::vector<uint64_t>& frames, int frameSize) {
    Bytes b = {'S', 'E', 'Q', 0x1A};
    Put16(b, version);
    Put16(b, uint16_t(frames.size()));
    Put16(b, 0x1234);
    Put16(b, 0xABCD);
    for (uint8_t v : {0x77, 0x88, 0x99, 0xAA}) Put8(b, v);
    for (uint64_t f : frames)
        for (int i = 0; i < frameSize; i++) Put8(b, uint8_t(f >> (8 * i)));
    return b;
}

// A version 3 image as the program writes it.
inline Bytes V3Image(const std::vector<uint64_t>& frames, uint16_t word8 = 0x1234,
                     uint8_t byte12 = 0) {
    Bytes b = {'S', 'E', 'Q', 0x1A};
    Put16(b, 0x0300);
    Put16(b, uint16_t(frames.size()));
    Put16(b, word8);
    Put16(b, 0);
    for (uint8_t v : {byte12, uint8_t(0), uint8_t(0), uint8_t(0)}) Put8(b, v);
    for (uint64_t f : frames) Put32(b, uint32_t(f)), Put32(b, uint32_t(f >> 32));
    for (int i = 0; i < 8; i++) Put8(b, 0);
    return b;
}
