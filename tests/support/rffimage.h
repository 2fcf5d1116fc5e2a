// Builds RFF archives byte by byte for tests, with the key hash written out
// here on its own so that the product's dictionary code is checked against it.
#pragma once
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "testutil.h"
#include "toolkit/crc32.h"

struct RffItem {
    std::string name;  // stored as given, upper-cased, cut to 8
    std::string type;  // cut to 4
    Bytes data;
    uint32_t flags = 1;    // kDictUsed unless a test says otherwise
    uint32_t offset = 0;   // 0: where the data is placed; else stored as given
    uint32_t size = ~0u;   // ~0: the data's size; else stored as given
    bool asGiven = false;  // the name not upper-cased (no tool writes such a key)
};

struct RffImage {
    int16_t version = 0x0100;
    int32_t dictSize = 16;
    int32_t dictEntries = -1;  // -1: the number of items
    std::vector<RffItem> items;
};

inline Bytes RffKey(const std::string& name, const std::string& type, bool asGiven = false) {
    Bytes key(12, 0);
    for (size_t i = 0; i < name.size() && i < 8; i++)
        key[i] = uint8_t(asGiven ? name[i] : toupper(name[i]));
    for (size_t i = 0; i < type.size() && i < 4; i++) key[8 + i] = uint8_t(toupper(type[i]));
    return key;
}

inline uint32_t RffSlot(const Bytes& key, int32_t dictSize) {
    return _CRC32(key.data(), 12) & uint32_t(dictSize - 1);
}

// Header, the items' data in order, then the table; cache fields hold junk.
inline Bytes MakeRff(const RffImage& image) {
    Bytes file(18, 0);
    std::vector<uint32_t> offsets;
    for (const RffItem& item : image.items) {
        offsets.push_back(item.offset ? item.offset : uint32_t(file.size()));
        file.insert(file.end(), item.data.begin(), item.data.end());
    }
    std::vector<Bytes> slots(size_t(image.dictSize), Bytes(40, 0));
    for (Bytes& slot : slots)
        for (int i = 0; i < 16; i++) slot[size_t(i)] = uint8_t(0xA5 + i);
    std::vector<bool> taken(slots.size());
    for (size_t n = 0; n < image.items.size(); n++) {
        const RffItem& item = image.items[n];
        Bytes key = RffKey(item.name, item.type, item.asGiven);
        uint32_t s = RffSlot(key, image.dictSize);
        while (taken[s]) s = (s + 1) % uint32_t(image.dictSize);
        taken[s] = true;
        Bytes slot(16, 0xEE);
        slot.insert(slot.end(), key.begin(), key.end());
        Put32(slot, offsets[n]);
        Put32(slot, item.size == ~0u ? uint32_t(item.data.size()) : item.size);
        Put32(slot, item.flags);
        slots[s] = slot;
    }
    Bytes header;
    header.insert(header.end(), {'R', 'F', 'F', 0x1A});
    Put16(header, uint16_t(image.version));
    Put32(header, uint32_t(file.size()));
    Put32(header, uint32_t(image.dictSize));
    Put32(header,
          uint32_t(image.dictEntries < 0 ? int32_t(image.items.size()) : image.dictEntries));
    std::copy(header.begin(), header.end(), file.begin());
    for (const Bytes& slot : slots) file.insert(file.end(), slot.begin(), slot.end());
    return file;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
