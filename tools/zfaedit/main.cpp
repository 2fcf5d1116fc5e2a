#include <cstdio>

#include "zfaedit.h"

int main(int argc, char** argv) {
    zfaeditStartup(argc, argv);
    printf("The interactive editor is not built yet.\n");
    return 1;
}
