/*
 * Reads ART file images and PNG files into tiles, and builds ART files from tiles. ParseArt checks
 * the tile tables before it fills the result, and BuildArt writes the same layout back. PNG input
 * passes from ReadImage through ReadFile to ReadRows, which leaves either palette indices or RGBA.
 * ReadImage then maps colours where needed and turns the rows into the columns a tile holds.
 * Failures put their text in the caller's message and return false.
 */
#include "artread.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "artpng.h"
#include "cli.h"

// Sets the message; false, for the reader to return.
template <typename... Args>
static bool Fail(std::string* message, const char* format, Args... args) {
    *message = cliFormat(format, args...);
    return false;
}

bool ParseArt(const char* path, const uint8_t* file, size_t size, ARTHEADER* header, bool pixels,
              std::vector<TILE>* tiles, int64_t* trailing, std::string* message) {
    if (size >= sizeof(ARTHEADER)) std::memcpy(header, file, sizeof(ARTHEADER));
    // The size test comes first, so the header is not examined unless it was copied.
    if (size < sizeof(ARTHEADER) || !artRangeValid(*header) ||
        int64_t(size) < artDataStart(*header))
        return Fail(message, "%s: not an ART file\n", path);
    const int32_t n = artTileCount(*header);
    const int64_t start = artDataStart(*header);

    // Tile i without its pixels.
    auto entry = [&](int32_t i) {
        // The tables follow the header as all widths, all heights, then all `anm` values. With n
        // 10, tile 3 has its width at 6, its height at 26 and its `anm` at 52 bytes past the
        // header.
        TILE t;
        std::memcpy(&t.w, &file[sizeof(ARTHEADER) + 2 * i], 2);
        std::memcpy(&t.h, &file[sizeof(ARTHEADER) + 2 * (n + i)], 2);
        std::memcpy(&t.anm, &file[sizeof(ARTHEADER) + 4 * (n + i)], 4);
        return t;
    };
    // Every tile is checked before any is kept.
    int64_t offset = start;
    for (int32_t i = 0; i < n; i++) {
        const TILE t = entry(i);
        if (t.w < 0 || t.h < 0)
            return Fail(message, "%s: tile %i has a negative size\n", path, int(header->first + i));
        // Summed in 64 bits, as a single tile can reach 32767 x 32767 and many of them would
        // overflow 32.
        offset += int64_t(t.w) * t.h;
        if (pixels && offset > int64_t(size))
            return Fail(message, "%s: the pixels of tile %i are cut short\n", path,
                        int(header->first + i));
    }
    // Without `pixels` the sum was not held against the file size, so a file with missing pixels
    // gives a negative number.
    if (trailing) *trailing = int64_t(size) - offset;
    tiles->clear();
    offset = start;
    for (int32_t i = 0; i < n; i++) {
        TILE t = entry(i);
        const int64_t bytes = int64_t(t.w) * t.h;
        // The first pass has shown that these ranges lie inside the file.
        if (pixels) t.pixels.assign(file + offset, file + offset + bytes);
        offset += bytes;
        tiles->push_back(std::move(t));
    }
    return true;
}

int64_t ArtFileSize(const ARTHEADER& header, const std::vector<TILE>& tiles) {
    // Works in 64 bits and allocates nothing, so a caller can compare the result with kMaxArtSize
    // before BuildArt makes the buffer.
    int64_t total = artDataStart(header);
    for (const TILE& t : tiles) total += int64_t(t.pixels.size());
    return total;
}

std::vector<uint8_t> BuildArt(const ARTHEADER& header, const std::vector<TILE>& tiles) {
    // Each tile takes 8 bytes of tables: 2 for width, 2 for height, 4 for `anm`. `tiles` must hold
    // as many entries as the header's range, or ParseArt would look for the tables in the wrong
    // places.
    size_t size = sizeof header + 8 * tiles.size();
    for (const TILE& t : tiles) size += t.pixels.size();
    std::vector<uint8_t> out(size);
    uint8_t* at = out.data();
    auto put = [&at](const void* from, size_t n) {
        // An empty tile's data() may be null, which memcpy does not allow even for zero bytes.
        if (n > 0) std::memcpy(at, from, n);
        at += n;
    };
    put(&header, sizeof header);
    for (const TILE& t : tiles) put(&t.w, 2);
    for (const TILE& t : tiles) put(&t.h, 2);
    for (const TILE& t : tiles) put(&t.anm, 4);
    for (const TILE& t : tiles) put(t.pixels.data(), t.pixels.size());
    return out;
}

namespace {

// One image's rows as libpng delivers them: palette indices, or RGBA.
struct PNG_ROWS {
    png_uint_32 w = 0, h = 0;
    bool indexed = false;
    std::vector<uint8_t> data;
    std::vector<png_bytep> rows;
};

// libpng's error: the message with the file's name, then back to the reader.
struct PNG_READ {
    const char* path;
    std::string* message;
};

void PngReadError(png_structp png, png_const_charp text) {
    const auto* read = static_cast<const PNG_READ*>(png_get_error_ptr(png));
    Fail(read->message, "%s: %s\n", read->path, text);
    // Jumps to the setjmp in ReadRows and does not return. The jump runs no destructors, so
    // nothing that owns memory may be alive in this function here.
    png_longjmp(png, 1);
}

// Whether the image's palette is `pal`: each of its entries the same colour.
bool SamePalette(png_structp png, png_infop info, const Palette& pal) {
    png_colorp colors;
    int count = 0;
    if (!png_get_PLTE(png, info, &colors, &count) || count > 256) return false;
    // A PNG palette may have fewer than 256 entries; only those present are compared, so a
    // shortened copy of `pal` still matches.
    for (int i = 0; i < count; i++)
        if (colors[i].red != pal[size_t(i) * 3] || colors[i].green != pal[size_t(i) * 3 + 1] ||
            colors[i].blue != pal[size_t(i) * 3 + 2])
            return false;
    return true;
}

// Reads the rows of the open file into `image` (only the header with
// `sizeOnly`); false with the message.
bool ReadRows(FILE* f, const PNG_READ& read, const Palette* pal, bool mapForeign, bool sizeOnly,
              PNG_ROWS& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<PNG_READ*>(&read),
                                             PngReadError, artPngWarning);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // An error in the calls below lands here with a nonzero value and skips the block. The buffers
    // live in the caller's `image`, so they are still released, and `ok` turns true only after the
    // block's last libpng call.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        image.w = png_get_image_width(png, info);
        image.h = png_get_image_height(png, info);
        // True when the file's indices can be used as they are. With mapForeign the palette must
        // also match, otherwise the image is treated as colours.
        image.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                        (!mapForeign || (pal && SamePalette(png, info, *pal)));
        if (sizeOnly) {
            ok = true;
        } else if (image.w > 32767 || image.h > 32767) {
            Fail(read.message, "%s is larger than 32767 x 32767\n", read.path);
        } else if (!image.indexed && !pal) {
            Fail(read.message, "%s is not indexed: give a palette\n", read.path);
        } else {
            if (image.indexed) {
                // Widens indices of 1, 2 or 4 bits to one byte a pixel.
                png_set_packing(png);
            } else {
                // These four steps bring each remaining format to 8-bit RGBA, the four bytes a
                // pixel artMapColors expects: palettes and low depths are expanded, 16 bits cut to
                // 8, grey tripled, and missing alpha set to 0xFF.
                png_set_expand(png);
                png_set_strip_16(png);
                png_set_gray_to_rgb(png);
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            }
            // Must follow the transformations and precede png_get_rowbytes, which otherwise would
            // give the row size of the file's own format.
            png_read_update_info(png, info);
            const size_t stride = png_get_rowbytes(png, info);
            image.data.resize(stride * image.h);
            // The row pointers point into `data`, so `data` gets its full size first and must not
            // grow afterwards.
            image.rows.resize(image.h);
            for (png_uint_32 y = 0; y < image.h; y++)
                image.rows[y] = image.data.data() + y * stride;
            png_read_image(png, image.rows.data());
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    // Reached after success and after an error alike, so the libpng structures are freed either
    // way.
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Opens and reads the image as ReadRows does.
bool ReadFile(const char* path, const Palette* pal, bool mapForeign, bool sizeOnly, PNG_ROWS& image,
              std::string* message) {
    FILE* f = fopen(path, "rb");
    if (!f) return Fail(message, "Cannot open %s\n", path);
    const bool ok = ReadRows(f, PNG_READ{path, message}, pal, mapForeign, sizeOnly, image);
    fclose(f);
    return ok;
}

}  // namespace

bool DeclaredPixels(const std::vector<std::string>& paths, int64_t limit, int64_t* total,
                    std::string* message) {
    *total = 0;
    // Stops as soon as the sum passes `limit`, so `total` is then only a lower bound and later
    // files are not opened.
    for (size_t i = 0; i < paths.size() && *total <= limit; i++) {
        // Fresh for each path, so an empty path adds 0 x 0 pixels.
        PNG_ROWS image;
        if (!paths[i].empty() && !ReadFile(paths[i].c_str(), nullptr, false, true, image, message))
            return false;
        *total += int64_t(image.w) * image.h;
    }
    return true;
}

bool ReadImage(const char* path, const Palette* pal, TILE* tile, std::string* message,
               IMAGE_COLORS* colors) {
    PNG_ROWS image;
    if (!ReadFile(path, pal, colors && colors->mapForeign, false, image, message)) return false;

    const png_uint_32 w = image.w, h = image.h;
    std::vector<uint8_t> rows(size_t(w) * h);
    if (image.indexed) {
        rows = std::move(image.data);  // one byte a pixel, rows without padding
    } else {
        // `pal` is not null here, because ReadRows refuses an image that needs mapping when no
        // palette was given.
        const int64_t inexact =
            artMapColors(pal->data(), image.data.data(), rows.size(), rows.data());
        // Added to, not set, so one IMAGE_COLORS can count over several images.
        if (colors) colors->inexact += inexact;
    }
    // Fits, since ReadRows refuses sides above 32767.
    tile->w = int16_t(w);
    tile->h = int16_t(h);
    tile->pixels.resize(size_t(w) * h);
    // Turns rows into columns: with w 4 and h 2, the pixel at x 1, y 0 moves from index 1 to index
    // 2.
    for (png_uint_32 y = 0; y < h; y++)
        for (png_uint_32 x = 0; x < w; x++)
            tile->pixels[size_t(x) * h + y] = rows[size_t(y) * w + x];
    return true;
}

// The size check lets SamePalette and artMapColors index 256 entries of three bytes without checks
// of their own.
Palette LoadPalette(const char* path) {
    Palette pal = cliReadFile(path);
    if (pal.size() != 768) cliFail("%s is not a palette of 768 bytes\n", path);
    return pal;
}
