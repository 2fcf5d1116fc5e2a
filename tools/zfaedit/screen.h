// Screen state of the editor: palettes and tables, the engine's picture, the message line.
#pragma once
#include <cstdint>

// The message line: the text and the frame clock when it was set.
extern char message[256];
extern int32_t messageTime;

void scrSetMessage(const char* text);
