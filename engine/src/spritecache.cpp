#include "spritecache.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <vector>

#include "engine/build.h"

namespace {

constexpr int32_t kBlock = 32, kLine = 64;
static_assert(kPageSlack >= kBlock - 1);

// What fixes the pixels of a draw and its blocks, its place on screen aside.
struct Key {
    const uint8_t* pic;
    const uint8_t* shade;
    int32_t w, h, cols, rows;
    int64_t u0, v0, dudx, dudy, dvdx, dvdy;
    int32_t pitch, phase;  // of the page; phase: the box corner's place in its block
    bool mask;
    bool operator==(const Key&) const = default;
};

uint64_t Hash(const Key& k) {
    auto f = [](auto v) { return uint64_t(v); };
    // Products by odd constants, summed four ways in parallel, then mixed.
    const uint64_t a = f(reinterpret_cast<uintptr_t>(k.pic)) * 0x9E3779B97F4A7C15ull +
                       f(k.u0) * 0xC2B2AE3D27D4EB4Full;
    const uint64_t b = f(reinterpret_cast<uintptr_t>(k.shade)) * 0x165667B19E3779F9ull +
                       f(k.v0) * 0xD6E8FEB86659FD93ull;
    const uint64_t c = (f(k.w) << 32 | uint32_t(k.h)) * 0xFF51AFD7ED558CCDull +
                       f(k.dudx) * 0xC4CEB9FE1A85EC53ull + f(k.dvdy) * 0x27D4EB2F165667C5ull;
    const uint64_t d = (f(k.cols) << 32 | uint32_t(k.rows)) * 0x94D049BB133111EBull +
                       f(k.dudy) * 0xBF58476D1CE4E5B9ull + f(k.dvdx) * 0x85EBCA77C2B2AE63ull +
                       (f(k.pitch) << 32 | uint32_t(k.phase << 1 | k.mask)) * 0x2545F4914F6CDD1Dull;
    uint64_t h = (a ^ b) + (c ^ d);
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ h >> 29;
}

struct alignas(kBlock) Block {
    uint8_t b[kBlock];
};

// The blocks of a kept rendering as offsets from the box's corner, with
// their colours: those wholly drawn, and the others, where a colour that
// the drawn pixels do not have marks the pixels not drawn.
struct Blocks {
    std::vector<int32_t> wholeAt, partAt;
    std::vector<Block> whole, part;
};

}  // namespace

struct Sprite {
    // The pixels and shade row it was made from; the pixels as far into
    // `store` as puts them at the tile's place in a cache line, so that
    // they are compared line by line.
    std::vector<uint8_t> store;
    size_t tileAt, tileSize;
    uint8_t shade[256];
    // Its blocks, undrawn pixels marked `blank`. Without such a colour there
    // are no blocks, and every draw is rendered anew.
    Blocks blocks;
    uint8_t blank;
    bool usable;

    size_t Bytes() const;
    void Make(const Layout& box, const Source& src, int32_t phase, Render render);
};

namespace {

struct Kept {
    Key key;
    uint64_t hash;
    Sprite sprite;
};

// Newest first.
std::list<Kept> gKept;
using Place = std::list<Kept>::iterator;
size_t gBytes;

// The place of each kept rendering by the hash of its key: open addressing,
// each key in the first free slot from its hash on, at most half the slots
// taken.
class Index {
public:
    Place Find(const Key& key, uint64_t hash) const {
        if (slots_.empty()) return gKept.end();
        for (size_t i = hash & Mask(); slots_[i].at != gKept.end(); i = (i + 1) & Mask())
            if (slots_[i].hash == hash && slots_[i].at->key == key) return slots_[i].at;
        return gKept.end();
    }
    void Add(Place at) {
        if (2 * (count_ + 1) > slots_.size()) {
            std::vector<Slot> old(std::max<size_t>(2 * slots_.size(), 64), Slot{0, gKept.end()});
            old.swap(slots_);
            for (const Slot& s : old)
                if (s.at != gKept.end()) Put(s);
        }
        Put({at->hash, at});
        count_++;
    }
    // Takes `at` out, moving back into its slot the keys after it that may go there.
    void Remove(Place at) {
        size_t i = at->hash & Mask();
        while (slots_[i].at != at) i = (i + 1) & Mask();
        for (size_t j = (i + 1) & Mask(); slots_[j].at != gKept.end(); j = (j + 1) & Mask())
            if (((j - slots_[j].hash) & Mask()) >= ((j - i) & Mask())) {
                slots_[i] = slots_[j];
                i = j;
            }
        slots_[i].at = gKept.end();
        count_--;
    }
    void Clear() {
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        uint64_t hash;
        Place at;  // gKept.end() when free
    };
    size_t Mask() const { return slots_.size() - 1; }
    void Put(const Slot& s) {
        size_t i = s.hash & Mask();
        while (slots_[i].at != gKept.end()) i = (i + 1) & Mask();
        slots_[i] = s;
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};
Index gIndex;

// Takes the oldest rendering out of the index and the count.
void ForgetOldest() {
    gIndex.Remove(std::prev(gKept.end()));
    gBytes -= gKept.back().sprite.Bytes();
}

using Bytes32 = int8_t __attribute__((vector_size(kBlock)));

#if defined(__x86_64__)
#define CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CLONES
#endif

// The blocks onto the page with the box's corner at `corner`.
CLONES void CopyBlocks(uint8_t* corner, const Sprite& sprite) {
    const int32_t* at = sprite.blocks.wholeAt.data();
    const Block* block = sprite.blocks.whole.data();
    for (size_t n = sprite.blocks.wholeAt.size(); n; n--, at++, block++) {
        Bytes32 colour;
        std::memcpy(&colour, block, kBlock);
        std::memcpy(corner + *at, &colour, kBlock);
    }
    at = sprite.blocks.partAt.data();
    block = sprite.blocks.part.data();
    const Bytes32 blank = Bytes32{} + int8_t(sprite.blank);
    for (size_t n = sprite.blocks.partAt.size(); n; n--, at++, block++) {
        uint8_t* const d = corner + *at;
        Bytes32 page, colour;
        std::memcpy(&page, d, kBlock);
        std::memcpy(&colour, block, kBlock);
        page = colour == blank ? page : colour;
        std::memcpy(d, &page, kBlock);
    }
}

// Adds to `diff` the bits of a and b that differ, 64 bytes from i on.
[[gnu::always_inline]] inline void Diff(Bytes32& diff, const uint8_t* a, const uint8_t* b,
                                        size_t i) {
    Bytes32 x0, x1, y0, y1;
    std::memcpy(&x0, a + i, kBlock);
    std::memcpy(&x1, a + i + kBlock, kBlock);
    std::memcpy(&y0, b + i, kBlock);
    std::memcpy(&y1, b + i + kBlock, kBlock);
    diff |= (x0 ^ y0) | (x1 ^ y1);
}

// Whether the n bytes at a and b are the same: read whole, as they mostly
// are, in the cache lines of a after the first 64 bytes.
[[gnu::always_inline]] inline bool Same(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n < kLine) return std::memcmp(a, b, n) == 0;
    Bytes32 diff = {};
    Diff(diff, a, b, 0);
    Diff(diff, a, b, n - kLine);
    for (size_t i = -reinterpret_cast<uintptr_t>(a) & (kLine - 1); i + kLine <= n; i += kLine)
        Diff(diff, a, b, i);
    uint64_t w[kBlock / 8];
    std::memcpy(w, &diff, kBlock);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
}

// The blocks through the translucency table, where covered.
template <int kBlend>
void BlendBlocks(uint8_t* corner, const Sprite& sprite, const uint8_t* trans) {
    // Each block is read into a local first: the page's bytes may alias it.
    auto mix = [corner, trans](const int32_t* at, const Block* block, size_t n, int blank) {
        for (; n; n--, at++, block++) {
            uint8_t* const d = corner + *at;
            const Block c = *block;
            for (int32_t x = 0; x < kBlock; x++) {
                const uint8_t mixed =
                    kBlend == kOver ? trans[d[x] * 256 + c.b[x]] : trans[c.b[x] * 256 + d[x]];
                d[x] = c.b[x] == blank ? d[x] : mixed;  // a select, not a branch
            }
        }
    };
    mix(sprite.blocks.wholeAt.data(), sprite.blocks.whole.data(), sprite.blocks.whole.size(), -1);
    mix(sprite.blocks.partAt.data(), sprite.blocks.part.data(), sprite.blocks.part.size(),
        sprite.blank);
}

// A colour that the shade row gives no drawn pixel, colour 255 being
// transparent when masked; false if none.
bool FindBlank(const Source& src, uint8_t& blank) {
    bool used[256] = {};
    for (int32_t c = 0; c < (src.mask ? 255 : 256); c++) used[src.shade[c]] = true;
    const bool* const free = std::find(used, used + 256, false);
    blank = uint8_t(free - used);
    return free != used + 256;
}

// Whether no byte of the block at p is the colour whose bytes fill `c`,
// or every byte is.
bool NoneIs(const uint8_t* p, uint64_t c) {
    uint64_t w[kBlock / 8], zero = 0;
    std::memcpy(w, p, kBlock);
    for (uint64_t x : w) {
        x ^= c;
        zero |= (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;  // a zero byte
    }
    return zero == 0;
}
bool AllAre(const uint8_t* p, uint64_t c) {
    uint64_t w[kBlock / 8];
    std::memcpy(w, p, kBlock);
    return w[0] == c && w[1] == c && w[2] == c && w[3] == c;
}

// Renders the box onto `blank` and finds its blocks. The colours, rows a
// block clear on either side, and the blocks found are kept from one
// rendering to the next for their memory.
const Blocks& FindBlocks(const Layout& box, const Source& src, int32_t phase, uint8_t blank,
                         Render render) {
    static std::vector<uint8_t> colours;
    static Blocks found;
    found.wholeAt.clear();
    found.partAt.clear();
    found.whole.clear();
    found.part.clear();

    // The box rendered onto blank.
    const int32_t cols = box.x1 - box.x0 + 1, rows = box.y1 - box.y0 + 1;
    const int32_t pitch = cols + 2 * kBlock;
    colours.assign(size_t(pitch) * rows, blank);
    Layout l = box;
    l.x0 = l.y0 = 0;
    l.x1 = cols - 1;
    l.y1 = rows - 1;
    l.pitch = pitch;
    Source s = src;
    s.blend = kOpaque;
    render(colours.data() + kBlock, l, s);

    const uint64_t blanks = blank * 0x0101010101010101ull;
    for (int32_t y = 0; y < rows; y++) {
        // The row's first block begins this far before the box.
        const int32_t before = int32_t((phase + int64_t(y) * box.pitch) & (kBlock - 1));
        for (int32_t x = -before; x < cols; x += kBlock) {
            const uint8_t* const colour = colours.data() + size_t(y) * pitch + kBlock + x;
            if (AllAre(colour, blanks)) continue;
            const bool full = NoneIs(colour, blanks);
            (full ? found.wholeAt : found.partAt).push_back(y * box.pitch + x);
            std::memcpy((full ? found.whole : found.part).emplace_back().b, colour, kBlock);
        }
    }
    return found;
}

// Whether the tile's pixels and the shade row are still what `sprite` was made from.
CLONES bool Current(const Sprite& sprite, const Source& src) {
    return Same(sprite.shade, src.shade, 256) &&
           Same(sprite.store.data() + sprite.tileAt, src.pic, sprite.tileSize);
}

}  // namespace

// What a kept rendering takes: its own memory, its entry in the list and
// about two slots of the index.
size_t Sprite::Bytes() const {
    return sizeof(Kept) + 2 * sizeof(void*) + 2 * (sizeof(uint64_t) + sizeof(Place)) +
           store.capacity() +
           (blocks.wholeAt.capacity() + blocks.partAt.capacity()) * sizeof(int32_t) +
           (blocks.whole.capacity() + blocks.part.capacity()) * sizeof(Block);
}

void Sprite::Make(const Layout& box, const Source& src, int32_t phase, Render render) {
    tileSize = size_t(src.w) * src.h;
    store.resize(tileSize + kLine - 1);
    tileAt = (reinterpret_cast<uintptr_t>(src.pic) - reinterpret_cast<uintptr_t>(store.data())) &
             (kLine - 1);
    std::memcpy(store.data() + tileAt, src.pic, tileSize);
    std::memcpy(shade, src.shade, 256);
    usable = FindBlank(src, blank);
    if (usable)
        blocks = FindBlocks(box, src, phase, blank, render);
    else
        blocks = Blocks();
}

const Sprite* spriteFind(const Layout& box, const Source& src, const uint8_t* page, Render render) {
    const int32_t cols = box.x1 - box.x0 + 1, rows = box.y1 - box.y0 + 1;
    // Checking the tile costs a read of it: not for tiles much larger than the box.
    if (int64_t(src.w) * src.h > 4 * int64_t(cols) * rows + 4096) return nullptr;
    const uint8_t* const corner = page + int64_t(box.y0) * box.pitch + box.x0;
    const int32_t phase = int32_t(reinterpret_cast<uintptr_t>(corner) & (kBlock - 1));
    const Key key{src.pic,  src.shade, src.w,    src.h,    cols,      rows,  box.u0,  box.v0,
                  box.dudx, box.dudy,  box.dvdx, box.dvdy, box.pitch, phase, src.mask};
    const uint64_t hash = Hash(key);
    const Place found = gIndex.Find(key, hash);
    if (found != gKept.end()) {
        gKept.splice(gKept.begin(), gKept, found);
        Sprite& kept = found->sprite;
        if (!Current(kept, src)) {
            gBytes -= kept.Bytes();
            kept.Make(box, src, phase, render);
            gBytes += kept.Bytes();
        }
        return kept.usable ? &kept : nullptr;
    }
    // A new one, in the memory of the oldest once the budget is spent.
    if (int64_t(gBytes) >= gEngineCacheBytes) {
        ForgetOldest();
        gKept.splice(gKept.begin(), gKept, std::prev(gKept.end()));
        gKept.front().key = key;
        gKept.front().hash = hash;
    } else {
        gKept.push_front({key, hash, Sprite()});
    }
    gIndex.Add(gKept.begin());
    Sprite& made = gKept.front().sprite;
    made.Make(box, src, phase, render);
    gBytes += made.Bytes();
    while (int64_t(gBytes) > gEngineCacheBytes && gKept.size() > 1) {
        ForgetOldest();
        gKept.pop_back();
    }
    return made.usable ? &made : nullptr;
}

void spriteDraw(uint8_t* base, const Sprite& sprite, const Layout& box, const Source& src) {
    uint8_t* const corner = base + int64_t(box.y0) * box.pitch + box.x0;
    if (src.blend == kOver)
        BlendBlocks<kOver>(corner, sprite, src.trans);
    else if (src.blend == kUnder)
        BlendBlocks<kUnder>(corner, sprite, src.trans);
    else
        CopyBlocks(corner, sprite);
}

void spriteForgetAll() {
    gIndex.Clear();
    gKept.clear();
    gBytes = 0;
}
