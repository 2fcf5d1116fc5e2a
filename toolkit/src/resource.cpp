/*
 * Serves named resources from an RFF archive and from separate files, cached on a heap that
 * Resource objects share. Init opens the archive, adds the external files and loads the entries
 * flagged for it. Lookup finds an entry in a hash table, and Load or Lock brings its data in
 * through Fetch. Unlocked blocks sit on a purge list from which Alloc evicts the oldest when the
 * heap is full, so a pointer from Load may go stale at a later allocation, while a locked block
 * stays.
 */
#include "toolkit/resource.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "toolkit/crc32.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"
#include "toolkit/misc.h"

static const char THIS_FILE[] = "src\\resource";

static const char kSignature[4] = {'R', 'F', 'F', 0x1A};
static constexpr int32_t kMinDictSize = 16;

ZHeap* Resource::heap = nullptr;
// The ring's own head: next leads to the oldest block, prev to the newest, and an empty ring
// points to itself.
CACHENODE Resource::purgeHead = {nullptr, &Resource::purgeHead, &Resource::purgeHead, 0};

// Bytes of a table of in-memory slots; the heap deals in 32-bit sizes.
static int32_t TableBytes(int64_t slots) {
    int64_t bytes = slots * int64_t(sizeof(DICTNODE));
    if (bytes > INT32_MAX) {
        ThrowError("Out of memory!");
        return 0;
    }
    return int32_t(bytes);
}

static char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

Resource::Resource()
    : dict(nullptr), dictOffset(0), dictSize(0), dictEntries(0), hFile(-1), path{} {}

Resource::~Resource() {
    if (dict != nullptr) Free(dict);
    dict = nullptr;
    dictSize = 0;
    dictEntries = 0;
    CloseFile();
}

void Resource::CloseFile() {
    if (hFile != -1) dosClose(hFile);
    hFile = -1;
}

void Resource::Init(const char* filename, const char* external) {
    dassert(heap != NULL);
    if (filename != nullptr) Open(filename);

    // Without a dictionary from an archive, a small empty table is made so that external files can
    // still be added. Zeroed flags mark its slots as unused.
    if (dict == nullptr) {
        dictSize = kMinDictSize;
        dictEntries = 0;
        dict = (DICTNODE*)Alloc(TableBytes(dictSize));
        memset((void*)dict, 0, size_t(dictSize) * sizeof(DICTNODE));
    }

    if (external != nullptr) {
        char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath];
        dosSplitPath(external, drive, dir, name, ext);
        // Only the folder of the search pattern is kept, and Read puts it in front of the
        // resource's name.
        dosMakePath(path, drive, dir, "", "");
        DOS_FIND find;
        // Normal files only: hidden, system and folder entries are not found.
        for (unsigned r = dosFindFirst(external, _A_NORMAL, &find); r == 0;
             r = dosFindNext(&find)) {
            dosSplitPath(find.name, drive, dir, name, ext);
            AddExternalResource(name, ext, find.size);
        }
        dosFindClose(&find);
    }

    // Everything to be locked first, then what is only preloaded.
    for (int32_t i = 0; i < dictSize; i++)
        if ((dict[i].flags & (kDictUsed | kDictPrelock)) == (kDictUsed | kDictPrelock))
            Lock(&dict[i]);
    // Preloaded blocks can be evicted again and locked ones cannot, so the locked ones get their
    // room first. An entry with both flags is cached by now and is not read twice.
    for (int32_t i = 0; i < dictSize; i++)
        if ((dict[i].flags & (kDictUsed | kDictPreload)) == (kDictUsed | kDictPreload))
            Load(&dict[i]);
}

// Reads header and dictionary; a file that cannot be opened is an empty archive.
void Resource::Open(const char* filename) {
    hFile = dosOpen(filename, O_RDONLY | O_BINARY);
    // dict stays null here, and Init then supplies an empty table.
    if (hFile == -1) return;
    long nFileLength = dosFileLength(hFile);
    dassert(nFileLength != -1);

    RES_HEADER header;
    // The high byte of the version must be 1, so 0x0100 to 0x01FF are accepted.
    if (!FileRead(hFile, &header, sizeof(header)) ||
        memcmp(header.signature, kSignature, sizeof(kSignature)) != 0 ||
        (uint16_t(header.version) >> 8) != 1) {
        CloseFile();
        ThrowError("RFF header corrupted");
        return;
    }
    dictOffset = header.dictOffset;
    dictSize = header.dictSize;
    dictEntries = header.dictEntries;

    // The error handler may return, so the object is first put back to the state of having no
    // archive.
    auto corrupted = [this] {
        if (dict != nullptr) Free(dict);
        dict = nullptr;
        dictSize = 0;
        dictEntries = 0;
        CloseFile();
        ThrowError("RFF dictionary corrupted");
    };

    int32_t used = 0;
    // A size of 0 is an archive without entries, valid only if dictEntries is 0 as well. Probe
    // needs the power of two because it wraps with a mask.
    if (dictSize != 0) {
        // A table of a power of two slots, wholly within the file.
        int64_t diskBytes = int64_t(dictSize) * int64_t(sizeof(DICTNODE_DISK));
        if (dictSize < 0 || !std::has_single_bit(uint32_t(dictSize)) || dictOffset < 0 ||
            dictOffset + diskBytes > nFileLength) {
            corrupted();
            return;
        }
        dict = (DICTNODE*)Alloc(TableBytes(dictSize));
        long r = dosSeek(hFile, dictOffset, SEEK_SET);
        dassert(r != -1);
        // The table has its full in-memory size already; the smaller disk slots go into its front
        // part.
        if (!FileRead(hFile, dict, int32_t(diskBytes))) {
            corrupted();
            return;
        }
        // Widen the 40-byte disk slots in place, last first, cache part cleared.
        auto* bytes = reinterpret_cast<uint8_t*>(dict);
        // In this order a widened slot overwrites only disk slots that have been converted. Each
        // one is copied out first, because its old and new places can overlap.
        for (int32_t i = dictSize - 1; i >= 0; i--) {
            DICTNODE_DISK disk;
            memcpy(&disk, bytes + size_t(i) * sizeof(DICTNODE_DISK), sizeof(disk));
            DICTNODE& node = dict[i];
            node.ptr = nullptr;
            node.prev = nullptr;
            node.next = nullptr;
            node.lockCount = 0;
            node.key = disk.key;
            node.offset = disk.offset;
            node.size = disk.size;
            node.flags = disk.flags;
            if (node.flags & kDictUsed) used++;
        }
    }
    // The header's count has to match the slots in use, as AddDictNode goes by it to decide when
    // the table must grow.
    if (used != dictEntries) corrupted();
}

DICTNODE* Resource::Probe(DICTNODE* table, int32_t tableSize, const RES_ALIAS& key) {
    int32_t mask = tableSize - 1;
    // The low bits of the CRC choose the first slot: in a table of 16 slots, a CRC ending in 0x2B
    // starts at slot 11.
    int32_t start = int32_t(_CRC32(&key, sizeof(key)) & uint32_t(mask));
    int32_t i = start;
    do {
        DICTNODE* node = &table[i];
        // An unused slot ends the search, so the caller gets either the entry or the place where
        // it belongs. Only a full table without the key reaches the error below.
        if (node->flags == 0 || memcmp(&node->key, &key, sizeof(key)) == 0) return node;
        i = (i + 1) & mask;
    } while (i != start);
    ThrowError("Linear probe failed to find match or unused node!");
    return nullptr;
}

DICTNODE* Resource::Probe(const RES_ALIAS& key) {
    dassert(dict != NULL);
    return Probe(dict, dictSize, key);
}

void Resource::MakeAlias(RES_ALIAS* alias, const char* name, const char* type) {
    // Probe hashes and compares all bytes of the key, so the unused ones have to be zero. Names
    // longer than the field are cut, and those that share the kept part are one entry.
    memset(alias, 0, sizeof(*alias));
    for (size_t i = 0; i < sizeof(alias->name) && name[i] != '\0'; i++)
        alias->name[i] = UpperCase(name[i]);
    for (size_t i = 0; i < sizeof(alias->type) && type[i] != '\0'; i++)
        alias->type[i] = UpperCase(type[i]);
}

bool Resource::FileName(const RES_ALIAS& key, char* out) {
    // Eight characters of name, four of type and the terminator fill the 13 bytes. The precisions
    // also stop at fields that are full and have no terminator.
    snprintf(out, 13, "%.8s%.4s", key.name, key.type);
    return strpbrk(out, "/\\:") == nullptr && strstr(out, "..") == nullptr;
}

RESHANDLE Resource::Lookup(const char* name, const char* type) {
    dassert(name != NULL);
    dassert(type != NULL);
    RES_ALIAS key;
    MakeAlias(&key, name, type);
    DICTNODE* node = Probe(key);
    return (node->flags & kDictUsed) ? node : nullptr;
}

DICTNODE* Resource::AddDictNode(const RES_ALIAS& key) {
    dassert(dict != NULL);
    // Growing at half full keeps probes short and leaves an unused slot to end them: with 16 slots
    // and 8 entries, the next call doubles the table. The old table is freed, so handles taken
    // before that are no longer valid.
    if (dictEntries * 2 >= dictSize) {
        int32_t newSize = dictSize * 2;
        dprintf("Expanding dictionary from %i to %i entries and rehashing\n", dictSize, newSize);
        auto* table = (DICTNODE*)Alloc(TableBytes(newSize));
        memset((void*)table, 0, size_t(newSize) * sizeof(DICTNODE));
        for (int32_t i = 0; i < dictSize; i++) {
            if (!(dict[i].flags & kDictUsed)) continue;
            // The starting slot depends on the table's size, so each entry is probed anew and
            // cannot just be copied to its old index.
            DICTNODE* node = Probe(table, newSize, dict[i].key);
            dassert(node->flags == 0);
            memcpy((void*)node, &dict[i], sizeof(DICTNODE));
        }
        Free(dict);
        dict = table;
        dictSize = newSize;
    }
    DICTNODE* node = Probe(key);
    if (node->flags == 0) {
        dictEntries++;
        node->key = key;
        node->flags = kDictUsed;
        node->ptr = nullptr;
    }
    return node;
}

void Resource::AddExternalResource(const char* name, const char* type, uint32_t size) {
    RES_ALIAS key;
    MakeAlias(&key, name, type);
    DICTNODE* node = AddDictNode(key);
    // The key may belong to an archive entry that is cached already. Its data is dropped, so that
    // the next Load reads the external file, which takes the entry over.
    Flush(node);
    node->size = size;
    node->flags |= kDictExternal;
}

// Reads an entry that is not cached into a new block.
void* Resource::Fetch(DICTNODE* h) {
    // Checks that the data lies within the archive before memory is taken for it, with the sum in
    // 64 bits so that it cannot overflow. External entries have no place in the archive.
    if (!(h->flags & kDictExternal) && int64_t(h->offset) + h->size > dosFileLength(hFile)) {
        ThrowError("Error loading resource!");
        return nullptr;
    }
    h->ptr = Alloc(int32_t(h->size));
    Read(h);
    return h->ptr;
}

void Resource::Read(DICTNODE* n) {
    dassert(n != NULL);
    if (n->flags & kDictExternal) {
        char name[13];
        if (!FileName(n->key, name)) {
            // Only a plain name in the external folder is ever opened.
            errno = ENOENT;
        } else {
            char filename[sizeof(path) + sizeof(name)];
            snprintf(filename, sizeof(filename), "%s%s", path, name);
            dprintf("Reading external resource file: %s\n", filename);
            // The size was noted when the folder was searched, so a file that has become shorter
            // since then ends in the error below.
            if (FileLoad(filename, n->ptr, int32_t(n->size))) return;
        }
        char message[64];
        snprintf(message, sizeof(message), "Error reading external resource (%i)", errno);
        ThrowError(message);
    } else if (dosSeek(hFile, long(n->offset), SEEK_SET) == -1) {
        ThrowError("Error seeking to resource!");
    } else if (!FileRead(hFile, n->ptr, int32_t(n->size))) {
        ThrowError("Error loading resource!");
    }
}

void* Resource::Load(RESHANDLE h) {
    dassert(h != NULL);
    if (h->ptr != nullptr) {
        // An unlocked block moves to the newest end, so that it is evicted last. A locked one is
        // not on the list and must not be linked into it.
        if (h->lockCount == 0) {
            RemoveMRU(h);
            AddMRU(h);
        }
    } else {
        Fetch(h);
        AddMRU(h);
    }
    return h->ptr;
}

void* Resource::Lock(RESHANDLE h) {
    dassert(h != NULL);
    if (h->ptr != nullptr) {
        // The first lock takes the block off the purge list, out of Alloc's reach. Locks are
        // counted, so each needs its own Unlock.
        if (h->lockCount == 0) RemoveMRU(h);
    } else {
        Fetch(h);
    }
    h->lockCount++;
    return h->ptr;
}

void Resource::Unlock(RESHANDLE h) {
    dassert(h != NULL);
    dassert(h->ptr != NULL);
    // The last Unlock puts the block back as the newest. With a count of 0 nothing happens, since
    // linking a node twice would break the list.
    if (h->lockCount > 0 && --h->lockCount == 0) AddMRU(h);
}

// Links a node at the newest end of the purge list.
void Resource::AddMRU(CACHENODE* node) {
    node->prev = purgeHead.prev;
    node->next = &purgeHead;
    purgeHead.prev->next = node;
    purgeHead.prev = node;
}

// Joins the neighbours; the node keeps its own links so a walk can go on from it.
void Resource::RemoveMRU(CACHENODE* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

void* Resource::Alloc(int32_t nSize) {
    dassert(heap != NULL);
    if (nSize == 0) __dassert("nSize != NULL", THIS_FILE, __LINE__);  // a size of 0
    if (void* p = heap->Alloc(nSize)) return p;

    // Evict the least recently used data until the freed block is big enough.
    for (CACHENODE* node = purgeHead.next; node != &purgeHead; node = node->next) {
        // Only loaded blocks without a lock belong on the list.
        dassert(node->lockCount == 0);
        dassert(node->ptr != NULL);
        int32_t freed = heap->Free(node->ptr);
        // The entry stays in the dictionary; the null pointer makes the next Load or Lock read it
        // again.
        node->ptr = nullptr;
        RemoveMRU(node);
        // The test looks at the latest block alone and not at a running total, since separate gaps
        // cannot hold one request. For 3000 bytes, a result of 2000 goes on to the next node and
        // 3500 ends the search.
        if (nSize <= freed) {
            void* p = heap->Alloc(nSize);
            dassert(p != NULL);
            return p;
        }
    }
    ThrowError("Out of memory!");
    return nullptr;
}

void Resource::Free(void* p) {
    dassert(heap != NULL);
    dassert(p != NULL);
    heap->Free(p);
}

// Drops the cached data even if it is locked, so pointers from Lock end here too. The count is
// cleared last because it tells whether the node is on the purge list.
void Resource::Flush(CACHENODE* node) {
    if (node->ptr) {
        heap->Free(node->ptr);
        node->ptr = nullptr;
        if (node->lockCount == 0) RemoveMRU(node);
    }
    node->lockCount = 0;
}
