// PNG files of frames, for the display's captures and the window's screenshots.
#pragma once
#include <cstdint>

// Writes width x height pixels of 0x00RRGGBB as an 8-bit RGB PNG; false on failure.
bool pngWriteRgb(const char* path, const uint32_t* rgb, int width, int height);
