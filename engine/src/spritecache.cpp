#include "spritecache.h"

#include <cstring>
#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

#include "engine/build.h"

namespace {

// What fixes the pixels of a draw, its place on screen aside.
struct Key {
    const uint8_t* pic;
    const uint8_t* shade;
    int32_t w, h, cols, rows;
    int64_t u0, v0, dudx, dudy, dvdx, dvdy;
    bool mask;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        uint64_t h = reinterpret_cast<uintptr_t>(k.pic) ^ reinterpret_cast<uintptr_t>(k.shade) << 1;
        for (int64_t f :
             {int64_t(k.w) << 32 | uint32_t(k.h), int64_t(k.cols) << 32 | uint32_t(k.rows), k.u0,
              k.v0, k.dudx, k.dudy, k.dvdx, k.dvdy, int64_t(k.mask)})
            h = (h ^ uint64_t(f)) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ h >> 29);
    }
};

// A run of a row that is copied whole, or pixel by pixel where covered.
struct Segment {
    int32_t start, end;
    bool masked;
};

// Covered runs closer than this are copied as one masked segment.
constexpr int32_t kGap = 16;

// A copy of 32 bytes, or a segment shorter than that: offsets into the page
// from the box's corner and into the colours and cover.
struct Chunk {
    int32_t to, from;
};
struct Short {
    int32_t to, from, n;
    bool masked;
};

}  // namespace

struct Sprite {
    std::vector<uint8_t> tile;  // the pixels and shade row it was made from
    uint8_t shade[256];
    int32_t pitch;
    std::vector<uint8_t> colour, cover;  // rows of pitch bytes; cover 255 where drawn
    std::vector<Segment> segments;
    std::vector<int32_t> firstSegment;  // of each row, and the end
    // The whole box onto a page, in 32-byte copies of covered runs and
    // blends of masked ones (the last of a segment may overlap the one
    // before), and the segments shorter than that.
    std::vector<Chunk> copies, blends;
    std::vector<Short> shorts;

    size_t Bytes() const {
        return tile.size() + colour.size() + cover.size() + segments.size() * sizeof(Segment) +
               firstSegment.size() * sizeof(int32_t) +
               (copies.size() + blends.size()) * sizeof(Chunk) + shorts.size() * sizeof(Short);
    }
    bool Current(const Source& src) const {
        return std::memcmp(shade, src.shade, 256) == 0 &&
               std::memcmp(tile.data(), src.pic, tile.size()) == 0;
    }
    void Make(const Layout& box, const Source& src, Render render);
    void FindSegments(int32_t cols, int32_t rows);
    void FindChunks(int32_t pagePitch);
};

namespace {

// Newest first; the index finds a key's place.
using Kept = std::list<std::pair<Key, Sprite>>;
Kept gKept;
std::unordered_map<Key, Kept::iterator, KeyHash> gIndex;
size_t gBytes;

// Takes the oldest rendering out of the index and the count.
void ForgetOldest() {
    gIndex.erase(gKept.back().first);
    gBytes -= gKept.back().second.Bytes();
}

// Shade rows that draw the cover: every colour, or all but 255.
struct CoverRows {
    uint8_t all[256], masked[256];
    CoverRows() {
        std::memset(all, 255, 256);
        std::memset(masked, 255, 256);
        masked[255] = 0;
    }
};
const CoverRows kCover;

using Bytes32 = int8_t __attribute__((vector_size(32)));
using Bytes16 = int8_t __attribute__((vector_size(16)));
using Bytes8 = int8_t __attribute__((vector_size(8)));

// A vector of bytes from c onto d, where m covers when there is an m.
template <typename Bytes>
[[gnu::always_inline]] inline void Put(uint8_t* d, const uint8_t* c, const uint8_t* m) {
    constexpr int N = sizeof(Bytes);
    Bytes cv;
    std::memcpy(&cv, c, N);
    if (m) {
        Bytes dv, mv;
        std::memcpy(&dv, d, N);
        std::memcpy(&mv, m, N);
        cv = mv < 0 ? cv : dv;
    }
    std::memcpy(d, &cv, N);
}

// Copies by vectors, the last one ending at n (n >= its size); it may
// overlap the one before, which a masked copy can redo, and is read before
// any store.
template <typename Bytes>
[[gnu::always_inline]] inline void PutRun(uint8_t* d, const uint8_t* c, const uint8_t* m,
                                          int32_t n) {
    constexpr int N = sizeof(Bytes);
    const int32_t at = n - N;
    Bytes last;
    std::memcpy(&last, c + at, N);
    if (m) {
        Bytes dv, mv;
        std::memcpy(&dv, d + at, N);
        std::memcpy(&mv, m + at, N);
        last = mv < 0 ? last : dv;
    }
    for (int32_t i = 0; i < at; i += N) Put<Bytes>(d + i, c + i, m ? m + i : nullptr);
    std::memcpy(d + at, &last, N);
}

// n pixels from c onto d; masked, only where m is 255.
template <bool kMasked>
[[gnu::always_inline]] inline void CopyRun(uint8_t* d, const uint8_t* c, const uint8_t* m,
                                           int32_t n) {
    if (!kMasked) m = nullptr;
    if (n >= 32)
        PutRun<Bytes32>(d, c, m, n);
    else if (n >= 16)
        PutRun<Bytes16>(d, c, m, n);
    else if (n >= 8)
        PutRun<Bytes8>(d, c, m, n);
    else
        for (int32_t i = 0; i < n; i++)
            if (!kMasked || m[i]) d[i] = c[i];
}

#if defined(__x86_64__)
#define CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CLONES
#endif

// The whole box onto the page with its corner at d.
CLONES void CopyChunks(uint8_t* d, const Sprite& sprite) {
    const uint8_t* const colour = sprite.colour.data();
    const uint8_t* const cover = sprite.cover.data();
    for (const Chunk& k : sprite.copies) Put<Bytes32>(d + k.to, colour + k.from, nullptr);
    for (const Chunk& k : sprite.blends) Put<Bytes32>(d + k.to, colour + k.from, cover + k.from);
    for (const Short& k : sprite.shorts) {
        if (k.masked)
            CopyRun<true>(d + k.to, colour + k.from, cover + k.from, k.n);
        else
            CopyRun<false>(d + k.to, colour + k.from, nullptr, k.n);
    }
}

// Each segment onto the page whose box corner is at `corner`, through the
// translucency table, only where covered in masked segments.
template <int kBlend>
void BlendSegments(uint8_t* corner, int32_t pitch, const Sprite& sprite, const uint8_t* trans) {
    for (int32_t r = 0; r + 1 < int32_t(sprite.firstSegment.size()); r++) {
        uint8_t* const d = corner + int64_t(r) * pitch;
        const uint8_t* const c = sprite.colour.data() + int64_t(r) * sprite.pitch;
        const uint8_t* const m = sprite.cover.data() + int64_t(r) * sprite.pitch;
        for (int32_t k = sprite.firstSegment[r]; k < sprite.firstSegment[r + 1]; k++) {
            const Segment& s = sprite.segments[k];
            for (int32_t x = s.start; x < s.end; x++)
                if (!s.masked || m[x])
                    d[x] = kBlend == kOver ? trans[d[x] * 256 + c[x]] : trans[c[x] * 256 + d[x]];
        }
    }
}

}  // namespace

void Sprite::Make(const Layout& box, const Source& src, Render render) {
    tile.assign(src.pic, src.pic + int64_t(src.w) * src.h);
    std::memcpy(shade, src.shade, 256);
    const int32_t cols = box.x1 - box.x0 + 1, rows = box.y1 - box.y0 + 1;
    pitch = (cols + 31) & ~31;
    colour.assign(size_t(pitch) * rows, 0);
    cover.assign(size_t(pitch) * rows, 0);

    Layout l = box;
    l.x0 = l.y0 = 0;
    l.x1 = cols - 1;
    l.y1 = rows - 1;
    l.pitch = pitch;
    Source s = src;
    s.blend = kOpaque;
    s.mask = false;
    render(colour.data(), l, s);
    s.shade = src.mask ? kCover.masked : kCover.all;
    render(cover.data(), l, s);
    FindSegments(cols, rows);
    FindChunks(box.pitch);
}

namespace {

// The first x from `x` on, below `end`, where m[x] is not `value`; else end.
int32_t Skip(const uint8_t* m, int32_t x, int32_t end, uint8_t value) {
    const uint64_t all = value * 0x0101010101010101ull;
    for (uint64_t w; x + 8 <= end; x += 8) {
        std::memcpy(&w, m + x, 8);
        if (w != all) break;
    }
    while (x < end && m[x] == value) x++;
    return x;
}

}  // namespace

void Sprite::FindSegments(int32_t cols, int32_t rows) {
    segments.clear();
    firstSegment.assign(size_t(rows) + 1, 0);
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t* const m = cover.data() + size_t(y) * pitch;
        firstSegment[y] = int32_t(segments.size());
        for (int32_t x = Skip(m, 0, cols, 0); x < cols; x = Skip(m, x, cols, 0)) {
            const int32_t start = x;
            x = Skip(m, x, cols, 255);
            if (segments.size() > size_t(firstSegment[y]) && start - segments.back().end < kGap) {
                segments.back().end = x;
                segments.back().masked = true;
            } else {
                segments.push_back({start, x, false});
            }
        }
    }
    firstSegment[rows] = int32_t(segments.size());
}

void Sprite::FindChunks(int32_t pagePitch) {
    copies.clear();
    blends.clear();
    shorts.clear();
    const int32_t rows = int32_t(firstSegment.size()) - 1;
    for (int32_t r = 0; r < rows; r++)
        for (int32_t k = firstSegment[r]; k < firstSegment[r + 1]; k++) {
            const Segment& s = segments[k];
            const int32_t to = r * pagePitch + s.start, from = r * pitch + s.start;
            const int32_t n = s.end - s.start;
            if (n < 32) {
                shorts.push_back({to, from, n, s.masked});
                continue;
            }
            auto& chunks = s.masked ? blends : copies;
            for (int32_t i = 0; i < n - 32; i += 32) chunks.push_back({to + i, from + i});
            chunks.push_back({to + n - 32, from + n - 32});
        }
}

const Sprite* spriteFind(const Layout& box, const Source& src, Render render) {
    const int32_t cols = box.x1 - box.x0 + 1, rows = box.y1 - box.y0 + 1;
    // Checking the tile costs a read of it: not for tiles much larger than the box.
    if (int64_t(src.w) * src.h > 4 * int64_t(cols) * rows + 4096) return nullptr;
    const Key key{src.pic, src.shade, src.w,    src.h,    cols,     rows,    box.u0,
                  box.v0,  box.dudx,  box.dudy, box.dvdx, box.dvdy, src.mask};
    auto found = gIndex.find(key);
    if (found != gIndex.end()) {
        gKept.splice(gKept.begin(), gKept, found->second);
        Sprite& kept = found->second->second;
        if (!kept.Current(src)) {
            gBytes -= kept.Bytes();
            kept.Make(box, src, render);
            gBytes += kept.Bytes();
        }
        return &kept;
    }
    // A new one, in the memory of the oldest once the budget is spent.
    if (int64_t(gBytes) >= gEngineCacheBytes) {
        ForgetOldest();
        gKept.splice(gKept.begin(), gKept, std::prev(gKept.end()));
        gKept.front().first = key;
    } else {
        gKept.emplace_front(key, Sprite());
    }
    Sprite& made = gKept.front().second;
    made.Make(box, src, render);
    gBytes += made.Bytes();
    gIndex.emplace(key, gKept.begin());
    while (int64_t(gBytes) > gEngineCacheBytes && gKept.size() > 1) {
        ForgetOldest();
        gKept.pop_back();
    }
    return &made;
}

void spriteDraw(uint8_t* base, const Sprite& sprite, const Layout& box, const Source& src) {
    uint8_t* const corner = base + int64_t(box.y0) * box.pitch + box.x0;
    if (src.blend == kOver)
        BlendSegments<kOver>(corner, box.pitch, sprite, src.trans);
    else if (src.blend == kUnder)
        BlendSegments<kUnder>(corner, box.pitch, sprite, src.trans);
    else
        CopyChunks(corner, sprite);
}

void spriteForgetAll() {
    gIndex.clear();
    gKept.clear();
    gBytes = 0;
}
