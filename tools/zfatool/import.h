// Pictures made elsewhere brought in as tiles and an animation that shows them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "artread.h"
#include "render.h"

// One picture to bring in: palette indices row by row, 255 transparent, and
// how long it shows in hundredths of a second (0 when it does not say).
struct IMPORT_FRAME {
    PICTURE picture;
    int32_t delay = 0;
};

enum HOTSPOT { HS_BOTTOM, HS_CENTER, HS_POINT, HS_SCREEN };

struct IMPORT_OPTIONS {
    int32_t first = 0;  // the first new tile
    int32_t originX = 160, originY = 100;
    HOTSPOT hotspot = HS_BOTTOM;  // HS_SCREEN: the pictures are whole 320 x 200 screens
    int32_t hotX = 0, hotY = 0;   // HS_POINT: the point of every picture
    int32_t ticks = 0;            // ticks per frame; 0: the most common delay, or 5
};

// The new tiles (numbered from `first`) and the ZFA file that shows them:
// each picture cropped to its drawn pixels, its hot spot on the origin.
// False with the message (ending in a newline) when it cannot be done.
bool importBuild(const std::vector<IMPORT_FRAME>& frames, const IMPORT_OPTIONS& options,
                 std::vector<TILE>* tiles, std::vector<uint8_t>* zfa, std::string* message);
