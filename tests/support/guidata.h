// The GUI's data for tests and benchmarks: the engine headless at 640 x 400 over
// a resource heap with grey game tables, interface colours 100 + i, a
// fixed-width test font and a small cursor, and a display back-end that calls
// a function at every frame.
#pragma once
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/build.h"
#include "globals.h"
#include "gui.h"
#include "options.h"
#include "pc/display.h"
#include "rffwrite.h"
#include "screen.h"
#include "testutil.h"
#include "toolkit/zheap.h"

namespace guitest {

constexpr int kW = 640, kH = 400;
constexpr int kGlyphRows = 7;  // glyph rows, from the top of the text line
constexpr int kFontHeight = 10;
constexpr uint8_t kCursorInk = 250;  // the cursor's pixels

// Palette index of interface colour i.
inline uint8_t C(int i) {
    return uint8_t(100 + i);
}

// Characters 32..126: a solid 5 x 7 block on baseline 7, the space blank.
inline Bytes TestFont() {
    Bytes f(sizeof(ZFONT), 0);
    auto* font = reinterpret_cast<ZFONT*>(f.data());
    std::memcpy(&font->signature, "ZFN\x1A", 4);
    font->type = FT_MONO;
    font->startChar = 32;
    font->endChar = 126;
    font->baseline = 7;
    font->charSpace = 1;
    font->width = 5;
    font->height = kFontHeight;
    for (int c = 33; c <= 126; c++) {
        CHARINFO& ci = font->info[c];
        ci.offset = 0;
        ci.cols = 5;
        ci.rows = kGlyphRows;
        ci.hspace = 5;
        ci.voffset = -kGlyphRows;
    }
    font->info[uint8_t(' ')].hspace = 5;
    for (int i = 0; i < 5; i++) f.push_back(0x7F);
    reinterpret_cast<ZFONT*>(f.data())->totalSize = uint32_t(f.size());
    return f;
}

// A 3 x 3 BM_TRAW cursor: ink but for the transparent centre.
inline Bytes TestCursor() {
    Bytes b = {BM_TRAW, 0, 3, 0, 3, 0, 4, 0, 0, 0, 0, 0};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) b.push_back(x == 3 || (x == 1 && y == 1) ? 0 : kCursorInk);
    return b;
}

inline uint8_t* Frame() {
    return reinterpret_cast<uint8_t*>(frameplace);
}
inline uint8_t Px(int x, int y) {
    return Frame()[y * kW + x];
}
inline std::vector<uint8_t> Page(intptr_t page) {
    const auto* p = reinterpret_cast<const uint8_t*>(page);
    return std::vector<uint8_t>(p, p + kW * kH);
}

// Bytes free in the resource heap.
inline int64_t FreeBytes() {
    int64_t free = 0;
    for (ZHeap::HEAPNODE* n = Resource::heap->First(); n; n = Resource::heap->Next(n))
        if (n->isFree) free += n->size;
    return free;
}

// The function run at every frame shown.
inline std::function<void()> gOnFrame;

class ScriptBackend : public DisplayBackend {
public:
    void Open(int, int) override {}
    void Close() override {}
    void Present(const DisplayFrame&) override {
        if (gOnFrame) gOnFrame();
    }
};

// What the engine's palette hook loads: grey palettes, identity shade tables.
inline std::vector<RFF_ENTRY> GameTables() {
    Bytes pal, shades;
    for (int i = 0; i < 768; i++) pal.push_back(uint8_t(i / 3));
    for (int i = 0; i < 64 * 256; i++) shades.push_back(uint8_t(i));
    std::vector<RFF_ENTRY> set;
    for (const char* name : {"TORVE", "WATER", "BEAST"}) set.push_back({name, ".PAL", pal});
    for (const char* name : {"NORMAL", "FLAME", "COLD", "BEAST", "GRAY", "GRAYISH", "TOMMY",
                             "SPIDER1", "SPIDER2", "SPIDER3", "P0", "P1", "P2", "P3"})
        set.push_back({name, ".PLU", shades});
    set.push_back({"TRANS", ".TLU", Bytes(65536, 0)});
    return set;
}

// The engine and the heap once for the whole program (the pages live in the heap).
inline void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    displaySetBackend(new ScriptBackend);
    Resource::heap = new ZHeap(8 << 20);
    Resource::purgeHead.prev = Resource::purgeHead.next = &Resource::purgeHead;
    static TempDir data;
    WriteBytes(data / "TORVE.RFF", rffBuild(GameTables()));
    gSysRes.Init((data / "TORVE.RFF").c_str(), nullptr);
    InitEngine(1, kW, kH);
    scrSetGameMode();
    for (int i = 0; i < 32; i++) gStdColor[i] = C(i);
}

// gGuiRes anew over `file`, for a fixture that made a new heap: nothing of the
// old one is let go.
inline void ReopenGuiRes(const std::string& file) {
    gGuiRes.~Resource();
    new (&gGuiRes) Resource();
    gGuiRes.Init(file.c_str(), nullptr);
}

// gGuiRes anew over `file`, written to hold `set`; what the old one cached is let go.
inline void OpenGuiRes(const std::string& file, const std::vector<RFF_ENTRY>& set) {
    WriteBytes(file, rffBuild(set));
    for (int32_t i = 0; i < gGuiRes.DictSize(); i++) Resource::Flush(&gGuiRes.Dict()[i]);
    ReopenGuiRes(file);
}

}  // namespace guitest
