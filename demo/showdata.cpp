// Starts the editor's screen on the demo data and saves one frame: run in the
// data folder, showdata writes DEMO.PNG there, then the "Save Changes?" window
// and the "Trigger Id" number box over that frame as SAVECHG.PNG and TRIGGER.PNG.
//
// TORVE.RFF and GUI.RFF are opened without loose files, so that everything
// drawn comes from the archives and TILES000.ART.
#include <cstdio>

#include "engine/build.h"
#include "globals.h"
#include "gondra/gondra.h"
#include "gui.h"
#include "options.h"
#include "pc/display.h"
#include "pc/kbc.h"
#include "savechanges.h"
#include "screen.h"
#include "tile.h"
#include "toolkit/error.h"
#include "toolkit/gfx.h"
#include "toolkit/key.h"
#include "toolkit/misc.h"
#include "toolkit/mouse.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

static const char THIS_FILE[] = "demo\\showdata";

constexpr int kW = 640, kH = 400;
constexpr char kPicture[] = "DEMO.PNG";

// A tile in the 320 x 200 animation space, as the editor draws layers.
static void Sprite(int32_t x, int32_t y, int16_t tile, uint8_t flags = 0, int8_t shade = 0) {
    rotatesprite(x << 16, y << 16, 65536, 0, tile, shade, 0, uint8_t(flags | RS_SCALE), windowx1,
                 windowy1, windowx2, windowy2);
}

// Tiles 1..16 side by side at screen size, each under its number.
static void TileSheet(int32_t y, const ZFONT* font) {
    int32_t x = 16;
    for (int16_t tile = 1; tile <= 16; tile++) {
        char number[8];
        snprintf(number, sizeof number, "%i", int(tile));
        gfxDrawText(x, y, gStdColor[7], number, font);
        rotatesprite(x << 16, (y + font->height + 4) << 16, 65536, 0, tile, 0, 0, RS_TOPLEFT,
                     windowx1, windowy1, windowx2, windowy2);
        x += ClipLow(tilesizx[tile], gfxGetTextNLen(number, font, sizeof number)) + 8;
    }
}

// Saves the first frame a dialog shows as `gCapture`, then presses Esc.
static const char* gCapture;
static bool gCaptured;

class CaptureBackend : public DisplayBackend {
public:
    void Open(int, int) override {}
    void Close() override {}
    void Present(const DisplayFrame&) override {
        if (!gCapture) return;
        gCaptured = displaySavePng(gCapture);
        gCapture = nullptr;
        kbcKeyEvent(0x01, true);
        kbcKeyEvent(0x01, false);
    }
};

static void Capture(const char* picture, void (*dialog)()) {
    gCapture = picture;
    gCaptured = false;
    dialog();
    if (!gCaptured) ThrowError("Cannot write a dialog picture");
    printf("%s: the dialog over the frame\n", picture);
}

int main() {
    Resource::heap = new ZHeap(int32_t(dpmiDetermineMaxRealAlloc()));
    gSysRes.Init("TORVE.RFF", nullptr);
    gGuiRes.Init("GUI.RFF", nullptr);
    guiCheckResources();
    RESHANDLE hMouseCursor = gGuiRes.Lookup("MOUSE1", ".ZBM");
    RESHANDLE hFont = gGuiRes.Lookup("FONT1", ".ZFN");
    const ZBITMAP* cursor = static_cast<const ZBITMAP*>(gGuiRes.Lock(hMouseCursor));
    const ZFONT* font = static_cast<const ZFONT*>(gGuiRes.Lock(hFont));

    // The editor's start-up order, without keyboard, timer and mouse.
    if (!scrStartup(kW, kH, gGamma)) ThrowError("ART files not found");

    clearview(gStdColor[30]);
    gColor = gStdColor[28];
    gfxFillBox(0, 296, kW, 300);
    // A torch on the wall, a closed door with its shadow, two sparks.
    Sprite(160, 130, 1);
    Sprite(160, 102, 2);
    Sprite(116, 148, 14, RS_TRANS);
    Sprite(100, 100, 6, RS_TOPLEFT);
    Sprite(200, 50, 15);
    Sprite(206, 44, 16, RS_YFLIP);
    gfxDrawText(16, 12, gStdColor[15], "Demo data: TORVE.RFF, GUI.RFF, TILES000.ART", font);
    gfxDrawText(16, 12 + font->height, gStdColor[7],
                "A torch, a door and sparks; below, tiles 1 to 16. Text in FONT1.", font);
    TileSheet(312, font);
    gfxDrawBitmap(cursor, 332, 226);
    scrNextPage();

    if (!displaySavePng(kPicture)) ThrowError("Cannot write DEMO.PNG");
    printf("%i ART file, %i gamma levels, cursor %i x %i, font line height %i\n", int(nTileFiles),
           int(gGammaLevels), cursor->cols, cursor->rows, font->height);
    gGuiRes.Unlock(hMouseCursor);
    gGuiRes.Unlock(hFont);

    // The dialogs run headless: each is captured at its first frame and ended with Esc.
    displaySetBackend(new CaptureBackend);
    keyInstall();
    Mouse::SetRange(kW, kH);
    Mouse::X = 292;  // over "&No" of the question
    Mouse::Y = 204;
    Capture("SAVECHG.PNG", [] {
        Window* window = NewSaveChangesWindow();
        ShowModal(window);
        delete window;
    });
    Mouse::X = 380;  // beside the number box
    Mouse::Y = 215;
    Capture("TRIGGER.PNG", [] { GetNumberBox("Trigger Id", 12, 12); });
    return 0;
}
