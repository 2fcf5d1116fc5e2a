#include "iob.h"

#include <cstring>

#include "toolkit/error.h"

static const char THIS_FILE[] = "IOB";

void IOB::Read(void* record, int32_t n, int32_t line) {
    if (n > avail_) {
        _ThrowError(THIS_FILE, line, "Read buffer overflow", ES_ERROR);
        return;
    }
    std::memcpy(record, pos_, n);
    pos_ += n;
    avail_ -= n;
}

void IOB::Write(const void* record, int32_t n, int32_t line) {
    if (n > avail_) {
        _ThrowError(THIS_FILE, line, "Write buffer overflow", ES_ERROR);
        return;
    }
    std::memcpy(pos_, record, n);
    pos_ += n;
    avail_ -= n;
}

void IOB::Skip(int32_t n, int32_t line) {
    if (n > avail_) {
        _ThrowError(THIS_FILE, line, "Skip overflow", ES_ERROR);
        return;
    }
    pos_ += n;
    avail_ -= n;
}
