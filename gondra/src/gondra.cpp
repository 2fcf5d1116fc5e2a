/*
 * Holds the drawing state that kernel and drivers share, and selects the driver: gFindMode
 * compares the listed drivers with the wanted mode, and InstallDriver copies the match into Video
 * and runs its Init, without setting the video mode itself.
 */
#include "gondra/gondra.h"

#include "mcga.h"

VGT Video;
int32_t gColor;
int32_t gROP;
int32_t gPages;
PAGE_STRUCT gPageTable[kMaxPages];
int32_t gYLookup[kMaxRows];

static VGT* const driverList[] = {&gMCGA};

VGT* const* const VGTBegin = driverList;
VGT* const* const VGTEnd = driverList + sizeof driverList / sizeof driverList[0];

int32_t gFindMode(int32_t xRes, int32_t yRes, int32_t colors, int32_t model) {
    // Counts halvings until one is left: 256 colours give 8 bits.
    int32_t bits = 0;
    while ((colors >>= 1) != 0) bits++;

    for (VGT* const* entry = VGTBegin; entry < VGTEnd; entry++) {
        const VGT& v = **entry;
        if (v.xRes == xRes && v.yRes == yRes && v.cRes == bits && v.model == model) {
            InstallDriver(entry);
            return 1;
        }
    }
    return 0;
}

void InstallDriver(VGT* const* entry) {
    Video = **entry;
    Video.Init();
}
