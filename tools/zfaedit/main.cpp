#include "editloop.h"
#include "editor.h"
#include "pc/display.h"
#include "pc/window.h"
#include "zfaedit.h"

int main(int argc, char** argv) {
    displaySetWindowMaker(windowBackendCreate);
    zfaeditStartup(argc, argv);
    EditorStartup();
    EditLoop();
    EditorShutdown();
    return 0;
}
