// ART files, as the editor's tile store and arttool read them.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "artread.h"
#include "harness.h"
#include "tile.h"

static std::vector<TILE> gTiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzWriteFile("TILES000.ART", data, size);
    fuzzNewHeap(4 << 20);
    std::memset(tileNode, 0, sizeof tileNode);
    nLastTile = 0;
    artLoaded = 0;
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        // The pixels of every tile of the file, through the purgeable cache.
        if (tileInit() > 0)
            for (int32_t t = tileStart[0]; t <= tileEnd[0]; t++) tileLoadTile(t);
    }
    fuzzDisarm();
    tileTerm();

    ARTHEADER header;
    int64_t trailing;
    std::string message;
    for (bool pixels : {false, true})
        ParseArt("TILES000.ART", data, size, &header, pixels, &gTiles, &trailing, &message);
    return 0;
}
