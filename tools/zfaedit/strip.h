// The frame strip: one row of cells along the bottom edge of the screen, one per
// frame and one for the empty slot past the end, scrolled to keep the cursor's in view.
#pragma once
#include <cstdint>

inline constexpr int32_t kStripCellWidth = 20, kStripCellHeight = 14;

// The strip of gZFA with the cell of `current` lit; the marks show triggers and sounds.
void DrawFrameStrip(int32_t current);
// The frame whose cell holds screen pixel (x, y), or -1.
int32_t FrameStripCell(int32_t x, int32_t y, int32_t current);
// The left button on the strip, while it is shown: a press on a cell sets *frame
// to its frame; true from that press until the button is released, so that the
// press does not also drag a layer.
bool FrameStripClick(int32_t* frame);
