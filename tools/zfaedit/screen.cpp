#include "screen.h"

#include <cstring>

#include "globals.h"

char message[256];
int32_t messageTime;

void scrSetMessage(const char* text) {
    messageTime = gFrameClock;
    std::strcpy(message, text);
}
