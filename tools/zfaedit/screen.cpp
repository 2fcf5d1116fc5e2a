/*
 * Loads the palettes, shade tables, translucency table and gamma table from gSysRes, and keeps the
 * screen's colours, drawing page and message line. Colours pass through stages: scrLoadPalette
 * fills palTable and the engine's palette, scrSetGamma sends the current one through a gamma row
 * into baseDAC, and scrSetDac writes the result to the DAC if it is marked as changed. scrSetGamma
 * therefore needs scrLoadPalette and scrInit before it. scrSetMessage and scrDisplayMessage share
 * the text and the time it was set.
 */
#include "screen.h"

#include <cstdio>
#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "gondra/gondra.h"
#include "options.h"
#include "tile.h"
#include "toolkit/error.h"
#include "toolkit/gfx.h"
#include "toolkit/key.h"
#include "toolkit/resource.h"
#include "toolkit/textio.h"
#include "toolkit/timer.h"

static const char THIS_FILE[] = "src\\screen";

static constexpr int kPalBytes = 256 * 3;
static constexpr int kShades = 64;
static constexpr int kTransBytes = 256 * 256;
static constexpr int32_t kMessageTicks = 240;

// The slot is the index into palTable. Slot 0 is also the one copied to the engine's palette, so
// the standard colours are matched against it.
static const LOADITEM PAL[] = {
    {0, "TORVE"},
    {1, "WATER"},
    {2, "BEAST"},
};

// The slot is the index into palookup and does not follow the order of the list; slot 1 is not
// filled from here.
static const LOADITEM PLU[] = {
    {0, "NORMAL"},  {9, "FLAME"}, {10, "COLD"},   {2, "BEAST"},   {5, "GRAY"},
    {6, "GRAYISH"}, {3, "TOMMY"}, {7, "SPIDER1"}, {8, "SPIDER2"}, {4, "SPIDER3"},
    {11, "P0"},     {12, "P1"},   {13, "P2"},     {14, "P3"},
};

static const RGB StdPal[32] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},   {170, 0, 0},
    {170, 0, 170},   {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},
    {85, 255, 85},   {85, 255, 255},  {255, 85, 85},   {255, 85, 255},  {255, 255, 85},
    {255, 255, 255}, {241, 241, 241}, {226, 226, 226}, {211, 211, 211}, {196, 196, 196},
    {181, 181, 181}, {166, 166, 166}, {151, 151, 151}, {136, 136, 136}, {120, 120, 120},
    {105, 105, 105}, {90, 90, 90},    {75, 75, 75},    {60, 60, 60},    {45, 45, 45},
    {30, 30, 30},    {15, 15, 15},
};

// Points into locked resources, which must stay locked because scrSetGamma reads them at each
// change of level.
static RGB* palTable[3];
static uint8_t* gammaTable;
int32_t gGammaLevels;
intptr_t gShownPage;
static int32_t curPalette;
static RGB baseDAC[256];
static RGB curDAC[256];
// True from the start, so that the first scrSetDac writes the DAC.
static bool DacInvalid = true;
uint8_t gStdColor[32];

char message[256];
int32_t messageTime;

void scrLoadPalette() {
    char text[32];
    tioPrint("Loading palettes");
    for (const LOADITEM& item : PAL) {
        RESHANDLE h = gSysRes.Lookup(item.name, ".pal");
        if (h == NULL) {
            snprintf(text, sizeof text, "%s.PAL not found", item.name);
            ThrowError(text);
        }
        // The palette is read whole by the engine and by the gamma step.
        if (gSysRes.Size(h) < kPalBytes) ThrowError("Incorrect PAL size");
        palTable[item.slot] = static_cast<RGB*>(gSysRes.Lock(h));
    }
    // scrFindClosestColor searches this copy, so it must be filled before scrCreateStdColors runs.
    std::memcpy(palette, palTable[0], kPalBytes);
    numpalookups = kShades;
    paletteloaded = 1;

    scrLoadPLUs();

    tioPrint("Loading translucency table");
    RESHANDLE h = gSysRes.Lookup("trans", ".tlu");
    if (h == NULL) ThrowError("TRANS.TLU not found");
    // The engine indexes the whole 256 x 256 table.
    if (gSysRes.Size(h) < kTransBytes) ThrowError("Incorrect TLU size");
    transluc = static_cast<uint8_t*>(gSysRes.Lock(h));
    fixtransluscence();
}

void scrLoadPLUs() {
    char text[32];
    for (const LOADITEM& item : PLU) {
        RESHANDLE h = gSysRes.Lookup(item.name, ".plu");
        if (h == NULL) {
            snprintf(text, sizeof text, "%s.PLU not found", item.name);
            ThrowError(text);
        }
        // The division drops a remainder: 16384 to 16639 bytes all count as 64 rows, while one
        // byte less than 16384 gives 63 and is refused.
        if (gSysRes.Size(h) / 256 != kShades) ThrowError("Incorrect PLU size");
        palookup[item.slot] = static_cast<uint8_t*>(gSysRes.Lock(h));
    }
}

void scrInit() {
    curPalette = 0;
    tioPrint("Loading gamma correction table");
    RESHANDLE h = gSysRes.Lookup("gamma", ".dat");
    if (h == NULL) ThrowError("Gamma table not found");
    // One row of 256 bytes per level; an incomplete last row is not counted.
    gGammaLevels = int32_t(gSysRes.Size(h) / 256);
    // Without one whole row there is no level to correct with.
    if (gGammaLevels == 0) ThrowError("Incorrect gamma table size");
    gammaTable = static_cast<uint8_t*>(gSysRes.Lock(h));
}

// Compares squared distances and adds one component at a time, giving up on an entry as soon as
// its partial sum reaches the best so far. With a best of 100, an entry whose green is off by 10
// is dropped before red and blue are looked at. Of equally close entries the lowest index wins,
// because a tie does not replace the best.
uint8_t scrFindClosestColor(int32_t red, int32_t green, int32_t blue) {
    int32_t best = 0x7FFFFFFF;
    int32_t result = 0;
    for (int32_t i = 0; i < 256; i++) {
        const int32_t r = palette[i * 3], g = palette[i * 3 + 1], b = palette[i * 3 + 2];
        int32_t d = (g - green) * (g - green);
        if (d >= best) continue;
        d += (r - red) * (r - red);
        if (d >= best) continue;
        d += (b - blue) * (b - blue);
        if (d >= best) continue;
        best = d;
        result = i;
        // An exact match cannot be beaten, so the search ends here.
        if (d == 0) break;
    }
    return uint8_t(result);
}

// Matches against the palette as loaded, before gamma, so the indices stay right at every gamma
// level.
void scrCreateStdColors() {
    for (int i = 0; i < 32; i++)
        gStdColor[i] = scrFindClosestColor(StdPal[i].r, StdPal[i].g, StdPal[i].b);
}

// A level outside the table is taken as the nearest one it has.
void scrSetGamma(int32_t nGamma) {
    nGamma = ClipHigh(ClipLow(nGamma, 0), gGammaLevels - 1);
    // Level 3 starts at byte 768 of the table. Each colour component is then an index into the
    // row, which holds its corrected value. The check in scrInit for at least one row keeps the
    // clamped level from being negative.
    const uint8_t* row = gammaTable + 256 * nGamma;
    const RGB* source = palTable[curPalette];
    for (int i = 0; i < 256; i++) {
        baseDAC[i].r = row[source[i].r];
        baseDAC[i].g = row[source[i].g];
        baseDAC[i].b = row[source[i].b];
    }
    // Only marks the change; the colours on the screen stay as they are until scrSetDac is called.
    DacInvalid = true;
}

// Does nothing when the palette is unchanged, so it can be called often. The argument is not used.
void scrSetDac(uint32_t) {
    if (DacInvalid) {
        std::memcpy(curDAC, baseDAC, sizeof curDAC);
        // The table is passed as a flat run of bytes, which works because RGB is packed to exactly
        // three.
        gSetDACRange(0, 256, &curDAC[0].r);
    }
    DacInvalid = false;
}

bool scrStartup(int32_t width, int32_t height, int32_t gamma, void (*clock)()) {
    InitEngine(1, width, height);
    // Fails before the keyboard handler and the timer are installed, so the caller has neither to
    // remove.
    if (tileInit() == 0) return false;
    scrInit();
    if (clock) keyInstall();
    scrCreateStdColors();
    if (clock) {
        timerRegisterClient(clock, 120);
        timerInstall();
    }
    scrSetGameMode();
    // Comes after scrInit, which supplies the gamma rows and sets curPalette; scrSetDac then finds
    // the mark set and writes the colours.
    scrSetGamma(gamma);
    scrSetDac(0);
    return true;
}

// Gives the gfx routines the engine's row offsets and page address, so that both draw into the
// same picture.
void scrSetGameMode() {
    setgamemode();
    for (int k = 0; k < kMaxRows; k++) gYLookup[k] = ylookup[k];
    // The offset of the second row equals the length of one row.
    gPageTable[0].bytesPerRow = uint32_t(ylookup[1]);
    gPageTable[0].begin = frameplace;
    gShownPage = 0;
}

void scrNextPage() {
    // Taken before nextpage, which may change frameplace; the address is read again afterwards so
    // that later gfx drawing goes to the new page.
    gShownPage = frameplace;
    nextpage();
    gPageTable[0].begin = frameplace;
}

void scrSetMessage(const char* text) {
    messageTime = gFrameClock;
    // Copied through "%s", so percent signs in the text are shown as they are. Text beyond 255
    // characters is cut off.
    snprintf(message, sizeof message, "%s", text);
}

void scrShotSaved(const char* name, int error) {
    char text[sizeof message];
    if (error == 0)
        snprintf(text, sizeof text, "Saved %s", name);
    else
        snprintf(text, sizeof text, "Cannot save %s: %s", name, strerror(error));
    scrSetMessage(text);
}

void scrDisplayMessage(int32_t color) {
    // A message set at clock 1000 is drawn up to 1239 and is gone at 1240.
    if (gFrameClock < messageTime + kMessageTicks)
        gfxDrawText(windowx1, windowy1, color, message, nullptr);
}
