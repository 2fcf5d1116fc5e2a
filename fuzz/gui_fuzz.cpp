// The GUI's bitmap (ZBM) and font (ZFN) resources: checked as the editor
// checks GUI.RFF, then drawn with the drawing library wherever the input puts them.
//
// Input: x and y (16 bits each), the bitmap's length (16 bits), the bitmap,
// then the font.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "gui.h"
#include "harness.h"
#include "toolkit/gfx.h"

static int16_t Word(const uint8_t* data, size_t size, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= size) std::memcpy(&v, data + at, 2);
    return int16_t(v);
}

static void Copy(RESHANDLE h, std::vector<uint8_t>& copy) {
    const auto* p = static_cast<const uint8_t*>(gGuiRes.Load(h));
    copy.assign(p, p + gGuiRes.Size(h));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool driver = gFindMode(320, 200, 256, CHAIN256) == 1;
    if (!driver) __builtin_trap();
    const int32_t x = Word(data, size, 0), y = Word(data, size, 2);
    const size_t start = std::min<size_t>(size, 6);
    const size_t bitmap = std::min<size_t>(uint16_t(Word(data, size, 4)), size - start);
    fuzzWriteFile("MOUSE1.ZBM", data + start, bitmap);
    fuzzWriteFile("FONT1.ZFN", data + start + bitmap, size - start - bitmap);

    fuzzNewHeap(int32_t(1 << 20) + 2 * int32_t(size));
    new (&gGuiRes) Resource;  // the old one's memory went with the old heap
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        gGuiRes.Init(nullptr, "*.*");
        guiCheckResources();
        // Drawn from copies of their exact size, so that a read beyond a
        // resource is seen even where the heap holds more after it.
        static std::vector<uint8_t> bitmapCopy, fontCopy;
        Copy(gGuiRes.Lookup("MOUSE1", ".ZBM"), bitmapCopy);
        Copy(gGuiRes.Lookup("FONT1", ".ZFN"), fontCopy);
        const auto* zbm = reinterpret_cast<const ZBITMAP*>(bitmapCopy.data());
        const auto* font = reinterpret_cast<const ZFONT*>(fontCopy.data());
        char text[256];
        for (int i = 0; i < 255; i++) text[i] = char(i + 1);
        text[255] = '\0';
        gfxSetClip(0, 0, 320, 200);
        for (int32_t dx : {0, 1 - zbm->cols, 319}) gfxDrawBitmap(zbm, x + dx, y);
        gfxDrawBitmap(zbm, x, y - zbm->rows + 1);
        gfxDrawText(x, y, 15, text, font);
        gfxDrawText(0, 100, 15, text + 100, font);
        gfxDrawLabel(x, y + 20, 15, "&Cancel &&&", font);
        gfxGetTextNLen(text, font, 255);
        gfxGetLabelLen("&Yes", font);
        gfxFindTextPos(text, font, x);
    }
    fuzzDisarm();
    return 0;
}
