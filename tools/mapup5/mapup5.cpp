// Map converter: upgrades MAP files from version 4 to version 5.1 in place.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "iob.h"
#include "maprecord.h"
#include "pc/dos.h"
#include "toolkit/crc32.h"
#include "toolkit/error.h"
#include "toolkit/getopt.h"
#include "toolkit/misc.h"
#include "xrecord.h"

static const char THIS_FILE[] = "src\\mapup5";

namespace {

constexpr int kMaxSectors = 1024;
constexpr int kMaxWalls = 8192;
constexpr int kMaxSprites = 4096;
constexpr int kMaxXSectors = 512;
constexpr int kMaxXWalls = 512;
constexpr int kMaxXSprites = 2048;
constexpr int kMaxPowerShift = 8;
constexpr int kMaxTiles = 4096;

constexpr char kSignature[4] = {'T', 'R', 'V', 0x1A};
constexpr int16_t kVersion5 = 0x0501;

SECTOR gSector[kMaxSectors];
WALL gWall[kMaxWalls];
SPRITE gSprite[kMaxSprites];
XSECTOR gXSector[kMaxXSectors];
XWALL gXWall[kMaxXWalls];
XSPRITE gXSprite[kMaxXSprites];
int16_t gPowerTable[1 << kMaxPowerShift];
int16_t gTileHeight[kMaxTiles];
int32_t gTileAnim[kMaxTiles];

MAPHEADER4 gHeader;

// Files to convert, in the order they were found.
struct PATHNODE {
    PATHNODE* next;
    char path[1];  // allocated as long as the path needs
};
PATHNODE* gPathHead;
PATHNODE** gPathTail = &gPathHead;

#pragma pack(push, 1)
struct ARTHEADER {
    int32_t version;
    int32_t numTiles;
    int32_t tileStart;
    int32_t tileEnd;
};
#pragma pack(pop)
static_assert(sizeof(ARTHEADER) == 16);

bool ReadArtFile(int handle) {
    ARTHEADER header = {};
    if (dosRead(handle, &header, sizeof header) != long(sizeof header) || header.version != 1) {
        ThrowError("Bad art file");
        return false;
    }
    if (header.tileEnd < header.tileStart) return true;
    if (header.tileStart < 0 || header.tileEnd >= kMaxTiles) {
        ThrowError("Tile number out of range in art file");
        return false;
    }
    int32_t n = header.tileEnd - header.tileStart + 1;
    dosSeek(handle, 2 * n, SEEK_CUR);  // widths
    // A cut file would leave heights of 0 and mark the sprites converted.
    if (dosRead(handle, &gTileHeight[header.tileStart], 2 * n) != 2 * n ||
        dosRead(handle, &gTileAnim[header.tileStart], 4 * n) != 4 * n) {
        ThrowError("Bad art file");
        return false;
    }
    return true;
}

// The series TILES000.ART, TILES001.ART, ... up to the first that does not
// exist. Without the first no height can be fixed, and a converted map could
// never be fixed later: nothing is converted then.
bool ReadTileTables() {
    for (int n = 0;; n++) {
        char name[kMaxPath];
        snprintf(name, sizeof name, "TILES%03i.ART", n);
        int handle = dosOpen(name, O_RDONLY | O_BINARY);
        if (handle < 0 && errno == ENOENT && n > 0) return true;
        if (handle < 0) {
            ThrowError(errno == ENOENT ? "ART files not found" : "Error opening art file");
            return false;
        }
        bool ok = ReadArtFile(handle);
        dosClose(handle);
        if (!ok) return false;
    }
}

bool AppendPath(const char* path) {
    size_t length = strlen(path);
    auto* node = static_cast<PATHNODE*>(malloc(offsetof(PATHNODE, path) + length + 1));
    if (!node) {
        ThrowError("Out of memory");
        return false;
    }
    node->next = nullptr;
    memcpy(node->path, path, length + 1);
    *gPathTail = node;
    gPathTail = &node->next;
    return true;
}

bool AddMatches(const char* pattern) {
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath(pattern, drive, dir, name, ext);
    // Room for the longest 8.3 name; a cut path would name another file.
    if (strlen(pattern) >= size_t(kMaxPath) ||
        strlen(drive) + strlen(dir) + 12 >= size_t(kMaxPath)) {
        ThrowError("Path too long");
        return false;
    }
    DOS_FIND find;
    if (dosFindFirst(pattern, _A_NORMAL, &find) != 0) {
        printf("%s not found\n", pattern);
        return true;
    }
    bool ok = true;
    do {
        char path[kMaxPath];
        dosMakePath(path, drive, dir, find.name, "");
        ok = AppendPath(path);
    } while (ok && dosFindNext(&find) == 0);
    dosFindClose(&find);
    return ok;
}

// Expands the patterns of the command line; false after an invalid argument.
bool CollectPaths(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (IsSwitchWord(word)) {
            if (word[1] == '\0') break;
            printf("Invalid argument: %s", word);
            return false;
        }
        if (!AddMatches(word)) return false;
    }
    return true;
}

// Height coordinate fix from the tile's height and vertical offset; runs once
// per sprite, marked by flag bit 7.
bool FixSpriteHeight(SPRITE& sprite) {
    if (sprite.flags & kSpriteHeightFixed) return true;
    sprite.flags |= kSpriteHeightFixed;
    if ((sprite.flags & kSpriteAlignMask) == kSpriteAlignFloor) return true;
    if (sprite.tile < 0 || sprite.tile >= kMaxTiles) {
        ThrowError("Sprite tile number out of range");
        return false;
    }
    int32_t h = gTileHeight[sprite.tile];
    int32_t yoff = int8_t(gTileAnim[sprite.tile] >> 16);
    int32_t lift = 4 * sprite.yScale * (h - h / 2 - yoff);
    sprite.z = int32_t(uint32_t(sprite.z) - uint32_t(lift));
    return true;
}

void AdjustSpriteType(SPRITE& sprite) {
    if (sprite.typeShift == 10) sprite.type += 3;
    if (sprite.type >= 80 && sprite.type <= 141) sprite.type += 20;
}

// Parses a version 4 map after its signature into the working tables.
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
    iob.Skip(gHeader.skip1 + 1, __LINE__);
    iob.Skip(gHeader.skip2 + 1, __LINE__);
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
            if (sprite.type >= 40 && sprite.type <= 199) sprite.xIndex = -1;
        }
        AdjustSpriteType(sprite);
        if (!FixSpriteHeight(sprite)) return false;
    }
    return true;
}

int32_t OutputSize() {
    int32_t size = sizeof(MAPSIGNATURE) + sizeof(MAPHEADER5) + (2 << gHeader.powerShift);
    for (int i = 0; i < gHeader.numSectors; i++)
        size += sizeof(SECTOR) + (gSector[i].xIndex > 0 ? sizeof(XSECTOR) : 0);
    for (int i = 0; i < gHeader.numWalls; i++)
        size += sizeof(WALL) + (gWall[i].xIndex > 0 ? sizeof(XWALL) : 0);
    for (int i = 0; i < gHeader.numSprites; i++)
        size += sizeof(SPRITE) + (gSprite[i].xIndex > 0 ? sizeof(XSPRITE) : 0);
    return size + sizeof(uint32_t);
}

// Lays out the version 5.1 file with its checksum.
void WriteMap5(uint8_t* buffer, int32_t size) {
    IOB iob(buffer, size);
    MAPSIGNATURE signature;
    memcpy(signature.signature, kSignature, sizeof kSignature);
    signature.version = kVersion5;
    iob.Write(&signature, sizeof signature, __LINE__);

    MAPHEADER5 header;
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
    uint32_t crc = _CRC32(buffer, size - int32_t(sizeof crc));
    iob.Write(&crc, sizeof crc, __LINE__);
}

// Writes the new file as NAME.MAP, keeping the version 4 file as NAME.MA4;
// on failure NAME.MAP stays as it was.
bool SaveMap(const char* path, const uint8_t* buffer, int32_t size) {
    // The backup is named after the file as it stands on disk; T.MA4 is not
    // the backup of t.map.
    char backup[kMaxPath];
    struct stat st;
    if (!dosResolvePath(path, backup, sizeof backup)) {
        ThrowError("Path too long");
        return false;
    }
    ChangeExtension(backup, ".MA4");
    if (lstat(backup, &st) == 0) {
        char message[kMaxPath + 32];
        snprintf(message, sizeof message, "%s already exists", backup);
        ThrowError(message);
        return false;
    }
    printf("=> %s ", path);
    // The messages of the steps of a rewrite that can fail.
    static const char* const kReplaceErrors[] = {
        nullptr,
        "Error opening MAP file",
        "Error writing MAP file",
        "Error renaming MAP file",
        "Error renaming MAP file",
    };
    REPLACE_RESULT result = FileReplace(path, buffer, size, ".MA4");
    if (result != RR_OK) {
        ThrowError(kReplaceErrors[result]);
        return false;
    }
    printf("OK.\n");
    return true;
}

bool ConvertMap(const char* found) {
    char path[kMaxPath];
    snprintf(path, sizeof path, "%s", found);
    ChangeExtension(path, ".MAP");
    printf("%s ", path);

    int handle = dosOpen(path, O_RDONLY | O_BINARY);
    if (handle < 0) {
        ThrowError("unable to open MAP file");
        return false;
    }
    long length = dosFileLength(handle);
    std::unique_ptr<uint8_t[]> input(length < 0 ? nullptr : new (std::nothrow) uint8_t[length]);
    bool read = input && dosRead(handle, input.get(), length) == length;
    dosClose(handle);
    if (!read) {
        ThrowError("Error reading map file");
        return false;
    }

    // Whatever follows the records is ignored, so a buffer count that stops
    // at the largest signed 32-bit value loses nothing.
    IOB iob(input.get(), length > INT32_MAX ? INT32_MAX : int32_t(length));
    MAPSIGNATURE signature = {};
    iob.Read(&signature, sizeof signature, __LINE__);
    if (memcmp(signature.signature, kSignature, sizeof kSignature) != 0 ||
        signature.version >> 8 != 4) {
        printf("not expected format, skipping\n");
        return true;
    }
    if (!ReadMap4(iob)) return false;
    input.reset();

    int32_t size = OutputSize();
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[size]);
    if (!output) {
        ThrowError("Out of memory");
        return false;
    }
    WriteMap5(output.get(), size);
    return SaveMap(path, output.get(), size);
}

}  // namespace

int main(int argc, char** argv) {
    printf("Torve Map 5 Converter    Native Linux build\n");
    if (argc < 2) {
        printf("Usage:\n");
        printf("  MAPUP4 map1 map2 (wild cards ok)\n");
        printf("\nTECHNICAL INFO:\n  sizeof(XSPRITE)=%d\n  sizeof(XSECTOR)=%d\n  sizeof(XWALL)=%d",
               int(sizeof(XSPRITE)), int(sizeof(XSECTOR)), int(sizeof(XWALL)));
        return 0;
    }
    if (!ReadTileTables() || !CollectPaths(argc, argv)) return 1;
    for (PATHNODE* node = gPathHead; node; node = node->next)
        if (!ConvertMap(node->path)) return 1;
    return 0;
}
