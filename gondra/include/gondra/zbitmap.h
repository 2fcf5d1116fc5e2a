// The toolkit's bitmap record (resource type ".ZBM"), used in place as loaded.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t { BM_RAW = 0, BM_TRAW = 1, BM_RLE = 2 };

#pragma pack(push, 1)
struct ZBITMAP {
    uint8_t bitModel;  // BM_*
    uint8_t tcolor;    // transparent colour of BM_TRAW
    uint16_t cols;
    uint16_t rows;
    uint16_t stride;  // bytes from one stored row to the next
    uint16_t xOrg;
    uint16_t yOrg;
    uint8_t data[];  // rows x stride bytes, top row first
};
#pragma pack(pop)
static_assert(sizeof(ZBITMAP) == 12 && offsetof(ZBITMAP, data) == 12);
