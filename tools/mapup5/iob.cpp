/*
 * Reports a buffer overflow as an ES_ERROR carrying the caller's source line.
 */
#include "iob.h"

#include "toolkit/error.h"

static const char THIS_FILE[] = "IOB";

void IOB::Overflow(const char* message, int32_t line) {
    _ThrowError(THIS_FILE, line, message, ES_ERROR);
}
