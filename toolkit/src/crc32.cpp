#include "toolkit/crc32.h"

#include <zlib.h>

// zlib's crc32 is the same CRC-32, computed many bytes at a time.
uint32_t _CRC32(const void* data, int32_t length) {
    if (length <= 0) return 0;
    return uint32_t(crc32(0, static_cast<const Bytef*>(data), uInt(length)));
}
