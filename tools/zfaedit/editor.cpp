#include "editor.h"

#include <cstring>

#include "engine/build.h"
#include "engine/hooks.h"
#include "globals.h"
#include "gui.h"
#include "options.h"
#include "pc/int386.h"
#include "screen.h"
#include "tile.h"
#include "toolkit/debug4g.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"
#include "toolkit/program.h"
#include "toolkit/timer.h"
#include "zfaedit.h"

static const char THIS_FILE[] = "src\\zfaedit";

ErrorHandler prevErrorHandler;

static void RestoreDisplayMode() {
    REGS regs{};
    regs.h.ah = 0x00;
    regs.h.al = uint8_t(gOldDisplayMode);
    int386(0x10, &regs, &regs);
}

ErrorResult EditorErrorHandler(const Error& error) {
    timerRemove();
    uninitengine();
    keyRemove();
    RestoreDisplayMode();
    return prevErrorHandler(error);
}

void EditorStartup() {
    gSysRes.Init("TORVE.RFF", "*.*");
    gGuiRes.Init("GUI.RFF", nullptr);
    guiCheckResources();
    if (!initmouse()) QuitMessage("Mouse not detected");
    prevErrorHandler = errSetHandler(EditorErrorHandler);
    if (!scrStartup(640, 400, gGamma, ClockStrobe)) ThrowError("ART files not found");
    Mouse::SetRange(xdim, ydim);
    isModified = 0;
    // A new animation is the same bytes every time; a name that cannot be
    // opened or read stays as typed, for the first save.
    memset(static_cast<void*>(gZFA), 0, sizeof(EditZFA));
    gZFA->Reset();
    if (gZFAName[0]) LoadZFA(ZF_MESSAGE);
}

void EditorShutdown() {
    RestoreDisplayMode();
    dprintf("Removing timer\n");
    timerRemove();
    dprintf("uninitengine()\n");
    uninitengine();
    dprintf("All subsystems shut down.  Processing exit functions\n");
    errSetHandler(prevErrorHandler);
}
