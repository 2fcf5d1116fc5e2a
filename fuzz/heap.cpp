/*
 * Swaps in a new resource heap and empties the circular purge list by pointing its head back at
 * itself.
 */
#include "harness.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

void fuzzNewHeap(int32_t size) {
    delete Resource::heap;
    Resource::heap = new ZHeap(size);
    Resource::purgeHead.prev = Resource::purgeHead.next = &Resource::purgeHead;
}
