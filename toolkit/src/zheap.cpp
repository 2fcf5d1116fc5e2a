/*
 * A first-fit heap inside one block of system memory. Blocks are linked in address order through
 * `head`, and the free ones also through `freeHead`. Alloc splits a free block or hands it out
 * whole, and Free merges with free neighbours at once, so two free blocks do not stay side by
 * side.
 */
#include "toolkit/zheap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "toolkit/debug4g.h"
#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\zheap";

static constexpr int32_t kHeader = 16;
static constexpr int32_t kMinBlock = 32;
// Room for one block after the first 16-byte boundary.
static constexpr int32_t kMinHeap = 15 + kMinBlock;

void* (*ZHeap::sysAlloc)(size_t size) = malloc;

ZHeap::ZHeap(int32_t heapSize) {
    dassert(heapSize > 0);
    if (heapSize < kMinHeap) {
        static char message[64];
        snprintf(message, sizeof message, "Heap of %i bytes is too small (%i at least)",
                 int(heapSize), int(kMinHeap));
        ThrowError(message);
        return;
    }
    dprintf("ZHeap: attempting allocation of %iK\n", heapSize >> 10);
    // Asks for 4096 bytes less after each refusal, until the system agrees or the size falls below
    // kMinHeap.
    while (heapSize >= kMinHeap) {
        heapPtr = sysAlloc(size_t(heapSize));
        if (heapPtr) {
            dprintf("ZHeap: allocated %iK\n", heapSize >> 10);
            break;
        }
        heapSize -= 4096;
    }
    if (!heapPtr) ThrowError("Allocation failure\n");

    // Rounds up to a 16-byte boundary, which can cost up to 15 bytes; the block size below allows
    // for them. A heap of 1000 bytes gives (1000 - 15) & ~15 = 976.
    uintptr_t start = (uintptr_t(heapPtr) + 15) & ~uintptr_t(15);
    base = reinterpret_cast<uint8_t*>(start);
    HEAPNODE* block = reinterpret_cast<HEAPNODE*>(base);
    // Rounded down so that blocks split from its end stay 16-byte aligned.
    block->size = (heapSize - 15) & ~15;
    block->isFree = 1;
    block->prev = block->next = kHead;
    block->prevFree = block->nextFree = kFreeHead;
    head.prev = head.next = 0;
    // The list heads count as in use, so the merging in Free stops at both ends of the heap.
    head.isFree = 0;
    freeHead.prevFree = freeHead.nextFree = 0;
    freeHead.isFree = 0;
}

ZHeap::~ZHeap() {
    free(heapPtr);
}

void ZHeap::UnlinkBlock(HEAPNODE* n) {
    Node(n->prev)->next = n->next;
    Node(n->next)->prev = n->prev;
}

void ZHeap::UnlinkFree(HEAPNODE* n) {
    Node(n->prevFree)->nextFree = n->nextFree;
    Node(n->nextFree)->prevFree = n->prevFree;
}

void* ZHeap::Alloc(int32_t blockSize) {
    dassert(blockSize > 0);
    dassert(heapPtr != NULL);
    // A block that with its rounding, header and a split-off rest would pass
    // the largest heap cannot be had.
    if (blockSize <= 0 || blockSize > INT32_MAX - 15 - kHeader - kMinBlock) return nullptr;
    // 20 bytes round up to 32, and the header makes 48.
    int32_t needed = ((blockSize + 15) & ~15) + kHeader;

    for (HEAPNODE* freeNode = Node(freeHead.nextFree); freeNode != &freeHead;
         freeNode = Node(freeNode->nextFree)) {
        dassert(freeNode->isFree);
        if (freeNode->size < needed) continue;
        // A rest under kMinBlock is not split off. For 48 needed, a free block of 64 is handed out
        // whole, while one of 80 leaves 32 free.
        if (freeNode->size >= needed + kMinBlock) {
            // Split: the caller's block is the tail of the free block.
            freeNode->size -= needed;
            // Found from the size just reduced. The free block keeps its address and its place in
            // the free list, so only the block list changes.
            HEAPNODE* block =
                reinterpret_cast<HEAPNODE*>(reinterpret_cast<uint8_t*>(freeNode) + freeNode->size);
            block->size = needed;
            block->isFree = 0;
            block->prev = LinkOf(freeNode);
            block->next = freeNode->next;
            Node(freeNode->next)->prev = LinkOf(block);
            freeNode->next = LinkOf(block);
            return reinterpret_cast<uint8_t*>(block) + kHeader;
        }
        UnlinkFree(freeNode);
        freeNode->isFree = 0;
        return reinterpret_cast<uint8_t*>(freeNode) + kHeader;
    }
    return nullptr;
}

int32_t ZHeap::Free(void* p) {
    if (p == nullptr) return 0;
    dassert(heapPtr != NULL);
    HEAPNODE* node = reinterpret_cast<HEAPNODE*>(static_cast<uint8_t*>(p) - kHeader);
    // Catches a block freed twice, as long as its header still says free.
    if (node->isFree) {
        ThrowError("Free on bad or freed block");
        return 0;
    }

    HEAPNODE* prev = Node(node->prev);
    // The block before is already on the free list, so it only grows and `node` vanishes into it.
    if (prev->isFree) {
        prev->size += node->size;
        UnlinkBlock(node);
        node = prev;
    } else {
        node->isFree = 1;
        node->prevFree = kFreeHead;
        node->nextFree = freeHead.nextFree;
        Node(freeHead.nextFree)->prevFree = LinkOf(node);
        freeHead.nextFree = LinkOf(node);
    }

    // `node` may now be the merged block, so one call can join three blocks into one.
    HEAPNODE* next = Node(node->next);
    if (next->isFree) {
        node->size += next->size;
        UnlinkBlock(next);
        UnlinkFree(next);
    }
    // The usable size of the whole merged block, which can exceed what the caller freed.
    return node->size - kHeader;
}

// Walks both lists for broken back links, undersized blocks, gaps between neighbours and blocks in
// the free list not marked free. The last block has no neighbour to measure against.
bool ZHeap::Check() {
    for (HEAPNODE* n = Node(head.next); n != &head; n = Node(n->next)) {
        if (Node(Node(n->next)->prev) != n || n->size < kMinBlock) return false;
        HEAPNODE* next = Node(n->next);
        if (next != &head &&
            reinterpret_cast<uint8_t*>(n) + n->size != reinterpret_cast<uint8_t*>(next))
            return false;
    }
    for (HEAPNODE* n = Node(freeHead.nextFree); n != &freeHead; n = Node(n->nextFree))
        if (!n->isFree || Node(Node(n->nextFree)->prevFree) != n) return false;
    return true;
}
