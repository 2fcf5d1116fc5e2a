/*
 * Builds the archive as one growing byte vector, starting with blank room for the header. Each
 * entry's data is appended while Resource::Probe picks its slot in a table held in memory; then
 * the header is filled in and the table follows in slot order.
 */
#include "rffwrite.h"

#include <cstring>

#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\rffwrite";

int32_t rffDictSize(size_t count) {
    // Doubles from 16 until half the slots cover the count: 8 entries stay at 16, 9 need 18 and
    // get 32.
    int32_t size = 16;
    while (size_t(size) < count * 2) size *= 2;
    return size;
}

static void Append(std::vector<uint8_t>& image, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    image.insert(image.end(), p, p + size);
}

std::vector<uint8_t> rffBuild(const std::vector<RFF_ENTRY>& entries) {
    // The dictionary is the reader's hash table, built by the reader's probe.
    int32_t dictSize = rffDictSize(entries.size());
    std::vector<DICTNODE> table(static_cast<size_t>(dictSize));
    std::vector<uint8_t> image(sizeof(RES_HEADER));
    for (const RFF_ENTRY& entry : entries) {
        RES_ALIAS key;
        Resource::MakeAlias(&key, entry.name.c_str(), entry.type.c_str());
        DICTNODE* node = Resource::Probe(table.data(), dictSize, key);
        // A slot already in use here means two entries share a key.
        dassert(node->flags == 0);
        node->key = key;
        node->offset = uint32_t(image.size());
        node->size = uint32_t(entry.data.size());
        node->flags = kDictUsed | entry.flags;
        Append(image, entry.data.data(), entry.data.size());
    }

    RES_HEADER header;
    memcpy(header.signature, "RFF\x1A", sizeof(header.signature));
    header.version = 0x0100;
    header.dictOffset = int32_t(image.size());
    header.dictSize = dictSize;
    header.dictEntries = int32_t(entries.size());
    memcpy(image.data(), &header, sizeof(header));

    // Empty slots are written too, since a node's position is its hash slot.
    for (const DICTNODE& node : table) {
        DICTNODE_DISK disk{};
        disk.key = node.key;
        disk.offset = node.offset;
        disk.size = node.size;
        disk.flags = node.flags;
        Append(image, &disk, sizeof(disk));
    }
    return image;
}
