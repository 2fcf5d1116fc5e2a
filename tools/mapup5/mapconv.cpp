/*
 * Turns a version 4 map into version 5.1 by way of file-wide tables. ReadMap4 fills them record by
 * record, converting extended records, sprite types and sprite heights as it goes; OutputSize then
 * measures the result and WriteMap5 lays it out. The calls need that order, and the tile tables
 * must be loaded before ReadMap4, which leaves the map tables partly filled when it returns false.
 * The next map overwrites them, so only the counts in gHeader tell which entries are current.
 */
#include "mapconv.h"

#include <cstring>

#include "toolkit/crc32.h"
#include "toolkit/error.h"
#include "xrecord.h"

static const char THIS_FILE[] = "src\\mapup5";

int16_t gTileHeight[kMaxTiles];
int32_t gTileAnim[kMaxTiles];

namespace {

constexpr int kMaxSectors = 1024;
constexpr int kMaxWalls = 8192;
constexpr int kMaxSprites = 4096;
constexpr int kMaxXSectors = 512;
constexpr int kMaxXWalls = 512;
constexpr int kMaxXSprites = 2048;
constexpr int kMaxPowerShift = 8;

constexpr char kSignature[4] = {'T', 'R', 'V', 0x1A};
constexpr int16_t kVersion5 = 0x0501;

SECTOR gSector[kMaxSectors];
WALL gWall[kMaxWalls];
SPRITE gSprite[kMaxSprites];
XSECTOR gXSector[kMaxXSectors];
XWALL gXWall[kMaxXWalls];
XSPRITE gXSprite[kMaxXSprites];
int16_t gPowerTable[1 << kMaxPowerShift];

MAPHEADER4 gHeader;

// Height coordinate fix from the tile's height and vertical offset; runs once
// per sprite, marked by flag bit 7.
bool FixSpriteHeight(SPRITE& sprite) {
    if (sprite.flags & kSpriteHeightFixed) return true;
    sprite.flags |= kSpriteHeightFixed;
    // The mark is set before this test, so floor sprites carry it too, with z unchanged and the
    // tile number unchecked.
    if ((sprite.flags & kSpriteAlignMask) == kSpriteAlignFloor) return true;
    if (sprite.tile < 0 || sprite.tile >= kMaxTiles) {
        ThrowError("Sprite tile number out of range");
        return false;
    }
    int32_t h = gTileHeight[sprite.tile];
    // Bits 16-23 hold the offset as a signed byte: 0xF8 there gives -8.
    int32_t yoff = int8_t(gTileAnim[sprite.tile] >> 16);
    // h - h / 2 rounds half the height up: 65 gives 33. With h 64, yoff 0 and yScale 64 the lift
    // is 4 * 64 * 32 = 8192.
    int32_t lift = 4 * sprite.yScale * (h - h / 2 - yoff);
    // Unsigned arithmetic lets an extreme z from the file wrap instead of overflowing a signed
    // value.
    sprite.z = int32_t(uint32_t(sprite.z) - uint32_t(lift));
    return true;
}

void AdjustSpriteType(SPRITE& sprite) {
    // The shift comes first, so the range test sees its result: 78 with typeShift 10 becomes 81,
    // then 101.
    if (sprite.typeShift == 10) sprite.type += 3;
    if (sprite.type >= 80 && sprite.type <= 141) sprite.type += 20;
}

}  // namespace

bool IsMap4(const MAPSIGNATURE& signature) {
    return memcmp(signature.signature, kSignature, sizeof kSignature) == 0 &&
           signature.version >> 8 == 4;
}

bool ReadMap4(IOB& iob) {
    iob.Read(&gHeader, sizeof gHeader, __LINE__);
    if (gHeader.powerShift < 0 || gHeader.powerShift > kMaxPowerShift) {
        ThrowError("Power-of-two table too large");
        return false;
    }
    if (gHeader.numSectors < 0 || gHeader.numSectors > kMaxSectors) {
        ThrowError("Sector count out of range");
        return false;
    }
    if (gHeader.numWalls < 0 || gHeader.numWalls > kMaxWalls) {
        ThrowError("Wall count out of range");
        return false;
    }
    if (gHeader.numSprites < 0 || gHeader.numSprites > kMaxSprites) {
        ThrowError("Sprite count out of range");
        return false;
    }
    // A skip byte of 0 still drops one byte, and 255 drops 256.
    iob.Skip(gHeader.skip1 + 1, __LINE__);
    iob.Skip(gHeader.skip2 + 1, __LINE__);
    // Two bytes an entry: a powerShift of 8 reads 512 bytes, exactly the table's size.
    iob.Read(gPowerTable, 2 << gHeader.powerShift, __LINE__);

    for (int i = 0; i < gHeader.numSectors; i++) {
        SECTOR& sector = gSector[i];
        iob.Read(&sector, sizeof sector, __LINE__);
        iob.Skip(2, __LINE__);
        if (sector.xIndex > 0) {
            if (sector.xIndex >= kMaxXSectors) {
                ThrowError("XSECTOR index out of range");
                return false;
            }
            XSECTOR4 old;
            iob.Read(&old, sizeof old, __LINE__);
            // The sector must be read by now: its old type and second word go into the extended
            // record before the type is replaced.
            ConvertXSector(old, gXSector[sector.xIndex], sector);
        }
    }
    for (int i = 0; i < gHeader.numWalls; i++) {
        WALL& wall = gWall[i];
        iob.Read(&wall, sizeof wall, __LINE__);
        iob.Skip(1, __LINE__);
        if (wall.xIndex > 0) {
            if (wall.xIndex >= kMaxXWalls) {
                ThrowError("XWALL index out of range");
                return false;
            }
            XWALL4 old;
            iob.Read(&old, sizeof old, __LINE__);
            ConvertXWall(old, gXWall[wall.xIndex], wall);
        }
    }
    for (int i = 0; i < gHeader.numSprites; i++) {
        SPRITE& sprite = gSprite[i];
        iob.Read(&sprite, sizeof sprite, __LINE__);
        iob.Skip(1, __LINE__);
        if (sprite.xIndex > 0) {
            if (sprite.xIndex >= kMaxXSprites) {
                ThrowError("XSPRITE index out of range");
                return false;
            }
            XSPRITE4 old;
            iob.Read(&old, sizeof old, __LINE__);
            ConvertXSprite(old, gXSprite[sprite.xIndex], sprite);
            // Tests the type just taken from the old extended record, before AdjustSpriteType
            // moves it. With -1 the converted record is neither counted by OutputSize nor written.
            if (sprite.type >= 40 && sprite.type <= 199) sprite.xIndex = -1;
        }
        AdjustSpriteType(sprite);
        if (!FixSpriteHeight(sprite)) return false;
    }
    return true;
}

int32_t OutputSize() {
    // Must add up exactly what WriteMap5 writes, under the same xIndex tests, since the checksum's
    // range is reckoned from this size. A powerShift of 0 and no records give 6 + 37 + 2 + 4 = 49.
    int32_t size = sizeof(MAPSIGNATURE) + sizeof(MAPHEADER5) + (2 << gHeader.powerShift);
    for (int i = 0; i < gHeader.numSectors; i++)
        size += sizeof(SECTOR) + (gSector[i].xIndex > 0 ? sizeof(XSECTOR) : 0);
    for (int i = 0; i < gHeader.numWalls; i++)
        size += sizeof(WALL) + (gWall[i].xIndex > 0 ? sizeof(XWALL) : 0);
    for (int i = 0; i < gHeader.numSprites; i++)
        size += sizeof(SPRITE) + (gSprite[i].xIndex > 0 ? sizeof(XSPRITE) : 0);
    return size + sizeof(uint32_t);
}

void WriteMap5(uint8_t* buffer, int32_t size) {
    IOB iob(buffer, size);
    MAPSIGNATURE signature;
    memcpy(signature.signature, kSignature, sizeof kSignature);
    signature.version = kVersion5;
    iob.Write(&signature, sizeof signature, __LINE__);

    MAPHEADER5 header;
    // The first 31 bytes of the version 4 header, 16 + 2 + 13, end just before skip1, so
    // powerShift is carried over and the skip bytes are not.
    memcpy(header.general, &gHeader, sizeof header.general);
    header.numSectors = gHeader.numSectors;
    header.numWalls = gHeader.numWalls;
    header.numSprites = gHeader.numSprites;
    iob.Write(&header, sizeof header, __LINE__);
    iob.Write(gPowerTable, 2 << gHeader.powerShift, __LINE__);

    for (int i = 0; i < gHeader.numSectors; i++) {
        iob.Write(&gSector[i], sizeof(SECTOR), __LINE__);
        if (gSector[i].xIndex > 0)
            iob.Write(&gXSector[gSector[i].xIndex], sizeof(XSECTOR), __LINE__);
    }
    for (int i = 0; i < gHeader.numWalls; i++) {
        iob.Write(&gWall[i], sizeof(WALL), __LINE__);
        if (gWall[i].xIndex > 0) iob.Write(&gXWall[gWall[i].xIndex], sizeof(XWALL), __LINE__);
    }
    for (int i = 0; i < gHeader.numSprites; i++) {
        iob.Write(&gSprite[i], sizeof(SPRITE), __LINE__);
        if (gSprite[i].xIndex > 0)
            iob.Write(&gXSprite[gSprite[i].xIndex], sizeof(XSPRITE), __LINE__);
    }
    // Covers the bytes before the checksum, signature included, so it must follow the other
    // writes.
    uint32_t crc = _CRC32(buffer, size - int32_t(sizeof crc));
    iob.Write(&crc, sizeof crc, __LINE__);
}
