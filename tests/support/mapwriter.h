// Builds version 4 MAP files, record by record, for tests.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "testutil.h"

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15. As 7 is odd, no value repeats
// within 256 bytes, and a field read from the wrong offset shows up as a wrong value.
inline Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(seed + i * 7);
    return b;
}
// Overwrites in place, low byte first. The at() calls throw when the field would run past the
// record instead of growing it.
inline void Set16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    Set16(b, at, uint16_t(v));
    Set16(b, at + 2, uint16_t(v >> 16));
}
inline void Append(Bytes& to, const Bytes& b) {
    to.insert(to.end(), b.begin(), b.end());
}

// The pattern goes in first and the named fields over it, so the bytes between them stay
// recognisable. Signed values pass through uint16_t: -1 is stored as FF FF.
inline Bytes SectorRec(uint16_t type, int16_t second, int16_t x, uint8_t seed = 1) {
    Bytes r = Pattern(37, seed);
    Set16(r, 31, type);
    Set16(r, 33, uint16_t(second));
    Set16(r, 35, uint16_t(x));
    return r;
}
inline Bytes WallRec(uint16_t type, int16_t x, uint8_t seed = 2) {
    Bytes r = Pattern(32, seed);
    Set16(r, 26, type);
    Set16(r, 30, uint16_t(x));
    return r;
}
struct SpriteFields {
    int32_t z = 0;
    uint16_t flags = 0x80;  // height already fixed unless a test says otherwise
    uint8_t scale = 0;
    int16_t tile = 0;
    int16_t shift = 0;
    uint16_t type = 0;
    int16_t second = 0;
    int16_t x = 0;
};
// Offsets are fixed by the 43-byte record: the last field, at 41, ends exactly at its end.
inline Bytes SpriteRec(const SpriteFields& f, uint8_t seed = 3) {
    Bytes r = Pattern(43, seed);
    Set32(r, 8, uint32_t(f.z));
    Set16(r, 12, f.flags);
    r[18] = f.scale;
    Set16(r, 21, uint16_t(f.tile));
    Set16(r, 35, uint16_t(f.shift));
    Set16(r, 37, f.type);
    Set16(r, 39, uint16_t(f.second));
    Set16(r, 41, uint16_t(f.x));
    return r;
}
struct Rec {
    Bytes rec, x;  // x empty when the record has none
};

struct Map4 {
    uint16_t version = 0x0400;
    uint8_t skip1 = 0, skip2 = 0;
    int16_t k = 2;
    // Left empty, each count follows its vector; set, it may disagree with the records written,
    // even be negative.
    std::optional<int16_t> numSectors, numWalls, numSprites;  // override the counts
    std::vector<Rec> sectors, walls, sprites;
    Bytes rest;

    Bytes Header() const {
        Bytes h = Pattern(39, 0x41);
        Set16(h, 16, uint16_t(k));
        h[31] = skip1;
        h[32] = skip2;
        Set16(h, 33, uint16_t(numSectors.value_or(int16_t(sectors.size()))));
        Set16(h, 35, uint16_t(numWalls.value_or(int16_t(walls.size()))));
        Set16(h, 37, uint16_t(numSprites.value_or(int16_t(sprites.size()))));
        return h;
    }
    Bytes PowerTable() const {
        Bytes t;
        // The table has 2^k words: k = 2 gives 7, 307, 607, 907. A k outside 0..15 writes no
        // table, which also keeps the shift in range.
        for (int i = 0; i < (k >= 0 && k < 16 ? 1 << k : 0); i++) Put16(t, uint16_t(i * 300 + 7));
        return t;
    }
    Bytes Build() const {
        Bytes m = {'T', 'R', 'V', 0x1A};
        Put16(m, version);
        Append(m, Header());
        // Each skip block is one byte longer than its header field says, so a field of 0 still
        // writes one byte.
        Append(m, Bytes(skip1 + 1, 0xD1));
        Append(m, Bytes(skip2 + 1, 0xD2));
        Append(m, PowerTable());
        for (const Rec& r : sectors) {
            Append(m, r.rec);
            // Filler stands between a record and its x: two bytes for a sector, one for a wall or
            // sprite.
            Append(m, {0xE1, 0xE2});
            Append(m, r.x);
        }
        for (const Rec& r : walls) {
            Append(m, r.rec);
            Append(m, {0xE3});
            Append(m, r.x);
        }
        for (const Rec& r : sprites) {
            Append(m, r.rec);
            Append(m, {0xE4});
            Append(m, r.x);
        }
        Append(m, rest);
        return m;
    }
};
