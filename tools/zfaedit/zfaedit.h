// The editor's entry: text-mode start-up, command line, batch conversion.
#pragma once
#include <cstdint>

[[noreturn]] void ShowUsage();
// Takes a file name into gZFAName; a name that does not fit ends the program.
void SetZFAName(const char* name);
void ParseOptions();
void ConvertWildcards(const char* pattern);
void ClockStrobe();

// Steps 1-7 of the start-up; a -c run ends inside.
void zfaeditStartup(int argc, char** argv);
