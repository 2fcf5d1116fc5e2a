// arttool's readers: the tiles of an ART file image and PNG images as tiles.
// Each returns false with the message to report in `message` (ending in a
// newline), holding nothing of what it read.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/art.h"

struct TILE {
    int16_t w = 0, h = 0;
    int32_t anm = 0;
    std::vector<uint8_t> pixels;  // column by column
};

using Palette = std::vector<uint8_t>;  // 256 x red, green, blue on 0..255

// The 768-byte palette file `path`; any other ends the program with status 1.
Palette LoadPalette(const char* path);

// The header and tiles of the ART file image `file` named `path`; the pixels
// only when `pixels` is set. `trailing`, when given, receives the number of
// bytes after the last tile's pixels.
bool ParseArt(const char* path, const uint8_t* file, size_t size, ARTHEADER* header, bool pixels,
              std::vector<TILE>* tiles, int64_t* trailing, std::string* message);

// The bytes of an ART file holding the tiles of `header`'s range, and their
// number before they are made (an ART file stays below 2 GB: kMaxArtSize).
inline constexpr int64_t kMaxArtSize = INT32_MAX;
int64_t ArtFileSize(const ARTHEADER& header, const std::vector<TILE>& tiles);
std::vector<uint8_t> BuildArt(const ARTHEADER& header, const std::vector<TILE>& tiles);

// How ReadImage turns an image's colours into indices.
struct IMAGE_COLORS {
    bool mapForeign = false;  // indexed images whose palette is not `pal` are mapped too
    int64_t inexact = 0;      // receives how many pixels took a closest colour
};

// A PNG image as a tile. Indexed images keep their indices (with mapForeign,
// only those whose palette is `pal`); others are mapped to `pal` by colour
// (artMapColors; null when none was given), alpha below 128 giving 255.
bool ReadImage(const char* path, const Palette* pal, TILE* tile, std::string* message,
               IMAGE_COLORS* colors = nullptr);
// The pixels the PNGs' headers declare, read without decoding the images and
// added up until the sum passes `limit` (empty paths count nothing). False
// with the message when a header cannot be read.
bool DeclaredPixels(const std::vector<std::string>& paths, int64_t limit, int64_t* total,
                    std::string* message);
