#include "toolkit/resource.h"

#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\resource";

ZHeap* Resource::heap = nullptr;
CACHENODE Resource::purgeHead = {nullptr, &Resource::purgeHead, &Resource::purgeHead, 0};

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

void* Resource::Alloc(int32_t size) {
    dassert(heap != NULL);
    dassert(size != 0);
    if (void* p = heap->Alloc(size)) return p;

    // Evict the least recently used data until the freed block is big enough.
    for (CACHENODE* node = purgeHead.next; node != &purgeHead; node = node->next) {
        dassert(node->lockCount == 0);
        dassert(node->ptr != NULL);
        int32_t freed = heap->Free(node->ptr);
        node->ptr = nullptr;
        RemoveMRU(node);
        if (size <= freed) {
            void* p = heap->Alloc(size);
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

void Resource::Flush(CACHENODE* node) {
    if (node->ptr) {
        heap->Free(node->ptr);
        node->ptr = nullptr;
        if (node->lockCount == 0) RemoveMRU(node);
    }
    node->lockCount = 0;
}
