// The editor's screen for in-process tests: the headless engine at 640 x 400
// with its tables and tile art, the keyboard and the 120 Hz clock on the
// virtual timer, and a back-end that runs one test step per page shown.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artwriter.h"
#include "engine/build.h"
#include "enginetables.h"
#include "globals.h"
#include "options.h"
#include "pc/display.h"
#include "pc/kbc.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "resetheap.h"
#include "rffwrite.h"
#include "screen.h"
#include "testutil.h"
#include "tile.h"
#include "toolkit/key.h"
#include "toolkit/resource.h"
#include "toolkit/timer.h"
#include "zfaedit.h"

inline constexpr int kScreenW = 640, kScreenH = 400;
inline constexpr int kPageLimit = 20000;

// A palette of distinct colours.
inline Bytes GamePalette() {
    Bytes b;
    for (int i = 0; i < 256; i++) {
        Put8(b, uint8_t(i));
        Put8(b, uint8_t(i / 2 + 1));
        Put8(b, uint8_t(255 - i));
    }
    return b;
}

// Shade table of slot s, row r: colour c becomes c + 3 + r + 7 s.
inline uint8_t ShadeOf(int slot, int row, int c) {
    return uint8_t(c + 3 + row + 7 * slot);
}

// A tile of one colour.
inline ArtTile Solid(int16_t w, int16_t h, uint8_t color, int32_t animation = 0) {
    return ArtTile(w, h, animation, Bytes(size_t(w) * h, color));
}

// A page as palette indices, copied when it was shown.
struct Page {
    Bytes pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y) * kScreenW + x]; }
};

class EditorScreenTest : public testing::Test {
protected:
    TempDir dir;
    ChangeDir cd{dir.path()};
    EditZFA zfa{};

    // Runs once per page shown, with the page's number from 0 and its pixels.
    static inline std::function<void(int, const Page&)> step;
    static inline int shown = 0;
    static inline std::string title;  // the window's caption as the display gave it

    class StepBackend final : public DisplayBackend {
    public:
        void Open(int, int) override {}
        void Close() override {}
        void SetTitle(const char* caption) override { title = caption; }
        void Present(const DisplayFrame&) override {
            Page page;
            const auto* p = reinterpret_cast<const uint8_t*>(frameplace);
            page.pixels.assign(p, p + kScreenW * kScreenH);
            const int n = shown++;
            if (step) step(n, page);
            // A loop that does not end fails instead of hanging: Esc ends them all.
            if (n >= kPageLimit) {
                ADD_FAILURE() << "still running after " << n << " pages";
                Tap(0x01);
            }
        }
    };

    void SetUp() override {
        ResetResources(32 << 20);
        WriteBytes(dir / "TORVE.RFF", rffBuild(EngineTables(GamePalette(), ShadeOf)));
        gSysRes.Init("TORVE.RFF", nullptr);
        artLoaded = 0;
        nLastTile = 0;
        std::memset(tileNode, 0, sizeof tileNode);

        step = nullptr;
        shown = 0;
        displaySetBackend(new StepBackend);
        InitEngine(1, kScreenW, kScreenH);
        scrInit();
        for (int i = 0; i < 32; i++) gStdColor[i] = uint8_t(i);  // standard colour i is index i
        scrSetGameMode();

        pitUseVirtualClock();
        keyInstall();
        keyFlushStream();
        std::memset(keystatus, 0, sizeof keystatus);
        timerRegisterClient(ClockStrobe, 120);
        timerInstall();
        gGameClock = 0;
        gFrameClock = 0;
        gFrameTicks = 0;

        zfa.Reset();
        gZFA = &zfa;
        isModified = 0;
    }
    void TearDown() override {
        step = nullptr;
        displayClose();
        displaySetBackend(nullptr);
        timerRemove();
        timerRemoveClient(ClockStrobe);
        keyRemove();
        tileTerm();
        ResetResources(0);
        gZFA = nullptr;
    }

    // Writes the tile art and opens it.
    void LoadTiles(const std::vector<ArtTile>& art) {
        WriteBytes(dir / "TILES000.ART", MakeArt(0, art));
        ASSERT_EQ(tileInit(), 1);
    }

    static void Ticks(int n) { pitAdvance(uint64_t(pitDivisor()) * uint64_t(n)); }
    static void Tap(uint8_t code) {
        kbcKeyEvent(code, true);
        kbcKeyEvent(code, false);
    }
    static Page Current() {
        Page page;
        const auto* p = reinterpret_cast<const uint8_t*>(frameplace);
        page.pixels.assign(p, p + kScreenW * kScreenH);
        return page;
    }

    // True when the 8 x 8 cells of `text` at (x, y) show the built-in font in
    // `color` on colour 0.
    static bool ShowsText(const Page& page, int x, int y, const std::string& text, uint8_t color) {
        const uint8_t* font = pcLinear(kBiosFont8x8);
        for (size_t i = 0; i < text.size(); i++)
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) {
                    const bool on = font[uint8_t(text[i]) * 8 + r] & (0x80 >> c);
                    if (page.At(x + int(i) * 8 + c, y + r) != (on ? color : 0)) return false;
                }
        return true;
    }
};

// A translucency table under which a translucent draw shows: the mean of both
// colours plus one.
inline void UseVisibleTranslucency() {
    for (int i = 0; i < 65536; i++) transluc[i] = uint8_t((i >> 8) / 2 + (i & 0xFF) / 2 + 1);
    fixtransluscence();
}
