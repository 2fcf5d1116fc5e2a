// The editor's animation view and tile picker on the demo data: run in the
// data folder, showview draws frame 2 of HALL.ZFA with its overlays and saves
// VIEW.PNG, then runs the tile picker, which a script (TORVE_SCRIPT) drives
// and captures.
#include <cstdio>

#include "editframe.h"
#include "globals.h"
#include "gui.h"
#include "options.h"
#include "pc/display.h"
#include "pick.h"
#include "tile.h"
#include "toolkit/error.h"
#include "toolkit/key.h"
#include "toolkit/misc.h"
#include "toolkit/timer.h"
#include "toolkit/zheap.h"
#include "zfaedit.h"

static const char THIS_FILE[] = "demo\\showview";

int main() {
    Resource::heap = new ZHeap(int32_t(dpmiDetermineMaxRealAlloc()));
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    gSysRes.Init("TORVE.RFF", nullptr);
    gGuiRes.Init("GUI.RFF", nullptr);

    if (!scrStartup(640, 400, gGamma, ClockStrobe)) ThrowError("ART files not found");

    SetZFAName("HALL");
    if (!LoadZFA()) ThrowError("HALL.ZFA not found");
    DrawDemoEditFrame(2, 7);
    if (!displaySavePng("VIEW.PNG")) ThrowError("Cannot write VIEW.PNG");

    SetBlinkOn();
    const int32_t tile = tilePick(17, 0, -1);
    printf("Frame 2 of HALL.ZFA saved; the picker answered %i\n", int(tile));
    return 0;
}
