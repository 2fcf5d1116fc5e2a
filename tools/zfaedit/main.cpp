/*
 * Installs the window maker before any start-up code runs, then runs the edit loop between the
 * editor's start-up and shutdown.
 */
#include "editloop.h"
#include "editor.h"
#include "pc/display.h"
#include "pc/windowmodule.h"
#include "zfaedit.h"

int main(int argc, char** argv) {
    displaySetWindowMaker(windowModuleCreate);
    zfaeditStartup(argc, argv);
    EditorStartup();
    EditLoop();
    EditorShutdown();
    return 0;
}
