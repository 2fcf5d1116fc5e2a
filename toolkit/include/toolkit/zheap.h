// First-fit block heap over one large block from the standard allocator.
//
// Block links are 32-bit offsets from the heap base, so the header keeps its
// 16 bytes on a 64-bit host: prev, next, size, isFree, and while free the two
// free-list links in what is otherwise the caller's data.
#pragma once
#include <cstddef>
#include <cstdint>

class ZHeap {
public:
    explicit ZHeap(int32_t heapSize);
    ~ZHeap();
    ZHeap(const ZHeap&) = delete;
    ZHeap& operator=(const ZHeap&) = delete;

    void* Alloc(int32_t blockSize);
    int32_t Free(void* p);  // usable size of the free block that now holds p
    bool Check();           // walks both lists; false on any broken link

    // The standard allocator behind the constructor (replaceable for tests).
    static void* (*sysAlloc)(size_t size);

    using Link = uint32_t;
#pragma pack(push, 1)
    struct HEAPNODE {
        Link prev, next;
        int32_t size;
        uint8_t isFree;
        Link prevFree, nextFree;
    };
#pragma pack(pop)
    static_assert(offsetof(HEAPNODE, prevFree) < 16 && sizeof(HEAPNODE) <= 32);

    // For inspection: the block list in address order.
    HEAPNODE* First() {
        return Node(head.next);
    }
    HEAPNODE* Next(HEAPNODE* n) {
        return n->next == kHead ? nullptr : Node(n->next);
    }
    uint8_t* Base() const {
        return base;
    }

private:
    static constexpr Link kHead = 0xFFFFFFFF;
    static constexpr Link kFreeHead = 0xFFFFFFFE;

    HEAPNODE* Node(Link l) {
        return l == kHead ? &head : l == kFreeHead ? &freeHead : (HEAPNODE*)(base + l);
    }
    Link LinkOf(HEAPNODE* n) {
        return n == &head ? kHead : n == &freeHead ? kFreeHead : Link((uint8_t*)n - base);
    }
    void UnlinkBlock(HEAPNODE* n);
    void UnlinkFree(HEAPNODE* n);

    void* heapPtr = nullptr;
    uint8_t* base = nullptr;  // first 16-byte boundary at or after heapPtr
    HEAPNODE head{};
    HEAPNODE freeHead{};
};
