/*
 * Turns an image of 0xRRGGBB pixels into a PNG held in memory and passes the finished bytes to
 * FileSaveReplacing, so a failed encoding never reaches the file.
 */
#include "pc/png.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/writer.h"

bool pngWriteRgb(const char* path, const uint32_t* rgb, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<uint8_t> bytes(pixels * 3);
    for (size_t i = 0; i < pixels; i++) {
        bytes[i * 3] = uint8_t(rgb[i] >> 16);
        bytes[i * 3 + 1] = uint8_t(rgb[i] >> 8);
        bytes[i * 3 + 2] = uint8_t(rgb[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call fills a buffer of
    // just that size.
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr) != 0;
    std::vector<uint8_t> file(size);
    ok = ok && png_image_write_to_memory(&image, file.data(), &size, 0, bytes.data(), 0, nullptr);
    png_image_free(&image);
    // The limit keeps the cast to int32_t from overflowing.
    return ok && size <= INT32_MAX && FileSaveReplacing(path, file.data(), int32_t(size));
}
