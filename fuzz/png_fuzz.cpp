// PNG images, as arttool reads them into tiles, with and without a palette.
#include <string>

#include "artread.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Palette pal = [] {
        Palette p(768);
        for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t(i * 37 / 3);
        return p;
    }();
    fuzzWriteFile("FUZZ.PNG", data, size);
    TILE tile;
    std::string message;
    ReadImage("FUZZ.PNG", &pal, &tile, &message);
    TILE indexed;
    ReadImage("FUZZ.PNG", nullptr, &indexed, &message);
    return 0;
}
