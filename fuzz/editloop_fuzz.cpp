// The editor's command loop over a fuzzed animation: the ZFA loaded as at
// start-up, then one action of the key part per frame shown (editkeys.h), and
// once they are used up Esc with the changes dropped until the loop has ended.
//
// Input: the length of the key part (16 bits), the key part, then the ZFA file.
#include <algorithm>
#include <cstring>

#include "artwriter.h"
#include "editkeys.h"
#include "editloop.h"
#include "editor.h"
#include "globals.h"
#include "guidata.h"
#include "harness.h"
#include "pc/kbc.h"
#include "pc/mouse33.h"
#include "pc/pit.h"
#include "tile.h"
#include "toolkit/mouse.h"
#include "toolkit/timer.h"
#include "zfaedit.h"

// Frames to leave every loop once the keys are used up; more is a hang.
static constexpr int kFramesToQuit = 1000;

static const uint8_t* gKeys;
static size_t gKeyCount, gNext;
static int gQuitting;
static uint8_t gHeld;  // the modifier held for the last key, 0 when none
static bool gHoldO;

static void Tap(uint8_t code) {
    kbcKeyEvent(code, true);
    kbcKeyEvent(code, false);
}

static int8_t NextByte() {
    return gNext < gKeyCount ? int8_t(gKeys[gNext++]) : 0;
}

static void Act(uint8_t b) {
    const uint8_t action = kEditActions[size_t(b & 63) % kEditActionCount];
    if (action == EA_HOLD_O) {
        gHoldO = !gHoldO;
        kbcKeyEvent(kScanO, gHoldO);
    } else if (action == EA_DRAG) {
        const int8_t dx = NextByte(), dy = NextByte();
        mouseDriverButtons(1);
        mouseDriverMove(dx, dy);
    } else {
        gHeld = kEditModifiers[b >> 6];
        if (gHeld) kbcKeyEvent(gHeld, true);
        Tap(action);
    }
}

// Each frame shown: the clock moves one tick, the last key's modifier and the
// button go up, and the next action comes.
static void OnFrame() {
    pitAdvance(pitDivisor());
    if (gHeld) kbcKeyEvent(gHeld, false);
    gHeld = 0;
    mouseDriverButtons(0);
    if (gNext < gKeyCount) return Act(gKeys[gNext++]);
    if (++gQuitting > kFramesToQuit) __builtin_trap();
    isModified = 0;
    Tap(kScanEsc);
}

// The editor's screen, tiles and interface once for all runs.
static bool Start() {
    guitest::StartEngine();
    guitest::OpenGuiRes("GUI.RFF", {{"MOUSE1", ".ZBM", guitest::TestCursor()},
                                    {"FONT1", ".ZFN", guitest::TestFont()}});
    guiCheckResources();
    WriteBytes("TILES000.ART",
               MakeArt(0, {{0, 0}, {16, 16}, {8, 24, 3 << 8 | 0xFE << 16}, {3, 1}}));
    if (tileInit() != 1) return false;
    pitUseVirtualClock();
    keyInstall();
    timerRegisterClient(ClockStrobe, 120);
    timerInstall();
    Mouse::SetRange(xdim, ydim);
    guitest::gOnFrame = OnFrame;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Start();
    if (!ready) __builtin_trap();
    uint16_t length = 0;
    if (size >= 2) std::memcpy(&length, data, 2);
    const size_t start = std::min<size_t>(size, 2);
    gKeys = data + start;
    gKeyCount = std::min<size_t>(length, size - start);
    gNext = 0;
    gQuitting = 0;
    gHeld = 0;
    gHoldO = false;
    fuzzWriteFile("FUZZ.ZFA", gKeys + gKeyCount, size - start - gKeyCount);

    keyFlushStream();
    std::memset(keystatus, 0, sizeof keystatus);
    mouseDriverButtons(0);
    Mouse::Read(1);
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    SetZFAName("FUZZ");
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        StartAnimation();
        EditLoop();
    }
    fuzzDisarm();
    if (gZFA) Resource::Free(gZFA);  // a run that ended in a reported error
    gZFA = nullptr;
    return 0;
}
