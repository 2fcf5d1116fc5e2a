#include "globals.h"

// Constructed before main, in this order; neither reads a file there.
Resource gSysRes;
IniFile TorveINI;  // TORVE.INI, read by zfaeditStartup

int32_t gOldDisplayMode;
int32_t gGamma;
volatile int32_t gGameClock;
int32_t gFrameClock;
int32_t gFrameTicks;

EditZFA* gZFA = nullptr;
char gZFAName[128];
uint8_t isModified;
char buffer[256];
