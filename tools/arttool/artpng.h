// Indexed PNG files, shared by arttool, zfatool and the demo's tile generator.
#pragma once
#include <png.h>

#include <cstddef>
#include <cstdint>

// libpng handlers: an error ends the program with the file's name and libpng's text.
void artPngFile(const char* path);  // the name the next messages give
void artPngError(png_structp png, png_const_charp message);
void artPngWarning(png_structp png, png_const_charp message);

// Writes w x h palette indices, row by row, as an indexed PNG with the
// 768-byte palette, through the safe writer; with `transparent` colour 255 is
// transparent. False when the file cannot be written.
bool artWritePng(const char* path, int w, int h, const uint8_t* rows, const uint8_t* pal,
                 bool transparent);
// A tile's pixels, stored column by column, colour 255 transparent.
bool artWriteTilePng(const char* path, int w, int h, const uint8_t* columns, const uint8_t* pal);

// Maps `count` pixels of red, green, blue, alpha to indices of the 768-byte
// game palette: an exact colour to its first entry, any other to the closest
// by lutgen's distance (all weights 1), colour 255 (the transparent one) left
// out; alpha below 128 gives 255. Returns how many took a closest colour.
int64_t artMapColors(const uint8_t* pal, const uint8_t* rgba, size_t count, uint8_t* out);
