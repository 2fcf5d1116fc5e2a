#pragma once
#include <cstdint>

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, all ones in, complemented out).
uint32_t _CRC32(const void* data, int32_t length);
