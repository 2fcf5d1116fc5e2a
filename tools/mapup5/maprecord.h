// Map file records of versions 4 and 5.1, as they lie in the file.
#pragma once
#include <cstdint>

#pragma pack(push, 1)

struct MAPSIGNATURE {
    char signature[4];  // "TRV\x1A"
    int16_t version;    // major version in the high byte
};
static_assert(sizeof(MAPSIGNATURE) == 6);

// Version 4 header; two blocks of skip + 1 bytes follow it and are dropped.
struct MAPHEADER4 {
    uint8_t general0[16];
    int16_t powerShift;  // k: the power-of-two table has 2^k entries
    uint8_t general1[13];
    uint8_t skip1;
    uint8_t skip2;
    int16_t numSectors;
    int16_t numWalls;
    int16_t numSprites;
};
static_assert(sizeof(MAPHEADER4) == 39);

struct MAPHEADER5 {
    uint8_t general[31];
    int16_t numSectors;
    int16_t numWalls;
    int16_t numSprites;
};
static_assert(sizeof(MAPHEADER5) == 37);

struct SECTOR {
    uint8_t other[31];
    uint16_t type;
    int16_t second;
    int16_t xIndex;  // XSECTOR number; none when 0 or below
};
static_assert(sizeof(SECTOR) == 37);

struct WALL {
    uint8_t other0[26];
    uint16_t type;
    uint8_t other1[2];
    int16_t xIndex;
};
static_assert(sizeof(WALL) == 32);

enum : uint16_t {
    kSpriteAlignMask = 0x30,    // bits 4-5
    kSpriteAlignFloor = 0x20,   // alignment 2
    kSpriteHeightFixed = 0x80,  // bit 7
};

struct SPRITE {
    uint8_t other0[8];
    int32_t z;  // height coordinate
    uint16_t flags;
    uint8_t other1[4];
    uint8_t yScale;
    uint8_t other2[2];
    int16_t tile;
    uint8_t other3[12];
    int16_t typeShift;  // the value 10 moves the type word by 3
    uint16_t type;
    int16_t second;
    int16_t xIndex;
};
static_assert(sizeof(SPRITE) == 43);

// Extended records, opaque bit fields.
struct XSECTOR4 {
    uint8_t bits[52];
};
struct XWALL4 {
    uint8_t bits[28];
};
struct XSPRITE4 {
    uint8_t bits[32];
};
struct XSECTOR {
    uint8_t bits[56];
};
struct XWALL {
    uint8_t bits[28];
};
struct XSPRITE {
    uint8_t bits[56];
};
static_assert(sizeof(XSECTOR4) == 52 && sizeof(XWALL4) == 28 && sizeof(XSPRITE4) == 32);
static_assert(sizeof(XSECTOR) == 56 && sizeof(XWALL) == 28 && sizeof(XSPRITE) == 56);

#pragma pack(pop)
