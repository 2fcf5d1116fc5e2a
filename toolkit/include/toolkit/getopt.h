// Command-line switches by table.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct SWITCH {
    const char* string;  // switch text without its switch character; null ends a table
    int32_t id;          // returned when found; zero or positive
    bool hasParam;
};
#pragma pack(pop)

enum : int32_t { GO_EOF = -1, GO_FULL = -2, GO_INVALID = -3, GO_MISSING = -4 };

extern const char* SwitchChars;  // "-/"
extern int OptIndex;
extern const char* letP;
extern const char* OptArgument;

// Does `word` open a switch? A word that begins with "/" is a file argument
// when it holds a second "/" or names an existing file or folder (a Linux
// path); the switch character alone and every other such word is a switch.
bool IsSwitchWord(const char* word);

// Hands the command line to the parser and starts it over at argument 1.
void GetOptionsInit(int argc, char* const* argv);
int32_t GetOptions(const SWITCH* switches);

// The suite's own switches, looked at before anything else is read: an
// argument --version (any case) prints the version, --help calls `help`,
// which prints the usage; either ends the program with status 0.
void GetOptionsLong(int argc, char* const* argv, const char* program, void (*help)());
// "PROGRAM (TORVE tools) VERSION" on stdout.
void ShowVersion(const char* program);
