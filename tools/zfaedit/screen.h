// Screen state of the editor: palettes and tables, the engine's picture, the message line.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
// One palette entry, 0..255 per component.
struct RGB {
    uint8_t r, g, b;
};
#pragma pack(pop)
static_assert(sizeof(RGB) == 3);

// One entry of a load list.
struct LOADITEM {
    int32_t slot;
    const char* name;
};

extern int32_t gGammaLevels;
extern intptr_t gShownPage;    // the page scrNextPage showed last, 0 before the first
extern uint8_t gStdColor[32];  // closest palette entries of the 16 text colours and 16 greys

// The message line: the text and the frame clock when it was set.
extern char message[256];
extern int32_t messageTime;

void scrLoadPalette();  // palettes, shade tables and translucency into the engine
void scrLoadPLUs();
void scrInit();  // the gamma table
uint8_t scrFindClosestColor(int32_t red, int32_t green, int32_t blue);
void scrCreateStdColors();
void scrSetGamma(int32_t nGamma);
void scrSetDac(uint32_t ticks);  // writes the DAC when the palette changed
void scrSetGameMode();
void scrNextPage();
// The editor's screen start-up, in its order: the engine at width x height with
// the palettes and tables of gSysRes, the tile store (false, and nothing more,
// when it finds no ART file), the gamma table, the keyboard handler, the
// standard colours, the 120 Hz clock client and the timer, the game mode, gamma
// level `gamma` and the DAC. Without `clock` neither keyboard nor timer is installed.
[[nodiscard]] bool scrStartup(int32_t width, int32_t height, int32_t gamma,
                              void (*clock)() = nullptr);
void scrSetMessage(const char* text);
// "Saved NAME", or why NAME could not be saved, on the message line: the
// display's listener for pictures of the screen.
void scrShotSaved(const char* name, int error);
void scrDisplayMessage(int32_t color);
