// The host terminal: the programs' text is code page 437, stdout gets UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>

// UTF-8 form of one code page 437 character (0..31 and 127 as themselves).
const char* cp437ToUtf8(uint8_t c);

// Writes code page 437 text to stdout (stdio, so it keeps its place among
// printf output) as UTF-8. termPuts adds no line feed, like fputs.
void termWrite(const char* text, size_t length);
void termPuts(const char* text);
int termPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
