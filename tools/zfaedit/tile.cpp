/*
 * Fills the engine's tile tables from the ART headers and reads pixels on demand. tileInit comes
 * first: it opens the files and records for each tile its file and offset, which tileLoadTile uses
 * to seek and read. The files therefore stay open until tileTerm. A loaded tile is held by its
 * node in tileNode, and waloff is the engine's pointer to the same memory.
 */
#include "tile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/art.h"
#include "pc/dos.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"
#include "zfa.h"

static const char THIS_FILE[] = "src\\tile";

int hTileFile[kMaxArtFiles];
int32_t tileStart[kMaxArtFiles], tileEnd[kMaxArtFiles];
int32_t nTileFiles;
uint8_t artLoaded;
// A null ptr means that the pixels are not in memory and must be read.
CACHENODE tileNode[kMaxTiles];
int32_t nLastTile;

// Finds the largest power of two that fits each side. A 64 x 32 tile gives 6 and 5, stored as 6 +
// 16 * 5 = 86; a width of 100 also gives 6, and a width of 0 or 1 gives 0.
void CalcPicsiz(int32_t tile, int32_t width, int32_t height) {
    int32_t a = 0, b = 0;
    while ((2 << a) <= width) a++;
    while ((2 << b) <= height) b++;
    picsiz[tile] = uint8_t(a + 16 * b);
}

// Reports a bad header of file n; the series ends there.
static void ArtFileError(const char* what, int32_t n) {
    static char message[64];
    std::snprintf(message, sizeof message, "Invalid tile %s in TILES%03i.ART", what, int(n));
    ThrowError(message);
}

// Reads the header and tables of file n into the engine's tables. A short
// file leaves what it does not hold as it was; a header whose tiles lie
// outside the tables, with a negative size, or with pixels beyond 32-bit
// offsets is reported and changes nothing.
static bool ReadArtHeader(int32_t n, int h) {
    // Tables are read into these copies and reach the engine's only after every check has passed,
    // so a refused file leaves no trace.
    static int16_t sizx[kMaxTiles], sizy[kMaxTiles];
    static int32_t anm[kMaxTiles];

    ARTHEADER header{};
    dosRead(h, &header, sizeof header);
    if (!artRangeValid(header)) {
        ArtFileError("range", n);
        return false;
    }
    const int32_t first = header.first, count = artTileCount(header);
    // The copies start with the present values, so a short read leaves the rest of them unchanged.
    std::copy_n(tilesizx + first, count, sizx);
    std::copy_n(tilesizy + first, count, sizy);
    std::copy_n(picanm + first, count, anm);
    dosRead(h, sizx, 2 * size_t(count));
    dosRead(h, sizy, 2 * size_t(count));
    dosRead(h, anm, 4 * size_t(count));

    // The pixels follow the three tables directly, so the position reached here is the offset of
    // the first tile.
    const int32_t start = int32_t(dosSeek(h, 0, SEEK_CUR));
    // The product of two 16-bit sizes fits in 32 bits, but the sum over a file may not, hence 64
    // bits.
    int64_t end = start;
    bool negative = false;
    for (int32_t i = 0; i < count; i++) {
        negative |= sizx[i] < 0 || sizy[i] < 0;
        end += int32_t(sizx[i]) * sizy[i];
    }
    if (negative || end > INT32_MAX) {
        ArtFileError("size", n);
        return false;
    }

    artversion = header.version;
    numtiles = header.numtiles;
    tileStart[n] = header.first;
    tileEnd[n] = header.last;
    int32_t offset = start;
    for (int32_t i = 0; i < count; i++) {
        const int32_t t = first + i;
        tilesizx[t] = sizx[i];
        tilesizy[t] = sizy[i];
        picanm[t] = anm[i];
        // Fits in a byte because n stays below kMaxArtFiles, which is 256.
        tilefilenum[t] = uint8_t(n);
        tilefileoffs[t] = offset;
        // Tiles lie one after another: from 1000, a 10 x 10 tile puts the next at 1100. The check
        // of the end above keeps this sum within 32 bits.
        offset += tilesizx[t] * tilesizy[t];
    }
    return true;
}

int32_t tileInit() {
    if (artLoaded) return nTileFiles;

    std::memset(tilesizx, 0, sizeof tilesizx);
    std::memset(tilesizy, 0, sizeof tilesizy);
    std::memset(picanm, 0, sizeof picanm);
    std::memset(gotpic, 0, sizeof gotpic);
    std::fill_n(hTileFile, kMaxArtFiles, -1);

    int32_t n = 0;
    for (; n < kMaxArtFiles; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "TILES%03i.ART", int(n));
        int h = dosOpen(name, O_RDONLY | O_BINARY);
        // The series ends at the first number that cannot be opened; files numbered after a gap
        // are not looked for.
        if (h == -1) break;
        hTileFile[n] = h;
        if (!ReadArtHeader(n, h)) {
            // The refused file is closed and not counted, while the files before it remain in use.
            dosClose(h);
            hTileFile[n] = -1;
            break;
        }
    }
    nTileFiles = n;
    dprintf("%i tile files opened\n", int(nTileFiles));

    for (int32_t tile = 0; tile < kMaxTiles; tile++) {
        CalcPicsiz(tile, tilesizx[tile], tilesizy[tile]);
        waloff[tile] = nullptr;
        tileNode[tile].ptr = nullptr;
    }
    artLoaded = 1;
    return nTileFiles;
}

uint8_t* tileLoadTile(int32_t nTile) {
    // Unlocked pixels can be purged, so the engine's pointer to the previous tile is dropped
    // before another is loaded. A locked tile keeps its pointer.
    if (tileNode[nLastTile].lockCount == 0) waloff[nLastTile] = nullptr;
    nLastTile = nTile;
    dassert(nTile >= 0 && nTile < kMaxTiles);

    CACHENODE* node = &tileNode[nTile];
    if (node->ptr) {
        waloff[nTile] = static_cast<uint8_t*>(node->ptr);
        // Taken out and added again, so that its place in the list reflects this latest use.
        Resource::RemoveMRU(node);
        Resource::AddMRU(node);
        return waloff[nTile];
    }

    const int32_t size = tilesizx[nTile] * tilesizy[nTile];
    if (size < 1) return nullptr;
    dassert(node->lockCount == 0);
    node->ptr = Resource::Alloc(size);
    waloff[nTile] = static_cast<uint8_t*>(node->ptr);
    Resource::AddMRU(node);

    // What lies beyond the end of the file reads as colour 0.
    const int h = hTileFile[tilefilenum[nTile]];
    dosSeek(h, tilefileoffs[nTile], SEEK_SET);
    // A failed read counts as 0 bytes, so the whole tile is then cleared.
    const long got = std::max(dosRead(h, waloff[nTile], size_t(size)), 0L);
    std::memset(waloff[nTile] + got, 0, size_t(size - got));
    return waloff[nTile];
}

TILE_GEOMETRY tileGeometry(int32_t id) {
    if (id < 0 || id >= kMaxTiles) return {0, 0, 0, 0};
    return {tilesizx[id], tilesizy[id], picanmXOffset(picanm[id]), picanmYOffset(picanm[id])};
}

void tileHotSpot(const TILE_FRAME& layer, int32_t* hx, int32_t* hy) {
    if (layer.flags & kFlagTopLeft) {
        *hx = *hy = 0;
        return;
    }
    // A tile 33 wide with an x offset of -3 has its hot spot at 16 - 3 = 13, since the half is
    // rounded down.
    const TILE_GEOMETRY g = tileGeometry(layer.id);
    *hx = g.width / 2 + g.xoff;
    *hy = g.height / 2 + g.yoff;
}

void tileTerm() {
    for (int& h : hTileFile) {
        if (h != -1) {
            dosClose(h);
            // Marked as closed, so that a second call does not close the handle again.
            h = -1;
        }
    }
}
