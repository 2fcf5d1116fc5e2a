// Building RFF archives: header, the resources' bytes in order, then the dictionary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/resource.h"

struct RFF_ENTRY {
    std::string name;  // at most 8 characters, any case
    std::string type;  // with its dot, at most 4 characters
    std::vector<uint8_t> data;
    uint32_t flags = 0;  // kDictPreload, kDictPrelock
};

// Slots for `count` entries: a power of two, at least 16, at most half used.
int32_t rffDictSize(size_t count);

// The whole archive; no two entries may have the same key.
std::vector<uint8_t> rffBuild(const std::vector<RFF_ENTRY>& entries);
