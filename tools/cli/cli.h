// Conventions of our own tools: messages on stderr after the program's name,
// status 0 for success, 1 for a failure, 2 for a bad command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Names the program and sends its error reports and QuitMessage to stderr;
// a standard output that did not take what was printed ends the run with
// status 1.
void cliInit(const char* program);
// Reports and goes on.
void cliWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports and ends with status 1.
[[noreturn]] void cliFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// After the safe writer failed on the output `name`: says so, and why when
// the output is one of the program's inputs, and ends with status 1.
[[noreturn]] void cliCannotWrite(const char* name);
// Reports, points to --help and ends with status 2.
[[noreturn]] void cliUsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "PROGRAM (TORVE tools) VERSION" on stdout.
void cliVersion();

// An option of a command line; a parameter is the word after it.
struct CLI_OPTION {
    const char* text;  // "--palette", "-o"; null ends a table
    int32_t id;
    bool hasParam;
};
inline constexpr int32_t CLI_WORD = -1;

// Reads the argument argv[*next] (and its parameter) and moves *next past it:
// CLI_WORD with *text the word for one that is not an option, else the option's
// id with *text its parameter. Options are matched without regard to case;
// --help and -? print `usage`, --version the version, and end with status 0;
// an unknown option or a missing parameter is a usage error.
int32_t cliNext(int argc, char** argv, int* next, const CLI_OPTION* options, const char* usage,
                const char** text);
// A whole decimal number from all of `text` within lo..hi.
bool cliParseNumber(const char* text, long lo, long hi, long* value);
// The whole file `path`, found as the DOS layer finds names; one that cannot
// be opened or read ends with status 1.
std::vector<uint8_t> cliReadFile(const char* path);
// The printf-style text as a string.
std::string cliFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
