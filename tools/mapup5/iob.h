// The in-memory file buffer: reads, writes and skips that never pass its end.
#pragma once
#include <cstdint>

class IOB {
public:
    IOB(uint8_t* data, int32_t size) : pos_(data), avail_(size) {}

    // Each takes the length and the caller's source line, which an overflow
    // report carries.
    void Read(void* record, int32_t n, int32_t line);
    void Write(const void* record, int32_t n, int32_t line);
    void Skip(int32_t n, int32_t line);

private:
    uint8_t* pos_;
    int32_t avail_;  // bytes still available
};
