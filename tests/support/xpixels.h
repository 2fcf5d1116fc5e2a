// Reading back what the X server shows in a window.
#pragma once
#include <cstdint>
#include <vector>

// The pixels of an X window, 0x00RRGGBB, row by row (`display` is an X
// Display*); empty on failure.
std::vector<uint32_t> XWindowPixels(void* display, unsigned long window, int& width, int& height);
