// The resource manager as at program start, over a fresh heap.
#pragma once
#include <cstdint>
#include <new>

#include "globals.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

// gSysRes closed, nothing on the purge list, and a new heap of `heapSize`
// bytes (none for 0).
inline void ResetResources(int32_t heapSize) {
    gSysRes.~Resource();  // its dictionary lives in the heap
    new (&gSysRes) Resource();
    Resource::purgeHead.next = Resource::purgeHead.prev = &Resource::purgeHead;
    delete Resource::heap;
    Resource::heap = heapSize ? new ZHeap(heapSize) : nullptr;
}
