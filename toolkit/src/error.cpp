/*
 * Errors and failed assertions end up here. _ThrowError packs its arguments into an Error and
 * hands it to the current handler, which is DefaultHandler until errSetHandler replaces it;
 * __dassert bypasses the handlers, prints its message and exits.
 */
#include "toolkit/error.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/int386.h"
#include "toolkit/debug4g.h"

static ErrorHandler curHandler = DefaultHandler;
static uint8_t inHandler = 0;

ErrorHandler errSetHandler(ErrorHandler handler) {
    ErrorHandler previous = curHandler;
    curHandler = handler;
    return previous;
}

void errRearm() {
    inHandler = 0;
}

ErrorResult _ThrowError(const char* module, int32_t line, const char* description,
                        int32_t severity) {
    // An error raised while a handler runs is ignored, which prevents recursion. The flag stays
    // set after the handler returns, until errRearm clears it.
    if (inHandler) return ER_IGNORE;
    inHandler = 1;
    Error error;
    error.module = module;
    error.line = line;
    error.description = description;
    error.severity = severity;
    error.flags = EF_NONE;
    return curHandler(error);
}

ErrorResult DefaultHandler(const Error& error) {
    dprintf("%s (%i): %s\n", error.module, error.line, error.description);
#ifdef TOOLKIT_MAPUP5
    printf("%s (%i): %s", error.module, error.line, error.description);
#else
    printf("%s (%i): %s\n", error.module, error.line, error.description);
#endif
    // _exit does not flush stdio buffers, so the message could be lost without this.
    fflush(nullptr);
    _exit(1);
}

// Back to 80 x 25 colour text so the message can be read after graphics.
static void SetTextMode() {
    REGS regs{};
    regs.x.eax = 0x0003;
    int386(0x10, &regs, &regs);
}

static bool DebuggerAttached() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[128];
    bool traced = false;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "TracerPid:", 10) == 0) traced = atoi(line + 10) != 0;
    fclose(f);
    return traced;
}

void __dassert(const char* expression, const char* file, int32_t line) {
    static const char kFormat[] = "Assertion failed: %s in file %s at line %i\n";
    if (debugMode != DEBUG_NONE) dprintf(kFormat, expression, file, line);
    // With monochrome output the message is already on the other screen, so the colour screen
    // keeps its contents.
    if (debugMode != DEBUG_MONO) {
        SetTextMode();
        printf(kFormat, expression, file, line);
        fflush(nullptr);
    }
    // Without a debugger, SIGTRAP would by default kill the process before exit could run.
    if (DebuggerAttached()) raise(SIGTRAP);
    exit(1);
}
