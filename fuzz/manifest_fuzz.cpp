// arttool's manifest reader (create --from), as arttool has it: the text of a
// manifest, beside one image that its lines may name. A bad manifest ends the
// program, and the run leaves what it held, as the program would: leaks are
// not looked for here.
#define main arttool_main
#include "arttool.cpp"
#undef main

#include "harness.h"

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6}, pal[768] = {};
        return artWriteTilePng("tile0000.png", 2, 3, pixels, pal);
    }();
    if (!ready) __builtin_trap();
    fuzzWriteFile("TILES000.txt", data, size);
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        const MANIFEST m = ReadManifest("TILES000.ART", "TILES000.txt");
        LoadManifestTiles(m, "TILES000.ART", nullptr, nullptr);
    }
    fuzzDisarm();
    return 0;
}
