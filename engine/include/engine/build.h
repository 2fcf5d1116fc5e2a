// The sprite engine: screen, tile and palette tables, and the drawing calls.
#pragma once
#include <cstdint>

inline constexpr int32_t kMaxTiles = 4096;
inline constexpr int32_t kMaxXDim = 1600;
inline constexpr int32_t kMaxYDim = 1200;
inline constexpr int32_t kMaxPalookups = 256;
inline constexpr int32_t kNumPages = 2;

// Status bits of rotatesprite.
enum : uint8_t {
    RS_TRANS = 0x01,      // translucent through the table given to fixtransluscence
    RS_SCALE = 0x02,      // sx, sy and z are in a 320 x 200 space scaled to the screen
    RS_YFLIP = 0x04,      // mirrored top to bottom about the hot spot
    RS_FULLWIDTH = 0x08,  // with RS_SCALE: 320 stretched to the full width, 200 to the height
    RS_TOPLEFT = 0x10,    // sx, sy place the top-left corner instead of the hot spot
    RS_TRANSREV = 0x20,   // with RS_TRANS: the screen laid over the sprite instead
    RS_NOMASK = 0x40,     // colour 255 is drawn like any other
    RS_ALLPAGES = 0x80,   // drawn on every page
};

// Tiles (filled by the program's tile store).
extern int16_t tilesizx[kMaxTiles], tilesizy[kMaxTiles];
extern int32_t picanm[kMaxTiles];
extern uint8_t picsiz[kMaxTiles];
extern uint8_t* waloff[kMaxTiles];     // pixels column by column, or null
extern uint8_t gotpic[kMaxTiles / 8];  // bit set of the tiles drawn
extern uint8_t tilefilenum[kMaxTiles];
extern int32_t tilefileoffs[kMaxTiles];
extern int32_t artversion, numtiles;

// Screen. The view window is inclusive: windowx1..windowx2, windowy1..windowy2.
extern int32_t xdim, ydim, vidoption;
extern int32_t windowx1, windowy1, windowx2, windowy2;
extern intptr_t frameplace;            // the page being drawn
extern int32_t ylookup[kMaxYDim + 1];  // byte offset of each row in a page
extern int32_t page, numpages;         // index of the page being drawn

// True when rotatesprite and vlineasm4 use the CPU's AVX-512 kernels (set by
// initengine from what the CPU offers); false selects the portable code. Same pixels.
extern bool gEngineSimd;
// True (the default) keeps draws rendered for their repeats, which are then
// copies; false renders every draw. Same pixels.
extern bool gEngineCache;
// What the kept renderings may take together; the oldest give way.
inline constexpr int64_t kEngineCacheBytes = int64_t(32) << 20;
extern int64_t gEngineCacheBytes;

// Colour. Row r of shade table p is palookup[p] + r * 256.
extern uint8_t* palookup[kMaxPalookups];
extern int32_t numpalookups;
extern uint8_t palette[768];
extern uint8_t paletteloaded;
extern uint8_t* transluc;  // 256 x 256: [under * 256 + over]

// Inputs of vlineasm4, one per column.
extern const uint8_t* bufplce[4];
extern int32_t vplce[4], vince[4];
extern const uint8_t* palookupoffse[4];

// Starts the engine for `option` (1: VESA) at xdim x ydim: the view window is
// the whole screen, the pages and work tables come from kmalloc, and the
// program's loadpalette runs last. Returns 0, or -1 for a size beyond
// kMaxXDim x kMaxYDim (then nothing changes).
int32_t initengine(int32_t option, int32_t daxdim, int32_t daydim);
// Graphics mode on: opens the display at the screen size. Returns 0.
int32_t setgamemode();
// Shows the page drawn and moves frameplace to the next one.
void nextpage();
// Fills the view window of the page being drawn with `col`.
void clearview(int32_t col);

// Draws tile `picnum` with its hot spot (or top-left corner) at sx, sy (16.16),
// zoomed by z (16.16), turned clockwise by a (2048ths of a turn) about that
// point, with shade row getpalookup(0, dashade) of palookup[dapalnum], clipped
// to cx1..cx2, cy1..cy2 (inclusive) and the screen. Tiles outside the tables,
// of size 0 or without pixels, zooms of 16 or less and empty windows draw nothing.
void rotatesprite(int32_t sx, int32_t sy, int32_t z, int16_t a, int16_t picnum, int8_t dashade,
                  uint8_t dapalnum, uint8_t dastat, int32_t cx1, int32_t cy1, int32_t cx2,
                  int32_t cy2);

// Text at xpos, ypos (top-left) in colour col, on backcol unless it is -1.
// Font 0: 8 x 8 cells (the BIOS character set); font 1: the small 4 x 6 font.
// Clipped to the screen.
void printext256(int32_t xpos, int32_t ypos, int16_t col, int16_t backcol, const char* name,
                 uint8_t fontsize);

// Column copies: texel row = position >> shift (16 for 16.16 positions);
// every pixel goes through the shade table and is written (no transparency).
void setupvlineasm(int32_t shift);
// Draws `count` pixels down from p; returns the position after the last one.
uint32_t vlineasm1(int32_t vinc, const uint8_t* shade, int32_t count, uint32_t vplc,
                   const uint8_t* buf, uint8_t* p);
// Four columns p .. p + 3 of `count` pixels each from bufplce, vplce, vince
// and palookupoffse; vplce advances.
void vlineasm4(int32_t count, uint8_t* p);

// Non-zero when a mouse driver answers interrupt 33h.
int32_t initmouse();
// Takes the table transluc points at into use for translucent drawing.
void fixtransluscence();
