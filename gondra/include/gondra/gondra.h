// Gondra: a table-driven driver kernel for 256-colour VGA modes.
#pragma once
#include <cstdint>

#include "gondra/zbitmap.h"

// Memory models.
enum : int32_t { MONO = 0, PLANAR = 1, PACKEDPIXEL = 2, CHAIN256 = 3, NONCHAIN256 = 4 };

// Raster operations of HLineROP and VLineROP.
enum : int32_t { ROP_COPY = 0, ROP_AND = 1, ROP_OR = 2, ROP_XOR = 3 };

extern int32_t gColor;  // colour of every drawing operation
extern int32_t gROP;

// One video driver: the mode and its operations.
struct VGT {
    int32_t (*Valid)();
    const char* name;
    int32_t xRes;
    int32_t yRes;
    int32_t cRes;  // bits per pixel
    int32_t model;
    void (*Init)();
    void (*SetMode)();
    void (*SetPage)(int32_t page, int32_t x, int32_t y, bool wait);
    int32_t (*GetPage)();
    void (*Clear)(int32_t page);
    void (*SetPixel)(int32_t page, int32_t x, int32_t y);
    int32_t (*GetPixel)(int32_t page, int32_t x, int32_t y);
    void (*HLine)(int32_t page, int32_t y, int32_t x0, int32_t x1);
    void (*VLine)(int32_t page, int32_t x, int32_t y0, int32_t y1);
    void (*Line)(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*FillBox)(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*HLineROP)(int32_t page, int32_t y, int32_t x0, int32_t x1);
    void (*VLineROP)(int32_t page, int32_t x, int32_t y0, int32_t y1);
    void (*BlitRLE2V)(const ZBITMAP* bitmap, int32_t page, int32_t x, int32_t y);
    void (*BlitV2M)(int32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ZBITMAP* bitmap,
                    int32_t bx, int32_t by);
    void (*BlitM2V)(const uint8_t* source, int32_t stride, int32_t cols, int32_t rows, int32_t page,
                    int32_t x, int32_t y);
    void (*BlitMT2V)(const uint8_t* source, int32_t tcolor, int32_t stride, int32_t cols,
                     int32_t rows, int32_t page, int32_t x, int32_t y);
    void (*BlitMono)(const uint8_t* source, int32_t mask, int32_t stride, int32_t cols,
                     int32_t rows, int32_t page, int32_t x, int32_t y);

    void SetColor(int32_t color) { gColor = color; }
};

// One page of video memory. `begin` is a linear address: below 1 MiB it is
// the PC's memory, above it a host pointer (pcLinear maps both).
struct PAGE_STRUCT {
    uint32_t flags;  // 1: a full page that can be shown
    uintptr_t begin;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerRow;
    uint32_t pad[2];
};

inline constexpr int kMaxPages = 4;
inline constexpr int kMaxRows = 1200;

extern VGT Video;  // the installed driver
extern int32_t gPages;
extern PAGE_STRUCT gPageTable[kMaxPages];
extern int32_t gYLookup[kMaxRows];  // byte offset of each row within a page

// The driver list, in search order.
extern VGT* const* const VGTBegin;
extern VGT* const* const VGTEnd;

// Installs the first driver of the mode; 1 when found, 0 (Video unchanged) if none.
int32_t gFindMode(int32_t xRes, int32_t yRes, int32_t colors, int32_t model);
void InstallDriver(VGT* const* entry);

// Loads `count` DAC registers from `start` on with 8-bit red, green, blue triples.
void gSetDACRange(int32_t start, int32_t count, const uint8_t* rgb);
