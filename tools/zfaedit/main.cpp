#include "editloop.h"
#include "editor.h"
#include "zfaedit.h"

int main(int argc, char** argv) {
    zfaeditStartup(argc, argv);
    EditorStartup();
    EditLoop();
    EditorShutdown();
    return 0;
}
