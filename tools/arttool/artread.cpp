/*
 * Turns ART file images and PNG files into TILEs whose pixels run column by column. ParseArt
 * checks the header and the whole tile table before it fills the caller's list. ReadImage lets
 * ReadRows decode the PNG through libpng, then transposes the rows and, for images that are not
 * indexed, maps each colour to the palette. Failures travel as a message string and a false
 * result, and libpng's errors reach the same path by a long jump.
 */
#include "artread.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "artpng.h"

// Sets the message; false, for the reader to return.
static bool Fail(std::string* message, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

static bool Fail(std::string* message, const char* format, ...) {
    // The text is formatted twice, first to measure it and then to write it. The first pass uses
    // up its argument list, so the second needs a copy.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    message->assign(size_t(n > 0 ? n : 0), '\0');
    vsnprintf(message->data(), message->size() + 1, format, again);
    va_end(again);
    return false;
}

bool ParseArt(const char* path, const uint8_t* file, size_t size, ARTHEADER* header, bool pixels,
              std::vector<TILE>* tiles, int64_t* trailing, std::string* message) {
    if (size >= sizeof(ARTHEADER)) std::memcpy(header, file, sizeof(ARTHEADER));
    // The order matters: the header is filled only if the file is long enough, and its data start
    // is meaningful only once the range is valid. The last test ensures that the tables read below
    // lie inside the file.
    if (size < sizeof(ARTHEADER) || !artRangeValid(*header) ||
        int64_t(size) < artDataStart(*header))
        return Fail(message, "%s: not an ART file\n", path);
    const int32_t n = artTileCount(*header);
    const int64_t start = artDataStart(*header);

    // Tile i without its pixels.
    auto entry = [&](int32_t i) {
        TILE t;
        // After the header come all widths, then all heights, then the 4-byte anm values. With 3
        // tiles, tile 1 has its width at byte 2, its height at 8 and its anm at 16. Copying avoids
        // unaligned reads.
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
        // Kept in 64 bits, as the sizes of many large tiles can add up to more than 32 bits hold.
        offset += int64_t(t.w) * t.h;
        if (pixels && offset > int64_t(size))
            return Fail(message, "%s: the pixels of tile %i are cut short\n", path,
                        int(header->first + i));
    }
    // Without `pixels` a file that is cut short still passes, and this number can then be
    // negative.
    if (trailing) *trailing = int64_t(size) - offset;
    tiles->clear();
    offset = start;
    for (int32_t i = 0; i < n; i++) {
        TILE t = entry(i);
        const int64_t bytes = int64_t(t.w) * t.h;
        if (pixels) t.pixels.assign(file + offset, file + offset + bytes);
        offset += bytes;
        tiles->push_back(std::move(t));
    }
    return true;
}

// The palette entry closest to a colour by squared distance, colour 255 (the
// transparent one) left out; the lowest index wins among equals.
static uint8_t ClosestColor(const Palette& pal, int r, int g, int b) {
    int32_t best = INT32_MAX;
    uint8_t result = 0;
    for (int i = 0; i < 255; i++) {
        // The sum only grows from channel to channel, so an entry is dropped as soon as it reaches
        // the best distance. Dropping equal distances too is what keeps the lowest index.
        int32_t d = (pal[i * 3 + 1] - g) * (pal[i * 3 + 1] - g);
        if (d >= best) continue;
        d += (pal[i * 3] - r) * (pal[i * 3] - r);
        if (d >= best) continue;
        d += (pal[i * 3 + 2] - b) * (pal[i * 3 + 2] - b);
        if (d >= best) continue;
        best = d;
        result = uint8_t(i);
        if (d == 0) break;
    }
    return result;
}

namespace {

// One image's rows as libpng delivers them: palette indices, or RGBA.
struct PNG_ROWS {
    png_uint_32 w = 0, h = 0;
    bool indexed = false;
    std::vector<uint8_t> data;
    // Pointers into `data`, one per row; resizing `data` would leave them dangling.
    std::vector<png_bytep> rows;
};

// libpng's error: the message with the file's name, then back to the reader.
struct PNG_READ {
    const char* path;
    std::string* message;
};

void PngReadError(png_structp png, png_const_charp text) {
    const auto* read = static_cast<const PNG_READ*>(png_get_error_ptr(png));
    // The message is stored before the jump, because libpng does not allow its error handler to
    // return. Control resumes at the setjmp in ReadRows.
    Fail(read->message, "%s: %s\n", read->path, text);
    png_longjmp(png, 1);
}

// Reads the rows of the open file into `image`; false with the message.
bool ReadRows(FILE* f, const PNG_READ& read, bool havePalette, PNG_ROWS& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<PNG_READ*>(&read),
                                             PngReadError, artPngWarning);
    png_infop info = png_create_info_struct(png);
    // Becomes true only after the last read, so it is still false if an error jumps back. The
    // vectors belong to the caller's `image`, so the jump skips no destructor here.
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        image.w = png_get_image_width(png, info);
        image.h = png_get_image_height(png, info);
        image.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
        // TILE holds its width and height as int16_t, whose largest value is 32767.
        if (image.w > 32767 || image.h > 32767) {
            Fail(read.message, "%s is larger than 32767 x 32767\n", read.path);
        } else if (!image.indexed && !havePalette) {
            Fail(read.message, "%s is not indexed: give a palette\n", read.path);
        } else {
            if (image.indexed) {
                // Spreads 1, 2 and 4-bit indices to one byte per pixel. The other branch turns
                // gray, 16-bit and alpha-less images alike into 8-bit RGBA, the four bytes per
                // pixel that ReadImage steps by.
                png_set_packing(png);
            } else {
                png_set_expand(png);
                png_set_strip_16(png);
                png_set_gray_to_rgb(png);
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            }
            // The row size below must reflect the conversions just requested, so the info is
            // updated first.
            png_read_update_info(png, info);
            const size_t stride = png_get_rowbytes(png, info);
            image.data.resize(stride * image.h);
            image.rows.resize(image.h);
            for (png_uint_32 y = 0; y < image.h; y++)
                image.rows[y] = image.data.data() + y * stride;
            png_read_image(png, image.rows.data());
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    // Reached after success, refusal and a jump alike, so libpng's structures are released on each
    // path.
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

}  // namespace

bool ReadImage(const char* path, const Palette* pal, TILE* tile, std::string* message) {
    FILE* f = fopen(path, "rb");
    if (!f) return Fail(message, "Cannot open %s\n", path);
    PNG_ROWS image;
    // The temporary PNG_READ lives until this statement ends, which covers the time libpng holds a
    // pointer to it.
    const bool ok = ReadRows(f, PNG_READ{path, message}, pal != nullptr, image);
    fclose(f);
    if (!ok) return false;

    const png_uint_32 w = image.w, h = image.h;
    tile->w = int16_t(w);
    tile->h = int16_t(h);
    tile->pixels.resize(size_t(w) * h);
    // Remembers the palette index found for each colour, so the 255-entry search runs once per
    // distinct colour and not once per pixel.
    std::unordered_map<uint32_t, uint8_t> matched;
    for (png_uint_32 y = 0; y < h; y++)
        for (png_uint_32 x = 0; x < w; x++) {
            // Column order: in an image 3 high, the pixel at x 1, y 0 goes to index 3.
            uint8_t& out = tile->pixels[x * h + y];
            if (image.indexed) {
                out = image.rows[y][x];
                continue;
            }
            const uint8_t* p = image.rows[y] + x * 4;
            // An alpha of 127 becomes the transparent index 255; 128 counts as opaque, and its
            // colour is matched without regard to alpha.
            if (p[3] < 128) {
                out = 255;
                continue;
            }
            const uint32_t key = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            auto it = matched.find(key);
            // `pal` is not null here, since ReadRows refuses an image without indices when no
            // palette was given.
            out = it != matched.end() ? it->second
                                      : (matched[key] = ClosestColor(*pal, p[0], p[1], p[2]));
        }
    return true;
}
