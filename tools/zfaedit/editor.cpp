/*
 * Brings up what the command loop needs and takes it down afterwards. EditorStartup checks the
 * data files before opening the archives, then sets up the mouse, the error handler and the
 * screen, and ends with StartAnimation, which clears and fills the buffer gZFA must already point
 * to. Once the handler is in place, an error first undoes the timer, engine, keyboard and display
 * mode and then goes to the handler saved in prevErrorHandler.
 */
#include "editor.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/build.h"
#include "engine/hooks.h"
#include "globals.h"
#include "gui.h"
#include "options.h"
#include "pc/display.h"
#include "pc/dos.h"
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
    // Video BIOS function 00h sets the mode given in AL.
    regs.h.ah = 0x00;
    regs.h.al = uint8_t(gOldDisplayMode);
    int386(0x10, &regs, &regs);
}

ErrorResult EditorErrorHandler(const Error& error) {
    timerRemove();
    uninitengine();
    keyRemove();
    RestoreDisplayMode();
    // Called last, so the message appears after the graphics mode is gone.
    return prevErrorHandler(error);
}

// The error number of opening `name` for reading, 0 when it opens.
static int OpenError(const char* name) {
    const int h = dosOpen(name, O_RDONLY | O_BINARY);
    // Read straight after the failed open, before another call can change errno.
    if (h == -1) return errno;
    dosClose(h);
    return 0;
}

void CheckDataFiles(bool gui, const char* hint) {
    static char message[PATH_MAX + 160];
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) snprintf(folder, sizeof folder, "the current folder");
    // Every file is opened as its reader opens it: for reading.
    static const char* const kArchives[] = {"TORVE.RFF", "GUI.RFF"};
    // Without the GUI only the first archive is needed.
    for (int i = 0; i < (gui ? 2 : 1); i++) {
        const char* archive = kArchives[i];
        const int error = OpenError(archive);
        if (error == ENOENT)
            snprintf(message, sizeof message, "%s not found in %s: %s", archive, folder, hint);
        else if (error)
            snprintf(message, sizeof message, "Cannot open %s in %s: %s", archive, folder,
                     strerror(error));
        if (error) ThrowError(message);
    }
    const int error = OpenError("TILES000.ART");
    if (error == ENOENT)
        snprintf(message, sizeof message, "ART files not found (no TILES000.ART in %s)", folder);
    else if (error)
        snprintf(message, sizeof message,
                 "ART files not found (cannot open TILES000.ART in %s: %s)", folder,
                 strerror(error));
    if (error) ThrowError(message);
}

void EditorStartup() {
    CheckDataFiles(true, "run zfaedit in the game's data folder");
    gSysRes.Init("TORVE.RFF", "*.*");
    gGuiRes.Init("GUI.RFF", nullptr);
    guiCheckResources();
    if (!initmouse()) QuitMessage("Mouse not detected");
    // Set just before the screen starts, so a failure from there on restores the display.
    prevErrorHandler = errSetHandler(EditorErrorHandler);
    if (!scrStartup(640, 400, gGamma, ClockStrobe)) ThrowError("ART files not found");
    // Needs xdim and ydim, so it follows scrStartup.
    Mouse::SetRange(xdim, ydim);
    displaySetShotListener(scrShotSaved);
    StartAnimation();
}

void StartAnimation() {
    isModified = 0;
    // A new animation is the same bytes every time. A name that does not exist
    // stays as typed, for the first save; a damaged file keeps no name, so that
    // a save asks for one.
    memset(static_cast<void*>(gZFA), 0, sizeof(EditZFA));
    // Follows the memset, which would wipe what Reset sets.
    gZFA->Reset();
    if (gZFAName[0] && !EditorLoadZFA(false)) gZFAName[0] = '\0';
}

void EditorShutdown() {
    RestoreDisplayMode();
    dprintf("Removing timer\n");
    timerRemove();
    dprintf("uninitengine()\n");
    uninitengine();
    dprintf("All subsystems shut down.  Processing exit functions\n");
    // Done last, so an error during the steps above still goes through EditorErrorHandler.
    errSetHandler(prevErrorHandler);
}
