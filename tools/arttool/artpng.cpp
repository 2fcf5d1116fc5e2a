#include "artpng.h"

#include <cstdio>
#include <vector>

#include "toolkit/program.h"

static const char* gPngFile;

void artPngFile(const char* path) {
    gPngFile = path;
}

void artPngError(png_structp, png_const_charp message) {
    QuitMessage("%s: %s\n", gPngFile, message);
}

void artPngWarning(png_structp, png_const_charp) {}

bool artWritePng(const char* path, int w, int h, const uint8_t* columns, const uint8_t* pal) {
    artPngFile(path);
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, artPngError, artPngWarning);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    png_byte alpha[256];
    for (int i = 0; i < 256; i++) {
        colors[i] = {pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]};
        alpha[i] = i == 255 ? 0 : 255;
    }
    png_set_PLTE(png, info, colors, 256);
    png_set_tRNS(png, info, alpha, 256, nullptr);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) row[size_t(x)] = columns[size_t(x) * size_t(h) + size_t(y)];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}
