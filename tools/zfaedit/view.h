// Playback, the status texts drawn over an animation and the view's own settings.
#pragma once
#include <cstdint>

#include "zfa.h"

enum ONION_SKIN { ONION_OFF, ONION_PREVIOUS, ONION_BOTH };

// How the editor shows the animation; never saved with it.
struct VIEW_STATE {
    int32_t magnification = 1;     // 1, 2 or 4, about the origin
    ONION_SKIN onion = ONION_OFF;  // neighbouring frames under the current one
    bool strip = false;            // the frame strip along the bottom edge
    int32_t restX = 0, restY = 0;  // drag motion short of a whole animation unit
};
extern VIEW_STATE gView;

// Steps the magnification up (dir +1) or down (dir -1) through 1, 2 and 4.
void ViewStepMagnification(int32_t dir);
// K shows the previous frame, Shift+K also the next; pressed again, neither.
void ViewToggleOnion(bool withNext);
// Drag motion in animation units under the magnification: the rest is kept for the next.
void ViewDragMotion(int32_t* dx, int32_t* dy);
// Frame `frame` as the editor shows it, over its onion skin; at the empty slot
// past the end only the skin.
void DrawView(int32_t frame);
// What the window title adds for the view: the settings that are on, or the
// first hint while the animation has no frames; "" by default.
const char* ViewCaption();

// Plays gZFA from its start at the 120 Hz clock until its end or, with `loop`, until Esc.
void PlayIt(bool loop);
// The frame's trigger and sound lines.
void DrawEditFrame(const FRAME* frame);
// A status text in standard colour 15 in the built-in font at (x, y), moved left
// just enough to end at the screen's right edge when it would pass it.
void DrawStatusText(int32_t x, int32_t y, const char* text);
