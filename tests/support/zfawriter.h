// Builds ZFA files for tests.
#pragma once
#include <cstring>
#include <vector>

#include "testutil.h"
#include "zfa.h"
#include "zfa1.h"

// A version-2 file of `frames` frames whose bytes are all distinct-ish.
inline Bytes MakeZfaV2(int32_t frames, uint16_t version = 0x0200) {
    Bytes b(sizeof(ZFA_HEADER) + sizeof(FRAME) * size_t(frames));
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 7 + 3);
    ZFA_HEADER h;
    memcpy(&h, b.data(), sizeof h);
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = version;
    h.nFrames = frames;
    h.ticksPerFrame = 4;
    h.duration = frames * 4;
    h.x = 10;
    h.y = 20;
    memcpy(b.data(), &h, sizeof h);
    return b;
}
