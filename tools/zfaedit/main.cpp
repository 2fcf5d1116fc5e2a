#include <cstdio>

#include "pc/display.h"
#include "pc/window.h"
#include "zfaedit.h"

int main(int argc, char** argv) {
    displaySetWindowMaker(windowBackendCreate);
    zfaeditStartup(argc, argv);
    printf("The interactive editor is not built yet.\n");
    return 1;
}
