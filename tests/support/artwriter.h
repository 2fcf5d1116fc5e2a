// Builds TILESnnn.ART files for tests.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "testutil.h"

struct ArtTile {
    ArtTile(int16_t width, int16_t height, int32_t animation = 0, Bytes data = {})
        : w(width), h(height), anm(animation), pixels(std::move(data)) {}
    int16_t w, h;
    int32_t anm;
    Bytes pixels;  // column by column; empty: a pattern of the tile's number
};

// Pixel i of a tile made without pixels.
inline uint8_t ArtPattern(int32_t tile, int32_t i) {
    return uint8_t(tile * 31 + i * 7 + 1);
}

// An ART file holding `tiles` from tile number `first` on; the header's last
// tile number is first + count - 1 unless `last` is given.
inline Bytes MakeArt(int32_t first, const std::vector<ArtTile>& tiles, int32_t version = 1,
                     int64_t last = INT64_MIN) {
    Bytes b;
    const int32_t n = int32_t(tiles.size());
    Put32(b, uint32_t(version));
    Put32(b, uint32_t(n));
    Put32(b, uint32_t(first));
    Put32(b, uint32_t(last == INT64_MIN ? first + n - 1 : int32_t(last)));
    for (auto& t : tiles) Put16(b, uint16_t(t.w));
    for (auto& t : tiles) Put16(b, uint16_t(t.h));
    for (auto& t : tiles) Put32(b, uint32_t(t.anm));
    for (int32_t i = 0; i < n; i++) {
        const ArtTile& t = tiles[i];
        if (!t.pixels.empty()) {
            b.insert(b.end(), t.pixels.begin(), t.pixels.end());
        } else if (t.w > 0 && t.h > 0) {
            for (int32_t p = 0; p < t.w * t.h; p++) b.push_back(ArtPattern(first + i, p));
        }
    }
    return b;
}
