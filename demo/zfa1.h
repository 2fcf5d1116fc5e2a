// Writes version-1 animations (the editor only reads them): for the demo
// data, the tests and the benchmarks.
#pragma once
#include <cstring>
#include <vector>

#include "zfa.h"

// Field order matters: callers fill this by position from a braced list, and the first seven
// members share one type, so a member moved or inserted there would shift values without an error.
struct V1Span {
    int32_t start, end, kind, tile, flags, x, y;
    int8_t shade;
    uint8_t palookup;
};

// The result is the header followed by one TILE_SPAN per span, in the given order. Nothing is
// checked or sorted, and an empty list gives the header alone.
inline std::vector<uint8_t> MakeZfaV1(int32_t lengthTicks, int32_t x, int32_t y,
                                      const std::vector<V1Span>& spans) {
    ZFA1_HEADER h{};
    memcpy(h.signature, "ZFA\x1A", 4);
    h.version = 0x0100;
    h.nSpans = int32_t(spans.size());
    h.length = lengthTicks;
    h.x = x;
    h.y = y;
    std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h + 1));
    for (const V1Span& s : spans) {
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
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&t), reinterpret_cast<uint8_t*>(&t + 1));
    }
    return b;
}
