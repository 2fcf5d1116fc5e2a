// The in-memory file buffer: reads, writes and skips that never pass its end.
#pragma once
#include <cstdint>
#include <cstring>

class IOB {
public:
    IOB(uint8_t* data, int32_t size) : pos_(data), avail_(size) {}

    // Each takes the length and the caller's source line, which an overflow
    // report carries. Inline, so that a record's copy has its constant size.
    void Read(void* record, int32_t n, int32_t line) {
        if (n > avail_) return Overflow("Read buffer overflow", line);
        std::memcpy(record, pos_, size_t(n));
        Advance(n);
    }
    void Write(const void* record, int32_t n, int32_t line) {
        if (n > avail_) return Overflow("Write buffer overflow", line);
        std::memcpy(pos_, record, size_t(n));
        Advance(n);
    }
    void Skip(int32_t n, int32_t line) {
        if (n > avail_) return Overflow("Skip overflow", line);
        Advance(n);
    }

private:
    void Advance(int32_t n) {
        pos_ += n;
        avail_ -= n;
    }
    static void Overflow(const char* message, int32_t line);

    uint8_t* pos_;
    int32_t avail_;  // bytes still available
};
