/*
 * Reads a tool's arguments, numbers and files, and gives it one way to report and to end. cliInit
 * comes first: it stores the name that starts the messages, sends toolkit messages and errors to
 * stderr, and registers the last check of standard output. The failing calls then leave through
 * exit, so that check runs after them too. cliNext is called in a loop, with `*next` carrying the
 * position from one argument to the next.
 */
#include "cli.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "pc/dos.h"
#include "toolkit/error.h"
#include "toolkit/getopt.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"

// The pointer is kept, not the text, so the string given to cliInit must live as long as the
// program.
static const char* gProgram = "";

static void Report(const char* format, va_list args) {
    // Flushing first keeps earlier output ahead of the message when both streams go to the same
    // place.
    fflush(stdout);
    fprintf(stderr, "%s: ", gProgram);
    vfprintf(stderr, format, args);
}

static void PrintStderr(const char* text) {
    fflush(stdout);
    fprintf(stderr, "%s: %s", gProgram, text);
}

static ErrorResult ReportError(const Error& error) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", gProgram, error.description);
    exit(1);
}

// What the program printed must have reached its standard output (a full
// disk, a closed pipe): else the run failed.
static void CheckStandardOutput() {
    // Cleared so that a stale value is not shown as the reason. If an earlier print failed but
    // this flush works, errno stays 0 and the reason is left out.
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return;
    const int error = errno;
    fprintf(stderr, "%s: Cannot write the standard output%s%s\n", gProgram, error ? ": " : "",
            error ? strerror(error) : "");
    // This runs as an exit handler, where calling exit again is undefined.
    _exit(1);
}

void cliInit(const char* program) {
    gProgram = program;
    atexit(CheckStandardOutput);
    gMessagePrint = PrintStderr;
    errSetHandler(ReportError);
}

void cliWarn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
}

void cliFail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
    exit(1);
}

void cliCannotWrite(const char* name) {
    if (errno == EBUSY) cliFail("Cannot write %s: it is one of this program's inputs\n", name);
    cliFail("Cannot write %s\n", name);
}

void cliUsageError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
    fprintf(stderr, "Try '%s --help'.\n", gProgram);
    exit(2);
}

void cliVersion() {
    ShowVersion(gProgram);
}

int32_t cliNext(int argc, char** argv, int* next, const CLI_OPTION* options, const char* usage,
                const char** text) {
    const char* arg = argv[(*next)++];
    *text = arg;
    // A lone "-" counts as a word.
    if (arg[0] != '-' || arg[1] == '\0') return CLI_WORD;
    if (strcasecmp(arg, "--help") == 0 || strcmp(arg, "-?") == 0) {
        fputs(usage, stdout);
        exit(0);
    }
    if (strcasecmp(arg, "--version") == 0) {
        cliVersion();
        exit(0);
    }
    const CLI_OPTION* option = options;
    while (option->text && strcasecmp(arg, option->text) != 0) option++;
    if (!option->text) cliUsageError("Invalid switch %s\n", arg);
    if (option->hasParam) {
        // The next argument is taken whatever it begins with, so "--offset -3,4" works.
        if (*next == argc) cliUsageError("Missing parameter after %s\n", arg);
        *text = argv[(*next)++];
    }
    return option->id;
}

bool cliParseNumber(const char* text, long lo, long hi, long* value) {
    char* end;
    errno = 0;
    const long v = strtol(text, &end, 10);
    // Refuses empty text, trailing characters such as "12x", and numbers too large for a long.
    if (end == text || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
    *value = v;
    return true;
}

std::string cliFormat(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::vector<uint8_t> cliReadFile(const char* path) {
    int h = dosOpen(path, O_RDONLY | O_BINARY);
    if (h == -1) cliFail("Cannot open %s\n", path);
    const long length = dosFileLength(h);
    std::vector<uint8_t> file(size_t(length > 0 ? length : 0));
    const bool read =
        length >= 0 && length <= INT32_MAX && FileRead(h, file.data(), int32_t(file.size()));
    dosClose(h);
    if (!read) cliFail("Error reading %s\n", path);
    return file;
}
