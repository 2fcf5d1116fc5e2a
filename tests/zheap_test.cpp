/*
 * Checks a block heap from outside: every test builds its own heap and looks at block headers,
 * addresses or results to see how blocks are aligned, rounded, split and merged. One test swaps
 * the static allocator hook, which all heaps share, so it must put the old one back before later
 * tests run.
 */
#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>

#include "toolkit/zheap.h"

// Sizes of the blocks in address order.
static std::vector<std::pair<int32_t, bool>> Blocks(ZHeap& heap) {
    std::vector<std::pair<int32_t, bool>> out;
    for (auto* n = heap.First(); n; n = heap.Next(n)) out.push_back({n->size, n->isFree != 0});
    return out;
}

// Alloc returns an address 16 bytes into the block. The free-list links reach into the caller's
// data, so they mean nothing while the block is in use.
static ZHeap::HEAPNODE* Header(void* p) {
    return reinterpret_cast<ZHeap::HEAPNODE*>(static_cast<uint8_t*>(p) - 16);
}

// A block is the request plus 16 header bytes, rounded up to a multiple of 16: 17 gives 33, then
// 48.
TEST(ZHeapTest, RequestsRoundUpWithTheHeader) {
    ZHeap heap(4096);
    struct {
        int32_t request, block;
    } cases[] = {{1, 32}, {16, 32}, {17, 48}, {100, 128}};
    for (auto& c : cases) {
        void* p = heap.Alloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Header(p)->size, c.block) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_TRUE(heap.Check());
}

TEST(ZHeapTest, FirstBlockIsAlignedAndCoversTheRest) {
    ZHeap heap(1000);
    auto blocks = Blocks(heap);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].first, (1000 - 15) & ~15);
    EXPECT_TRUE(blocks[0].second);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.First()) % 16, 0u);
}

TEST(ZHeapTest, SplitsFromTheEndOrTakesTheWholeBlock) {
    // Blocks are multiples of 16: a free block of needed + 16 is taken whole,
    // one of needed + 32 is split.
    for (int32_t extra : {16, 32}) {
        // Take all but 48 + extra bytes of the first block.
        ZHeap heap(4096);
        // The last 16 is the header that Alloc adds. With extra 16, a request of 4000 takes 4016
        // of the 4080 bytes and leaves 64.
        void* rest = heap.Alloc(heap.First()->size - 48 - extra - 16);
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(heap.First()->size, 48 + extra);
        void* p = heap.Alloc(32);  // needs 48
        ASSERT_NE(p, nullptr);
        if (extra == 16) {
            EXPECT_EQ(Header(p), heap.First());
            EXPECT_EQ(Header(p)->size, 64);
        } else {
            EXPECT_EQ(heap.First()->size, 32);
            EXPECT_TRUE(heap.First()->isFree);
            EXPECT_EQ(Header(p)->size, 48);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(Header(p)), reinterpret_cast<uint8_t*>(heap.First()) + 32);
        }
        EXPECT_TRUE(heap.Check());
    }
}

TEST(ZHeapTest, FreeMergesNeighbours) {
    ZHeap heap(4096);
    // Allocated first, guardLow lies above A; guardHigh lies below C and keeps it from merging
    // with the free rest of the heap.
    void* guardLow = heap.Alloc(64);
    void* a = heap.Alloc(16);
    void* b = heap.Alloc(32);
    void* c = heap.Alloc(48);
    void* guardHigh = heap.Alloc(64);
    (void)guardLow;
    (void)guardHigh;
    // Later allocations lie lower: C, B, A in address order.
    EXPECT_LT(c, b);
    EXPECT_LT(b, a);
    int32_t sizeA = Header(a)->size, sizeB = Header(b)->size, sizeC = Header(c)->size;
    EXPECT_EQ(heap.Free(a), sizeA - 16);
    EXPECT_EQ(heap.Free(c), sizeC - 16);
    EXPECT_EQ(heap.Free(b), sizeA + sizeB + sizeC - 16);
    EXPECT_EQ(heap.Free(nullptr), 0);
    EXPECT_TRUE(heap.Check());
    // The merged block serves a request of its whole size.
    void* whole = heap.Alloc(sizeA + sizeB + sizeC - 16);
    // Holds only if the search meets the merged block before the larger free block at the bottom.
    EXPECT_EQ(whole, c);
}

TEST(ZHeapTest, ExhaustionReturnsNull) {
    ZHeap heap(256);
    EXPECT_EQ(heap.Alloc(1000), nullptr);
    // The single block has 240 bytes and this needs 224. The 16 left over are too few to split
    // off, so nothing stays free.
    void* p = heap.Alloc(200);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(heap.Alloc(16), nullptr);
    // Sizes that rounding would carry past the largest 32-bit value.
    for (int32_t size : {INT32_MAX, INT32_MAX - 15, INT32_MAX - 16 - 32, INT32_MAX - 100})
        EXPECT_EQ(heap.Alloc(size), nullptr) << size;
}

TEST(ZHeapDeathTest, DoubleFreeIsReported) {
    EXPECT_EXIT(
        {
            ZHeap heap(256);
            void* p = heap.Alloc(16);
            heap.Alloc(16);
            heap.Free(p);
            heap.Free(p);
        },
        testing::ExitedWithCode(1), "");
}

static size_t gLimit;
static std::vector<size_t> gRequests;
static void* LimitedAlloc(size_t size) {
    gRequests.push_back(size);
    return size <= gLimit ? malloc(size) : nullptr;
}

TEST(ZHeapTest, ConstructionShrinksByPagesUntilItFits) {
    gLimit = 10000;
    gRequests.clear();
    auto saved = ZHeap::sysAlloc;
    ZHeap::sysAlloc = LimitedAlloc;
    {
        ZHeap heap(20000);
        // Each refusal lowers the request by 4096; 7712 is the first size within the limit of
        // 10000.
        EXPECT_EQ(gRequests, (std::vector<size_t>{20000, 15904, 11808, 7712}));
        EXPECT_EQ(heap.First()->size, (7712 - 15) & ~15);
    }
    ZHeap::sysAlloc = saved;
}
