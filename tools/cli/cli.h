// Conventions of our own tools: messages on stderr after the program's name,
// status 0 for success, 1 for a failure, 2 for a bad command line.
#pragma once

// Names the program and sends its error reports and QuitMessage to stderr.
void cliInit(const char* program);
// Reports and goes on.
void cliWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports and ends with status 1.
[[noreturn]] void cliFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports, points to --help and ends with status 2.
[[noreturn]] void cliUsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "PROGRAM (TORVE tools) VERSION" on stdout.
void cliVersion();
