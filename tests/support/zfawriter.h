// Builds ZFA files for tests.
#pragma once
#include <cstring>
#include <vector>

#include "testutil.h"
#include "zfa.h"

struct V1Span {
    int32_t start, end, kind, tile, flags, x, y;
    int8_t shade;
    uint8_t palookup;
};

inline Bytes MakeZfaV1(int32_t lengthTicks, int32_t x, int32_t y, const std::vector<V1Span>& spans) {
    ZFA1_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0100;
    h.nSpans = int32_t(spans.size());
    h.length = lengthTicks;
    h.x = x;
    h.y = y;
    Bytes b(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + sizeof h);
    for (auto& s : spans) {
        TILE_SPAN t{};
        t.start = s.start;
        t.end = s.end;
        t.kind = s.kind;
        t.tile = s.tile;
        t.flags = s.flags;
        t.x = s.x;
        t.y = s.y;
        t.shade = s.shade;
        t.palookup = s.palookup;
        memset(t.unused1, 0xEE, sizeof t.unused1);  // never read
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&t), reinterpret_cast<uint8_t*>(&t) + sizeof t);
    }
    return b;
}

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
