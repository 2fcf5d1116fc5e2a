// The renderer's vector kernels, written once and compiled by Highway for
// SSE4, AVX2, AVX-512 (AVX3) and AVX-512 with VBMI (AVX3_DL). The engine
// picks the set the CPU runs by its own check, so that Highway's library
// (and its start-up timing) is never loaded.
//
// Highway 1.0.3 has no byte permute across a whole vector or two (VBMI's
// vpermb, vpermi2b) and no pack in x86's block order, so on AVX3_DL the
// shade lookup and the pick of turned pixels, and on all targets that pack,
// are written with intrinsics; the other targets shade and pick through
// in-block byte shuffles, one for each 16 bytes of the table.
#define HWY_WANT_AVX3_DL
#define HWY_DISABLED_TARGETS HWY_SSSE3
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// clang-format off
#include <hwy/highway.h>
// clang-format on

#include <cpuid.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/build.h"
#include "internal.h"
#include "kernels.h"
#include "target.h"

#ifndef ENGINE_KERNEL_SET
#define ENGINE_KERNEL_SET
// The kernels of one instruction set.
struct KernelSet {
    decltype(&kernelLineRows) lineRows;
    decltype(&kernelCopyRows) copyRows;
    decltype(&kernelTranspose) transpose;
    decltype(&kernelBlocks) blocks;
    decltype(&kernelColumns) columns;
    bool blends;
};
#endif

HWY_BEFORE_NAMESPACE();
namespace engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The build's baseline is left to the portable renderer.
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;
using M8 = hn::Mask<D8>;
using D32 = hn::Repartition<int32_t, D8>;
using V32 = hn::Vec<D32>;
using DH = hn::Half<D8>;
using DQ = hn::Half<DH>;  // a quarter vector of bytes, one per 32-bit lane
constexpr size_t kLanes = hn::MaxLanes(D8());
constexpr size_t kBlocks = kLanes / 16;

// Of t[0 .. kN - 1] (kN <= 16), lane by lane the one numbered by the high
// nibble of `at`, chosen bit by bit from the lowest; a lane whose nibble is
// kN or more gets one of them. Uses up t.
template <int kN, int kBit = 4>
HWY_INLINE V8 ByHighNibble(V8* t, V8 at) {
    if constexpr (kN == 1) {
        return t[0];
    } else {
        const D8 d8;
        const hn::Repartition<int8_t, D8> di;
        const hn::Repartition<uint16_t, D8> d16;
        // Shifting 16-bit lanes moves each byte's own bit into its sign.
        const auto sign = hn::BitCast(di, hn::ShiftLeft<7 - kBit>(hn::BitCast(d16, at)));
        for (int m = 0; m < kN / 2; m++)
            t[m] = hn::BitCast(d8, hn::IfNegativeThenElse(sign, hn::BitCast(di, t[2 * m + 1]),
                                                          hn::BitCast(di, t[2 * m])));
        if (kN % 2) t[kN / 2] = t[kN - 1];
        return ByHighNibble<(kN + 1) / 2, kBit + 1>(t, at);
    }
}

// Block b of the result is 16 bytes from p[b], only `rows` of them when
// fewer; zero when p[b] is null.
template <class D>
HWY_INLINE hn::VFromD<D> LoadBlocks(D d, const uint8_t* const* p, int32_t rows) {
    if constexpr (hn::MaxLanes(D()) <= 16) {
        if (!p[0]) return hn::Zero(d);
        if (rows >= 16) return hn::LoadU(d, p[0]);
        alignas(16) uint8_t part[16] = {};
        std::memcpy(part, p[0], size_t(rows));
        return hn::Load(d, part);
    } else {
        const hn::Half<D> dh;
        return hn::Combine(d, LoadBlocks(dh, p + hn::MaxLanes(dh) / 16, rows),
                           LoadBlocks(dh, p, rows));
    }
}

// Block b of the result is 16 bytes from line + start[b].
template <class D>
HWY_INLINE hn::VFromD<D> LoadChunks(D d, const uint8_t* line, const int32_t* start) {
    if constexpr (hn::MaxLanes(D()) <= 16) {
        return hn::LoadU(d, line + start[0]);
    } else {
        const hn::Half<D> dh;
        return hn::Combine(d, LoadChunks(dh, line, start + hn::MaxLanes(dh) / 16),
                           LoadChunks(dh, line, start));
    }
}

// The four quarters of v as 32-bit lanes, and back.
HWY_INLINE void Quarters(V8 v, V32 q[4]) {
    const D32 d32;
    const DH dh;
    const DQ dq;
    const auto lo = hn::LowerHalf(dh, v), hi = hn::UpperHalf(dh, v);
    q[0] = hn::PromoteTo(d32, hn::LowerHalf(dq, lo));
    q[1] = hn::PromoteTo(d32, hn::UpperHalf(dq, lo));
    q[2] = hn::PromoteTo(d32, hn::LowerHalf(dq, hi));
    q[3] = hn::PromoteTo(d32, hn::UpperHalf(dq, hi));
}
// The low bytes of the lanes of q, which hold 0..255.
HWY_INLINE V8 Pack(const V32 q[4]) {
    const D8 d8;
    const DH dh;
    const DQ dq;
    return hn::Combine(d8, hn::Combine(dh, hn::DemoteTo(dq, q[3]), hn::DemoteTo(dq, q[2])),
                       hn::Combine(dh, hn::DemoteTo(dq, q[1]), hn::DemoteTo(dq, q[0])));
}

// The byte at byte offset `at` (0 .. size - 1) of p, in 32-bit lanes: each
// lane reads four bytes from at most size - 4 on and shifts its byte down.
HWY_INLINE V32 GatherBytes(const uint8_t* p, int32_t size, V32 at) {
    const D32 d32;
    const hn::RebindToUnsigned<D32> du;
    const V32 from = hn::Min(hn::Max(at, hn::Zero(d32)), hn::Set(d32, size - 4));
    const V32 word = hn::GatherOffset(d32, reinterpret_cast<const int32_t*>(p), from);
    const auto shift = hn::BitCast(du, hn::ShiftLeft<3>(hn::Sub(at, from)));
    return hn::And(hn::BitCast(d32, hn::Shr(hn::BitCast(du, word), shift)), hn::Set(d32, 255));
}

// n (> 0) bytes of v at p where m is set; nothing past p + n is touched.
HWY_INLINE void Put(uint8_t* p, V8 v, M8 m, size_t n) {
    const D8 d8;
#if HWY_TARGET <= HWY_AVX3
    hn::BlendedStore(v, hn::And(m, hn::FirstN(d8, n)), d8, p);
#else
    if (n >= kLanes) {
        hn::StoreU(hn::IfThenElse(m, v, hn::LoadU(d8, p)), d8, p);
        return;
    }
    alignas(64) uint8_t bytes[kLanes], keep[kLanes];
    hn::Store(v, d8, bytes);
    hn::Store(hn::VecFromMask(d8, m), d8, keep);
    for (size_t i = 0; i < n; i++)
        if (keep[i]) p[i] = bytes[i];
#endif
}

// n (> 0) bytes from p, zero past them; nothing past p + n is read.
HWY_INLINE V8 Get(const uint8_t* p, size_t n) {
    const D8 d8;
    if (n >= kLanes) return hn::LoadU(d8, p);
#if HWY_TARGET <= HWY_AVX3
    return hn::MaskedLoad(hn::FirstN(d8, n), d8, p);
#else
    alignas(64) uint8_t part[kLanes] = {};
    std::memcpy(part, p, n);
    return hn::Load(d8, part);
#endif
}

// A shade row held in registers, and the store of shaded pixels through the
// transparency and translucency of a draw.
class Shader {
public:
    explicit Shader(const Source& src) : Shader(src.shade, src.trans, src.blend, src.mask) {}
    Shader(const uint8_t* shade, const uint8_t* trans, int blend, bool mask)
        : trans_(trans), blend_(blend), mask_(mask) {
        const D8 d8;
        for (size_t k = 0; k < std::size(table_); k++)
            table_[k] =
                kWhole ? hn::LoadU(d8, shade + k * kLanes) : hn::LoadDup128(d8, shade + 16 * k);
    }

    // Pixels c[0 .. n - 1] at p: shaded, blended, colour 255 left out when masked.
    HWY_INLINE void Store(uint8_t* p, V8 c, size_t n) const { Store(p, c, Shade(c), n); }
    // The same with the shaded colours given.
    HWY_INLINE void Store(uint8_t* p, V8 c, V8 out, size_t n) const {
        const D8 d8;
        const M8 visible =
            mask_ ? hn::Ne(c, hn::Set(d8, 0xFF)) : hn::MaskFromVec(hn::Set(d8, 0xFF));
        if (blend_ != kOpaque) out = Blend(out, Get(p, n));
        Put(p, out, visible, n);
    }

#if HWY_TARGET == HWY_AVX3_DL
    static constexpr bool kWhole = true;  // the row in four whole vectors
    HWY_INLINE V8 Shade(V8 c) const {
        const __m512i lo = _mm512_permutex2var_epi8(table_[0].raw, c.raw, table_[1].raw);
        const __m512i hi = _mm512_permutex2var_epi8(table_[2].raw, c.raw, table_[3].raw);
        return V8{_mm512_mask_blend_epi8(_mm512_movepi8_mask(c.raw), lo, hi)};
    }
    V8 table_[4];
#else
    static constexpr bool kWhole = false;  // the row in sixteen pieces, each in every block
    // Piece k answers where the colour's high nibble is k.
    HWY_INLINE V8 Shade(V8 c) const {
        const D8 d8;
        const V8 low = hn::And(c, hn::Set(d8, 0x0F));
        V8 t[16];
        for (int k = 0; k < 16; k++) t[k] = hn::TableLookupBytes(table_[k], low);
        return ByHighNibble<16>(t, c);
    }
    V8 table_[16];
#endif

    // The translucency table at (high byte, low byte) of each pixel pair.
    HWY_INLINE V8 Blend(V8 sprite, V8 screen) const {
        V32 high[4], low[4], g[4];
        Quarters(blend_ == kOver ? screen : sprite, high);
        Quarters(blend_ == kOver ? sprite : screen, low);
        for (int q = 0; q < 4; q++)
            g[q] = GatherBytes(trans_, 65536, hn::Or(hn::ShiftLeft<8>(high[q]), low[q]));
        return Pack(g);
    }

private:
    const uint8_t* trans_;
    int blend_;
    bool mask_;
};

void LineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n, const uint8_t* lines,
              const uint8_t* shaded, int32_t stride, int64_t p0, int64_t dp, int32_t len,
              int64_t s0, int64_t ds, const Source& src) {
    // Every 16 pixels of a row come from 16 bytes of its line: where they
    // start, and which of them each pixel takes, alike for every row.
    constexpr int32_t kChunks = (kMaxXDim + kLanes) / 16;
    int32_t start[kChunks + kBlocks];
    alignas(64) uint8_t pick[kChunks * 16];
    const int32_t chunks = (n + 15) / 16, last = len < 16 ? 0 : len - 16;
    for (int32_t k = 0; k < chunks; k++) {
        auto at = [&](int32_t i) { return int32_t((s0 + (i < n ? i : n - 1) * ds) >> 16); };
        start[k] = std::min({at(16 * k), at(16 * k + 15), last});
        for (int32_t j = 0; j < 16; j++) pick[16 * k + j] = uint8_t(at(16 * k + j) - start[k]);
    }
    // Past the row the last vector reads from the line's start, and draws nothing.
    std::fill(start + chunks, start + chunks + kBlocks, 0);
    std::memset(pick + 16 * chunks, 0, kLanes);
    const D8 d8;
    const Shader shader(src);
    for (int32_t t = 0; t < rows; t++, d += pitch) {
        const int64_t offset = ((p0 + t * dp) >> 16) * stride;
        for (int32_t i = 0; i < n; i += int32_t(kLanes)) {
            const V8 at = hn::Load(d8, pick + i);
            const V8 c = hn::TableLookupBytes(LoadChunks(d8, lines + offset, start + i / 16), at);
            if (shaded)
                shader.Store(
                    d + i, c,
                    hn::TableLookupBytes(LoadChunks(d8, shaded + offset, start + i / 16), at),
                    size_t(n - i));
            else
                shader.Store(d + i, c, size_t(n - i));
        }
    }
}

// Transposes 16 x 16 bytes within each 128-bit block of r[0..15].
HWY_INLINE void Transpose16(V8 r[16]) {
    const D8 d8;
    const hn::Repartition<uint16_t, D8> d16;
    const hn::Repartition<uint32_t, D8> d32;
    const hn::Repartition<uint64_t, D8> d64;
    hn::Vec<decltype(d16)> b[16], c[16];
    hn::Vec<decltype(d32)> e[16];
    for (int i = 0; i < 8; i++) {
        b[2 * i] = hn::BitCast(d16, hn::InterleaveLower(d8, r[2 * i], r[2 * i + 1]));
        b[2 * i + 1] = hn::BitCast(d16, hn::InterleaveUpper(d8, r[2 * i], r[2 * i + 1]));
    }
    for (int k = 0; k < 16; k += 4) {
        c[k] = hn::InterleaveLower(d16, b[k], b[k + 2]);
        c[k + 1] = hn::InterleaveUpper(d16, b[k], b[k + 2]);
        c[k + 2] = hn::InterleaveLower(d16, b[k + 1], b[k + 3]);
        c[k + 3] = hn::InterleaveUpper(d16, b[k + 1], b[k + 3]);
    }
    for (int k = 0; k < 16; k += 8)
        for (int j = 0; j < 4; j++) {
            const auto x = hn::BitCast(d32, c[k + j]), y = hn::BitCast(d32, c[k + j + 4]);
            e[k + 2 * j] = hn::InterleaveLower(d32, x, y);
            e[k + 2 * j + 1] = hn::InterleaveUpper(d32, x, y);
        }
    for (int j = 0; j < 8; j++) {
        const auto x = hn::BitCast(d64, e[j]), y = hn::BitCast(d64, e[j + 8]);
        r[2 * j] = hn::BitCast(d8, hn::InterleaveLower(d64, x, y));
        r[2 * j + 1] = hn::BitCast(d8, hn::InterleaveUpper(d64, x, y));
    }
}

// Rows v .. v + rows - 1 (rows <= 16) of the tile columns u0 + k * du,
// k < cols, as rows: byte k of r[j] is column k of row v + j, 0 past either
// count. Block L of r[k] first holds column 16 L + k.
HWY_INLINE void LoadBand(V8 r[16], const uint8_t* pic, int32_t h, int32_t u0, int32_t du,
                         int32_t cols, int32_t v, int32_t rows) {
    const D8 d8;
    const uint8_t* p = pic + int64_t(u0) * h + v;
    for (int32_t k = 0; k < 16; k++) {
        const uint8_t* from[kBlocks];
        for (size_t b = 0; b < kBlocks; b++) {
            const int32_t col = int32_t(16 * b) + k;
            from[b] = col < cols ? p + int64_t(col) * du * h : nullptr;
        }
        r[k] = LoadBlocks(d8, from, rows);
    }
    Transpose16(r);
}

void CopyRows(uint8_t* d, int32_t step, int32_t rows, int32_t n, const Source& src, int32_t u0,
              int32_t du, int32_t v0) {
    const Shader shader(src);
    V8 r[16];
    for (int32_t t = 0; t < rows; t += 16) {
        const int32_t band = rows - t < 16 ? rows - t : 16;
        for (int32_t i = 0; i < n; i += int32_t(kLanes)) {
            LoadBand(r, src.pic, src.h, u0 + i * du, du, n - i, v0 + t, band);
            uint8_t* const at = d + int64_t(t) * step + i;
            for (int32_t j = 0; j < band; j++)
                shader.Store(at + int64_t(j) * step, r[j], size_t(n - i));
        }
    }
}

void Transpose(uint8_t* out, uint8_t* shaded, int32_t pitch, const Source& src, int32_t u0,
               int32_t cols, int32_t v0, int32_t rows) {
    const D8 d8;
    const Shader shader(src);
    V8 r[16];
    for (int32_t t = 0; t < rows; t += 16) {
        const int32_t band = rows - t < 16 ? rows - t : 16;
        for (int32_t c = 0; c < cols; c += int32_t(kLanes)) {
            LoadBand(r, src.pic, src.h, u0 + c, 1, cols - c, v0 + t, band);
            for (int j = 0; j < 16; j++) {
                const int64_t at = int64_t(t + j) * pitch + c;
                hn::StoreU(r[j], d8, out + at);
                hn::StoreU(shader.Shade(r[j]), d8, shaded + at);
            }
        }
    }
}

using D16 = hn::Repartition<int16_t, D8>;
using V16 = hn::Vec<D16>;
using M16 = hn::Mask<D16>;

// The lanes of two vectors of 16-bit lanes as bytes, 16-byte block by block
// as x86 packs them: block k holds lanes 8k .. 8k + 7 of a, then those of b.
// kSigned keeps -1 .. -128, else 0 .. 255 are kept; others saturate.
template <bool kSigned>
HWY_INLINE V8 PackHalves(V16 a, V16 b) {
#if HWY_TARGET == HWY_SSE4
    return V8{kSigned ? _mm_packs_epi16(a.raw, b.raw) : _mm_packus_epi16(a.raw, b.raw)};
#elif HWY_TARGET == HWY_AVX2
    return V8{kSigned ? _mm256_packs_epi16(a.raw, b.raw) : _mm256_packus_epi16(a.raw, b.raw)};
#else
    return V8{kSigned ? _mm512_packs_epi16(a.raw, b.raw) : _mm512_packus_epi16(a.raw, b.raw)};
#endif
}
// Where byte lane j comes from in PackHalves: lane Half(j).second of vector Half(j).first.
constexpr std::pair<size_t, size_t> Half(size_t j) {
    return {j % 16 / 8, j / 16 * 8 + j % 8};
}

// The lanes of a block of pixels, byte lane j at (j % wide, j / wide) from
// its top-left pixel, kept in 16-bit lanes as PackHalves takes them; and their
// tile positions from the block's: the whole pixels, and the carry that the
// block's fraction adds to them.
struct BlockLanes {
    V16 at[2];  // 16 * (whole u) + (whole v)
    V16 wholeU[2], wholeV[2];
    V16 carryU[2], carryV[2];  // a lane carries where the block's fraction, biased, is above

    BlockLanes(const Layout& l, int32_t wide) {
        const D16 d16;
        constexpr size_t kHalf = kLanes / 2;
        alignas(64) int16_t at16[2][kHalf], u16[2][kHalf], v16[2][kHalf], cu[2][kHalf],
            cv[2][kHalf];
        for (size_t j = 0; j < kLanes; j++) {
            const int64_t across = int64_t(j) % wide, down = int64_t(j) / wide;
            const int64_t u = across * l.dudx + down * l.dudy, v = across * l.dvdx + down * l.dvdy;
            const auto [h, i] = Half(j);
            u16[h][i] = int16_t(u >> 16);
            v16[h][i] = int16_t(v >> 16);
            at16[h][i] = int16_t(16 * (u >> 16) + (v >> 16));
            // The block's fraction f carries where f + (u & 0xFFFF) >= 65536.
            cu[h][i] = int16_t((65535 - (u & 0xFFFF)) ^ 0x8000);
            cv[h][i] = int16_t((65535 - (v & 0xFFFF)) ^ 0x8000);
        }
        for (size_t h = 0; h < 2; h++) {
            at[h] = hn::Load(d16, at16[h]);
            wholeU[h] = hn::Load(d16, u16[h]);
            wholeV[h] = hn::Load(d16, v16[h]);
            carryU[h] = hn::Load(d16, cu[h]);
            carryV[h] = hn::Load(d16, cv[h]);
        }
    }
};

// Rows of kWide pixels from p on, `pitch` apart, as the lanes of a block.
template <int32_t kWide, class D>
HWY_INLINE hn::VFromD<D> LoadRows(D d, const uint8_t* p, int32_t pitch) {
    if constexpr (hn::MaxLanes(D()) <= kWide) {
        return hn::LoadU(d, p);
    } else {
        const hn::Half<D> dh;
        constexpr int32_t kRows = int32_t(hn::MaxLanes(dh)) / kWide;
        return hn::Combine(d, LoadRows<kWide>(dh, p + kRows * pitch, pitch),
                           LoadRows<kWide>(dh, p, pitch));
    }
}
template <int32_t kWide, class D>
HWY_INLINE void StoreRows(D d, hn::VFromD<D> v, uint8_t* p, int32_t pitch) {
    if constexpr (hn::MaxLanes(D()) <= kWide) {
        hn::StoreU(v, d, p);
    } else {
        const hn::Half<D> dh;
        constexpr int32_t kRows = int32_t(hn::MaxLanes(dh)) / kWide;
        StoreRows<kWide>(dh, hn::LowerHalf(dh, v), p, pitch);
        StoreRows<kWide>(dh, hn::UpperHalf(dh, v), p + kRows * pitch, pitch);
    }
}

// The pixels at byte `at` = 16 c + r of the window of `cols` tile columns
// from `corner`, 16 rows of each: column c from corner + c * h.
#if HWY_TARGET == HWY_AVX3_DL
HWY_INLINE V8 Pick(const uint8_t* corner, int32_t h, int32_t cols, V8 at) {
    auto column = [&](int k) {
        return k < cols ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(corner + k * h))
                        : _mm_setzero_si128();
    };
    __m512i window[4];
    for (int q = 0; q < (cols > 8 ? 4 : 2); q++) {
        const __m512i w =
            _mm512_inserti32x4(_mm512_castsi128_si512(column(4 * q)), column(4 * q + 1), 1);
        window[q] =
            _mm512_inserti32x4(_mm512_inserti32x4(w, column(4 * q + 2), 2), column(4 * q + 3), 3);
    }
    const __m512i low = _mm512_permutex2var_epi8(window[0], at.raw, window[1]);
    if (cols <= 8) return V8{low};
    return V8{_mm512_mask_blend_epi8(_mm512_movepi8_mask(at.raw), low,
                                     _mm512_permutex2var_epi8(window[2], at.raw, window[3]))};
}
#else
HWY_INLINE V8 Pick(const uint8_t* corner, int32_t h, int32_t cols, V8 at) {
    const D8 d8;
    const V8 row = hn::And(at, hn::Set(d8, 0x0F));
    V8 t[16];
    auto pick = [&]<int kN>() {
        for (int32_t k = 0; k < kN; k++)
            t[k] = hn::TableLookupBytes(hn::LoadDup128(d8, corner + k * h), row);
        return ByHighNibble<kN>(t, at);
    };
    switch (cols) {
        case 1:
            return pick.template operator()<1>();
        case 2:
            return pick.template operator()<2>();
        case 3:
            return pick.template operator()<3>();
        case 4:
            return pick.template operator()<4>();
        case 5:
            return pick.template operator()<5>();
        case 6:
            return pick.template operator()<6>();
        case 7:
            return pick.template operator()<7>();
        case 8:
            return pick.template operator()<8>();
        case 9:
            return pick.template operator()<9>();
        case 10:
            return pick.template operator()<10>();
        case 11:
            return pick.template operator()<11>();
        case 12:
            return pick.template operator()<12>();
        case 13:
            return pick.template operator()<13>();
        case 14:
            return pick.template operator()<14>();
        case 15:
            return pick.template operator()<15>();
    }
    return pick.template operator()<16>();
}
#endif

// A turned draw in blocks of kWide x (kLanes / kWide) pixels, each picked
// from a window of at most 16 x 16 tile pixels.
template <int32_t kWide>
void Blocks(uint8_t* base, const Layout& l, const Source& src) {
    constexpr int32_t kTall = int32_t(kLanes) / kWide;
    const D8 d8;
    const D16 d16;
    const Shader shader(src);
    const BlockLanes lanes(l, kWide);
    // The tile positions of a block's pixels lie within these of its corner.
    auto lowest = [](int64_t a, int64_t b) { return (a < 0 ? a : 0) + (b < 0 ? b : 0); };
    auto highest = [](int64_t a, int64_t b) { return (a > 0 ? a : 0) + (b > 0 ? b : 0); };
    const int64_t ax = (kWide - 1) * l.dudx, ay = (kTall - 1) * l.dudy;
    const int64_t bx = (kWide - 1) * l.dvdx, by = (kTall - 1) * l.dvdy;
    const int64_t uDown = lowest(ax, ay), uUp = highest(ax, ay);
    const int64_t vDown = lowest(bx, by), vUp = highest(bx, by);
    alignas(64) uint8_t edge[kLanes];

    const int32_t pitch = l.pitch;
    int64_t rowU = l.u0, rowV = l.v0;
    for (int32_t y = l.y0; y <= l.y1; y += kTall, rowU += kTall * l.dudy, rowV += kTall * l.dvdy) {
        const int32_t rows = std::min(l.y1 - y + 1, kTall);
        uint8_t* const rowStart = base + int64_t(y) * pitch;
        int64_t ub = rowU, vb = rowV;
        for (int32_t x = l.x0; x <= l.x1; x += kWide, ub += kWide * l.dudx, vb += kWide * l.dvdx) {
            const int64_t umin = (ub + uDown) >> 16, umax = (ub + uUp) >> 16;
            const int64_t vmin = (vb + vDown) >> 16, vmax = (vb + vUp) >> 16;
            if (umax < 0 || umin >= src.w || vmax < 0 || vmin >= src.h) continue;

            // The window: 16 rows from vo, columns uo .. uo + cols - 1, all in the tile.
            const int64_t uo = std::max<int64_t>(umin, 0);
            const int64_t vo = std::clamp<int64_t>(vmin, 0, src.h - 16);
            const int32_t cols = int32_t(std::min<int64_t>(umax, src.w - 1) - uo + 1);
            const int64_t uw = ub >> 16, vw = vb >> 16;
            const V16 fu = hn::Set(d16, int16_t((ub & 0xFFFF) ^ 0x8000));
            const V16 fv = hn::Set(d16, int16_t((vb & 0xFFFF) ^ 0x8000));
            const V16 corner = hn::Set(d16, int16_t(16 * (uw - uo) + (vw - vo)));
            M16 cu[2], cv[2];
            V16 at16[2];
            for (int h = 0; h < 2; h++) {
                cu[h] = hn::Gt(fu, lanes.carryU[h]);
                cv[h] = hn::Gt(fv, lanes.carryV[h]);
                // Carries are -1: 16 more for u, one more for v.
                at16[h] = hn::Sub(hn::Add(hn::Add(lanes.at[h], corner),
                                          hn::And(hn::VecFromMask(d16, cu[h]), hn::Set(d16, 16))),
                                  hn::VecFromMask(d16, cv[h]));
            }
            const V8 at = PackHalves<false>(at16[0], at16[1]);
            const V8 c = Pick(src.pic + uo * src.h + vo, src.h, cols, at);

            M8 visible = src.mask ? hn::Ne(c, hn::Set(d8, 0xFF)) : hn::FirstN(d8, kLanes);
            if (umin < 0 || umax >= src.w || vmin < 0 || vmax >= src.h) {
                // Lanes outside the tile are not drawn.
                M16 in[2];
                for (int h = 0; h < 2; h++) {
                    const V16 u = hn::Sub(hn::Add(hn::Set(d16, int16_t(uw)), lanes.wholeU[h]),
                                          hn::VecFromMask(d16, cu[h]));
                    const V16 v = hn::Sub(hn::Add(hn::Set(d16, int16_t(vw)), lanes.wholeV[h]),
                                          hn::VecFromMask(d16, cv[h]));
                    const V16 none = hn::Set(d16, int16_t(-1));
                    in[h] =
                        hn::And(hn::And(hn::Gt(u, none), hn::Lt(u, hn::Set(d16, int16_t(src.w)))),
                                hn::And(hn::Gt(v, none), hn::Lt(v, hn::Set(d16, int16_t(src.h)))));
                }
                visible = hn::And(visible,
                                  hn::MaskFromVec(PackHalves<true>(hn::VecFromMask(d16, in[0]),
                                                                   hn::VecFromMask(d16, in[1]))));
            }

            V8 out = shader.Shade(c);
            uint8_t* const d = rowStart + x;
            const int32_t across = std::min(l.x1 - x + 1, kWide);
            if (rows == kTall && across == kWide) {
                if (src.blend == kOpaque && hn::AllTrue(d8, visible)) {
                    StoreRows<kWide>(d8, out, d, pitch);
                    continue;
                }
                const V8 screen = LoadRows<kWide>(d8, d, pitch);
                if (src.blend != kOpaque) out = shader.Blend(out, screen);
                StoreRows<kWide>(d8, hn::IfThenElse(visible, out, screen), d, pitch);
                continue;
            }
            // At the draw's right or bottom edge: only its own pixels are touched.
            for (int32_t k = 0; k < rows; k++)
                std::memcpy(edge + k * kWide, d + int64_t(k) * pitch, size_t(across));
            const V8 screen = hn::Load(d8, edge);
            if (src.blend != kOpaque) out = shader.Blend(out, screen);
            hn::Store(hn::IfThenElse(visible, out, screen), d8, edge);
            for (int32_t k = 0; k < rows; k++)
                std::memcpy(d + int64_t(k) * pitch, edge + k * kWide, size_t(across));
        }
    }
}

// The span, in 16.16, of the tile positions of a block `wide` across.
int64_t BlockSpan(int32_t wide, int64_t across, int64_t down) {
    return (wide - 1) * std::abs(across) + (int32_t(kLanes) / wide - 1) * std::abs(down);
}

// Turned draws in blocks whose pixels come from 16 x 16 tile pixels, in the
// block shape that needs the fewest tile columns; false when no shape fits
// (steps across and down adding up to about 2.0 at most) or the tile is
// under 16 pixels tall or over 8192 either way.
bool DrawBlocks(uint8_t* base, const Layout& l, const Source& src) {
    if (src.h < 16 || src.w > 8192 || src.h > 8192) return false;
    int32_t best = 0;
    int64_t cost = 0;
    for (int32_t wide : {4, 8, 16}) {
        if (wide > int32_t(kLanes) || int32_t(kLanes) / wide > 16) continue;
        const int64_t u = BlockSpan(wide, l.dudx, l.dudy), v = BlockSpan(wide, l.dvdx, l.dvdy);
        if (u > 15 * 65536 || v > 15 * 65536) continue;
        // A window column costs a load and three steps, a row of the block a load, a
        // store and their moves.
        const int64_t c = 4 * (u / 65536 + 2) + 6 * (int64_t(kLanes) / wide);
        if (!best || c < cost) {
            best = wide;
            cost = c;
        }
    }
    switch (best) {
        case 4:
            Blocks<4>(base, l, src);
            return true;
        case 8:
            Blocks<8>(base, l, src);
            return true;
        case 16:
            Blocks<16>(base, l, src);
            return true;
    }
    return false;
}

#if HWY_TARGET == HWY_AVX3_DL
// Rows of a column block: 16, fewer when their sources lie more than 64 bytes apart.
constexpr int32_t kColumnRows = 16;

// How many rows a block of vlineasm4's four columns takes, so that a
// column's pixels in it come from 64 bytes; 0 when the columns do not step
// alike (position, step and shade table), step backwards, or their
// positions wrap.
int32_t ColumnRows(int32_t count, int32_t shift) {
    for (int c = 1; c < 4; c++)
        if (vplce[c] != vplce[0] || vince[c] != vince[0] || palookupoffse[c] != palookupoffse[0])
            return 0;
    const uint64_t step = uint64_t(vince[0]);
    if (vince[0] < 0 || (uint64_t(uint32_t(vplce[0])) + uint64_t(count - 1) * step) >> 32) return 0;
    // The rows' sources span (rows - 1) * step >> shift bytes, plus two for the fractions.
    const uint64_t most = uint64_t(62) << shift;
    return step == 0 || (kColumnRows - 1) * step <= most ? kColumnRows : int32_t(1 + most / step);
}

// Up to four rows of four pixels from the lanes of `four`, `pitch` apart.
HWY_INLINE void PutRows(uint8_t* p, __m128i four, int32_t rows, int32_t pitch) {
    _mm_storeu_si32(p, four);
    if (rows > 1) _mm_storeu_si32(p + pitch, _mm_srli_si128(four, 4));
    if (rows > 2) _mm_storeu_si32(p + 2 * pitch, _mm_srli_si128(four, 8));
    if (rows > 3) _mm_storeu_si32(p + 3 * pitch, _mm_srli_si128(four, 12));
}

// The four columns in blocks: each column's bytes loaded, picked row by row
// into (row, column) order, shaded 64 at a time and stored row by row.
bool Columns(int32_t count, uint8_t* p, int32_t pitch, int32_t shift) {
    const int32_t rows = ColumnRows(count, shift);
    if (rows < 4) return false;
    const Shader shader(palookupoffse[0], nullptr, kOpaque, false);
    const uint32_t step = uint32_t(vince[0]);
    const __m512i steps =
        _mm512_mullo_epi32(_mm512_set1_epi32(int32_t(step)),
                           _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i by = _mm_cvtsi32_si128(shift);
    // Lane 4 * row + column takes the low byte of the row's offset; odd
    // columns from the second source.
    const __m512i toLanes =
        _mm512_set_epi32(0x3C3C3C3C, 0x38383838, 0x34343434, 0x30303030, 0x2C2C2C2C, 0x28282828,
                         0x24242424, 0x20202020, 0x1C1C1C1C, 0x18181818, 0x14141414, 0x10101010,
                         0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000);
    const __m512i odd = _mm512_set1_epi32(0x40004000);
    const __mmask64 high = 0xCCCCCCCCCCCCCCCCull;  // columns 2 and 3

    uint32_t pos = uint32_t(vplce[0]);
    for (int32_t row = 0; row < count; row += rows) {
        const int32_t n = count - row < rows ? count - row : rows;
        const uint32_t first = pos >> shift;
        const uint32_t span = ((pos + uint32_t(n - 1) * step) >> shift) - first + 1;
        const __m512i at = _mm512_sub_epi32(
            _mm512_srl_epi32(_mm512_add_epi32(_mm512_set1_epi32(int32_t(pos)), steps), by),
            _mm512_set1_epi32(int32_t(first)));
        const __m512i pick = _mm512_or_si512(_mm512_permutexvar_epi8(toLanes, at), odd);
        const __mmask64 bytes = span >= 64 ? ~__mmask64(0) : (__mmask64(1) << span) - 1;
        __m512i from[4];
        for (int c = 0; c < 4; c++) from[c] = _mm512_maskz_loadu_epi8(bytes, bufplce[c] + first);
        const __m512i c =
            _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(from[0], pick, from[1]),
                                   _mm512_permutex2var_epi8(from[2], pick, from[3]));
        const __m512i shaded = shader.Shade(V8{c}).raw;
        const __m128i quarters[4] = {
            _mm512_castsi512_si128(shaded), _mm512_extracti32x4_epi32(shaded, 1),
            _mm512_extracti32x4_epi32(shaded, 2), _mm512_extracti32x4_epi32(shaded, 3)};
        for (int32_t i = 0; i < n; i += 4)
            PutRows(p + (row + i) * pitch, quarters[i / 4], n - i, pitch);
        pos += uint32_t(n) * step;
    }
    for (int c = 0; c < 4; c++) vplce[c] = int32_t(pos);
    return true;
}
#else
bool Columns(int32_t, uint8_t*, int32_t, int32_t) {
    return false;  // the block needs byte permutes across vectors: the loop draws
}
#endif

// Translucent draws gain from the kernels only where a shade lookup is one
// permute: their table is read by gathers.
const KernelSet kSet{LineRows, CopyRows, Transpose, DrawBlocks, Columns, HWY_TARGET == HWY_AVX3_DL};
#endif  // HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
}  // namespace HWY_NAMESPACE
}  // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace {

const KernelSet* gSet;  // of the target in use; null for the portable renderer

// The instruction sets the kernels are compiled for, worst first.
struct Kernels {
    int64_t target;
    const KernelSet* set;
};
const Kernels kKernels[] = {{HWY_SSE4, &engine::N_SSE4::kSet},
                            {HWY_AVX2, &engine::N_AVX2::kSet},
                            {HWY_AVX3, &engine::N_AVX3::kSet},
                            {HWY_AVX3_DL, &engine::N_AVX3_DL::kSet}};

// The CPU's feature bits (cpuid leaves 1 and 7) and the register state the
// system saves (XCR0).
struct Cpu {
    uint32_t ecx1 = 0, ebx7 = 0, ecx7 = 0;
    uint64_t xcr0 = 0;
    bool Has(uint32_t word, std::initializer_list<int> bits) const {
        for (int b : bits)
            if (!(word >> b & 1)) return false;
        return true;
    }
};

Cpu ReadCpu() {
    Cpu cpu;
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) cpu.ecx1 = c;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        cpu.ebx7 = b;
        cpu.ecx7 = c;
    }
    if (cpu.ecx1 >> 27 & 1) {  // OSXSAVE: XCR0 can be read
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        cpu.xcr0 = uint64_t(hi) << 32 | lo;
    }
    return cpu;
}

// Whether the CPU, and the system for the wide registers, runs every
// extension the target's code is compiled with.
bool Runs(int64_t target) {
    static const Cpu cpu = ReadCpu();
    // ssse3, sse4.1, sse4.2, pclmul, aes
    const bool sse4 = cpu.Has(cpu.ecx1, {9, 19, 20, 1, 25});
    // avx, fma, f16c; avx2, bmi, bmi2; the ymm registers saved
    const bool avx2 = sse4 && cpu.Has(cpu.ecx1, {28, 12, 29}) && cpu.Has(cpu.ebx7, {5, 3, 8}) &&
                      (cpu.xcr0 & 0x6) == 0x6;
    // avx512f, dq, bw, vl; the opmask and zmm registers saved
    const bool avx3 = avx2 && cpu.Has(cpu.ebx7, {16, 17, 30, 31}) && (cpu.xcr0 & 0xE0) == 0xE0;
    // avx512vbmi, vbmi2, vaes, vpclmulqdq, vnni, bitalg, vpopcntdq
    const bool dl = avx3 && cpu.Has(cpu.ecx7, {1, 6, 9, 10, 11, 12, 14});
    switch (target) {
        case HWY_SSE4:
            return sse4;
        case HWY_AVX2:
            return avx2;
        case HWY_AVX3:
            return avx3;
        case HWY_AVX3_DL:
            return dl;
    }
    return false;
}

}  // namespace

void kernelLineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n, const uint8_t* lines,
                    const uint8_t* shaded, int32_t stride, int64_t p0, int64_t dp, int32_t len,
                    int64_t s0, int64_t ds, const Source& src) {
    gSet->lineRows(d, pitch, rows, n, lines, shaded, stride, p0, dp, len, s0, ds, src);
}

void kernelCopyRows(uint8_t* d, int32_t step, int32_t rows, int32_t n, const Source& src,
                    int32_t u0, int32_t du, int32_t v0) {
    gSet->copyRows(d, step, rows, n, src, u0, du, v0);
}

void kernelTranspose(uint8_t* out, uint8_t* shaded, int32_t pitch, const Source& src, int32_t u0,
                     int32_t cols, int32_t v0, int32_t rows) {
    gSet->transpose(out, shaded, pitch, src, u0, cols, v0, rows);
}

bool kernelBlocks(uint8_t* base, const Layout& l, const Source& src) {
    return gSet->blocks(base, l, src);
}

bool kernelColumns(int32_t count, uint8_t* p, int32_t pitch, int32_t shift) {
    return gSet->columns(count, p, pitch, shift);
}

bool kernelBlends() {
    return gSet->blends;
}

std::vector<int64_t> engTargets() {
    std::vector<int64_t> targets{kPortable};
    for (const Kernels& k : kKernels)
        if (Runs(k.target)) targets.push_back(k.target);
    return targets;
}

const char* engTargetName(int64_t target) {
    return target == kPortable ? "portable" : hwy::TargetName(target);
}

void engUseTarget(int64_t target) {
    engTarget = target;
    gSet = nullptr;
    for (const Kernels& k : kKernels)
        if (k.target == target) gSet = k.set;
}
#endif  // HWY_ONCE
