// PNG files of frames, for the display's captures and the window's screenshots.
#pragma once
#include <cstdint>

// Writes width x height pixels of 0x00RRGGBB as an 8-bit RGB PNG through the
// safe writer; false on failure (errno EBUSY: the file is one of the
// program's inputs).
bool pngWriteRgb(const char* path, const uint32_t* rgb, int width, int height);
