/*
 * Writes palette images as PNG files and maps RGBA pixels to palette indices. The encoder's output
 * gathers in memory and reaches the disk in one save after encoding has ended. Errors from libpng
 * end the program under the file name set last.
 */
#include "artpng.h"

#include <cstring>
#include <vector>

#include "tables.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"

static const char* gPngFile;

void artPngFile(const char* path) {
    // Keeps the pointer, not a copy, so `path` must stay valid as long as messages may use it.
    gPngFile = path;
}

void artPngError(png_structp, png_const_charp message) {
    // QuitMessage exits, so control does not return to libpng, which forbids its error handler to
    // return.
    QuitMessage("%s: %s\n", gPngFile, message);
}

void artPngWarning(png_structp, png_const_charp) {}

static void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

static void Flush(png_structp) {}

bool artWritePng(const char* path, int w, int h, const uint8_t* rows, const uint8_t* pal,
                 bool transparent) {
    artPngFile(path);
    std::vector<uint8_t> file;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, artPngError, artPngWarning);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    png_byte alpha[256];
    for (int i = 0; i < 256; i++) {
        colors[i] = {pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]};
        alpha[i] = i == 255 ? 0 : 255;
    }
    png_set_PLTE(png, info, colors, 256);
    if (transparent) png_set_tRNS(png, info, alpha, 256, nullptr);
    png_write_info(png, info);
    for (int y = 0; y < h; y++) png_write_row(png, rows + size_t(y) * size_t(w));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return FileSaveReplacing(path, file.data(), int32_t(file.size()));
}

bool artWriteTilePng(const char* path, int w, int h, const uint8_t* columns, const uint8_t* pal) {
    std::vector<uint8_t> rows(size_t(w) * size_t(h));
    // Turns columns into rows: with w 4 and h 2, the pixel at x 1, y 1 moves from index 3 to index
    // 5.
    for (size_t y = 0; y < size_t(h); y++)
        for (size_t x = 0; x < size_t(w); x++) rows[y * size_t(w) + x] = columns[x * size_t(h) + y];
    return artWritePng(path, w, h, rows.data(), pal, true);
}

int64_t artMapColors(const uint8_t* pal, const uint8_t* rgba, size_t count, uint8_t* out) {
    // Entry 255 repeats 254, so the lower index always wins over it.
    std::memcpy(gGamePal, pal, 255 * 3);
    gGamePal[255] = gGamePal[254];
    // The palette and the distances go in before lutPrepare, and lutClosest is asked only after
    // it. The shared gGamePal keeps this palette afterwards.
    for (int32_t d = 0; d < 256; d++) lutSetDistance(d, 1, 1, 1);
    lutPrepare();
    int64_t inexact = 0;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < 128) {
            out[i] = 255;
            continue;
        }
        out[i] = lutClosest(p[0], p[1], p[2]);
        const uint8_t* c = pal + 3 * out[i];
        // Adds 1 when any channel differs; transparent pixels have left the loop above and are not
        // counted.
        inexact += c[0] != p[0] || c[1] != p[1] || c[2] != p[2];
    }
    return inexact;
}
