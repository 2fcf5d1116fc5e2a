#include "cli.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "toolkit/error.h"
#include "toolkit/program.h"

static const char* gProgram = "";

static void Report(const char* format, va_list args) {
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

void cliInit(const char* program) {
    gProgram = program;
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

void cliUsageError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
    fprintf(stderr, "Try '%s --help'.\n", gProgram);
    exit(2);
}

void cliVersion() {
    printf("%s (TORVE tools) %s\n", gProgram, TORVE_VERSION);
}
