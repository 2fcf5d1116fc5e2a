// RFF resource archives with a least-recently-used cache in the shared heap.
#pragma once
#include <cstdint>

#include "pc/dos.h"
#include "toolkit/zheap.h"

#pragma pack(push, 1)
// Anything cached in the resource heap; unlocked nodes sit on Resource::purgeHead.
struct CACHENODE {
    void* ptr;
    CACHENODE* prev;
    CACHENODE* next;
    uint32_t lockCount;
};

struct RES_ALIAS {
    union {
        char name[8];
        uint32_t id;
    };
    char type[4];
};
static_assert(sizeof(RES_ALIAS) == 12);

enum : uint32_t {
    kDictUsed = 1,
    kDictID = 2,
    kDictExternal = 4,
    kDictPreload = 8,
    kDictPrelock = 16,
};

// A dictionary slot in memory (host pointers in the cache part).
struct DICTNODE : CACHENODE {
    RES_ALIAS key;
    uint32_t offset;
    uint32_t size;
    uint32_t flags;
};

// The same slot as an archive stores it: 40 bytes, cache part written as zero.
struct DICTNODE_DISK {
    uint32_t ptr, prev, next, lockCount;
    RES_ALIAS key;
    uint32_t offset;
    uint32_t size;
    uint32_t flags;
};
static_assert(sizeof(DICTNODE_DISK) == 40);

struct RES_HEADER {
    char signature[4];  // "RFF" 0x1A
    int16_t version;    // high byte 1
    int32_t dictOffset;
    int32_t dictSize;
    int32_t dictEntries;
};
static_assert(sizeof(RES_HEADER) == 18);
#pragma pack(pop)

using RESHANDLE = DICTNODE*;

class Resource {
public:
    Resource();
    ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    void Init(const char* filename, const char* external);
    RESHANDLE Lookup(const char* name, const char* type);
    void* Load(RESHANDLE h);
    void* Lock(RESHANDLE h);
    void Unlock(RESHANDLE h);
    uint32_t Size(RESHANDLE h) { return h->size; }

    static void* Alloc(int32_t nSize);
    static void Free(void* p);
    static void Flush(CACHENODE* node);
    static void AddMRU(CACHENODE* node);
    static void RemoveMRU(CACHENODE* node);

    static ZHeap* heap;
    static CACHENODE purgeHead;

    // The key of a name and a type: upper case, cut to 8 and 4 characters, zero padded.
    static void MakeAlias(RES_ALIAS* alias, const char* name, const char* type);
    // The slot of `key` in a table of `tableSize` (a power of two) slots: the
    // first empty one or the one holding the key, from CRC-32 of the key on.
    static DICTNODE* Probe(DICTNODE* table, int32_t tableSize, const RES_ALIAS& key);
    // "NAME.EXT" of a name key into `out` (13 characters); false when that
    // text holds a path separator, a drive colon or "..".
    static bool FileName(const RES_ALIAS& key, char* out);

    // Inspection for tools and tests.
    int32_t DictSize() const { return dictSize; }
    int32_t DictEntries() const { return dictEntries; }
    DICTNODE* Dict() const { return dict; }

private:
    void Open(const char* filename);
    void CloseFile();
    DICTNODE* Probe(const RES_ALIAS& key);
    DICTNODE* AddDictNode(const RES_ALIAS& key);
    void AddExternalResource(const char* name, const char* type, uint32_t size);
    void* Fetch(DICTNODE* h);
    void Read(DICTNODE* n);

#pragma pack(push, 1)
    DICTNODE* dict;
    int32_t dictOffset;
    int32_t dictSize;
    int32_t dictEntries;
    int32_t hFile;
    char path[kMaxPath];
#pragma pack(pop)
};
