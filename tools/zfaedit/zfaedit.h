// The editor's entry: text-mode start-up, command line, batch conversion.
#pragma once
#include <cstdint>

#include "zfa.h"

inline constexpr int32_t kEditBufferSize = sizeof(EditZFA);

extern EditZFA* gZFA;
extern char gZFAName[128];
extern uint8_t isModified;
extern char buffer[256];

[[noreturn]] void ShowUsage();
// Takes a file name into gZFAName; a name that does not fit ends the program.
void SetZFAName(const char* name);
void ParseOptions();
void ConvertWildcards(const char* pattern);
void ClockStrobe();

// Steps 1-7 of the start-up; a -c run ends inside.
void zfaeditStartup(int argc, char** argv);
