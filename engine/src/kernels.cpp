// The renderer's vector kernels, written once and compiled by Highway for
// SSE4, AVX2, AVX-512 (AVX3) and AVX-512 with VBMI (AVX3_DL); the one in use
// is picked at run time.
//
// Highway 1.0.3 has no byte permute across a whole vector or two (VBMI's
// vpermb, vpermi2b), so on AVX3_DL the shade lookup and the blocks of turned
// draws are written with its intrinsics; the other targets shade through 16
// in-block byte shuffles and leave turned draws to the portable renderer,
// whose plain loads beat their gathers.
#define HWY_WANT_AVX3_DL
#define HWY_DISABLED_TARGETS HWY_SSSE3
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// clang-format off
#include <hwy/highway.h>
// clang-format on

#include <algorithm>
#include <cstring>

#include "internal.h"
#include "kernels.h"
#include "target.h"

HWY_BEFORE_NAMESPACE();
namespace engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// The build's baseline, one pixel per vector: never offered by engTargets,
// where the portable renderer serves instead.
void LineRows(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, const uint8_t*, int32_t, int64_t,
              int64_t, int32_t, int64_t, int64_t, const Source&) {
    HWY_ABORT("no kernels for %s", hwy::TargetName(HWY_TARGET));
}
void CopyRows(uint8_t*, int32_t, int32_t, int32_t, const Source&, int32_t, int32_t, int32_t) {
    HWY_ABORT("no kernels for %s", hwy::TargetName(HWY_TARGET));
}
void Transpose(uint8_t*, uint8_t*, int32_t, const Source&, int32_t, int32_t, int32_t, int32_t) {
    HWY_ABORT("no kernels for %s", hwy::TargetName(HWY_TARGET));
}
bool DrawBlocks(uint8_t*, const Layout&, const Source&) {
    HWY_ABORT("no kernels for %s", hwy::TargetName(HWY_TARGET));
}
bool Blends() {
    HWY_ABORT("no kernels for %s", hwy::TargetName(HWY_TARGET));
}
#else
using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;
using M8 = hn::Mask<D8>;
using D32 = hn::Repartition<int32_t, D8>;
using V32 = hn::Vec<D32>;
using DH = hn::Half<D8>;
using DQ = hn::Half<DH>;  // a quarter vector of bytes, one per 32-bit lane
constexpr size_t kLanes = hn::MaxLanes(D8());
constexpr size_t kBlocks = kLanes / 16;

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
    explicit Shader(const Source& src) : trans_(src.trans), blend_(src.blend), mask_(src.mask) {
        const D8 d8;
        for (size_t k = 0; k < std::size(table_); k++)
            table_[k] = kWhole ? hn::LoadU(d8, src.shade + k * kLanes)
                               : hn::LoadDup128(d8, src.shade + 16 * k);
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
        const V8 low = hn::And(c, hn::Set(d8, 0x0F)), high = hn::And(c, hn::Set(d8, 0xF0));
        V8 out = hn::TableLookupBytes(table_[0], low);
        for (int k = 1; k < 16; k++)
            out = hn::IfThenElse(hn::Eq(high, hn::Set(d8, uint8_t(k << 4))),
                                 hn::TableLookupBytes(table_[k], low), out);
        return out;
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

#if HWY_TARGET == HWY_AVX3_DL
inline __mmask64 FirstLanes(int64_t n) {
    return n >= 64 ? ~__mmask64(0) : n <= 0 ? 0 : (__mmask64(1) << n) - 1;
}

// The low bytes of four 16-lane vectors, lane order kept.
inline __m512i Pack(const __m512i v[4]) {
    __m512i r = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(v[0]));
    r = _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[1]), 1);
    r = _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[2]), 2);
    return _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[3]), 3);
}

// Blocks of kWide x (64 / kWide) pixels; lane j is pixel (j % kWide, j / kWide).
template <int kWide>
void Blocks(uint8_t* base, const Layout& l, const Source& src, const Shader& shader) {
    constexpr int kTall = 64 / kWide;
    __m512i offU[4], offV[4];
    const __m512i m = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int q = 0; q < 4; q++) {
        const __m512i j = _mm512_add_epi32(m, _mm512_set1_epi32(16 * q));
        const __m512i across = _mm512_and_si512(j, _mm512_set1_epi32(kWide - 1));
        const __m512i down = _mm512_srli_epi32(j, kWide == 8 ? 3 : 4);
        offU[q] = _mm512_add_epi32(_mm512_mullo_epi32(across, _mm512_set1_epi32(int32_t(l.dudx))),
                                   _mm512_mullo_epi32(down, _mm512_set1_epi32(int32_t(l.dudy))));
        offV[q] = _mm512_add_epi32(_mm512_mullo_epi32(across, _mm512_set1_epi32(int32_t(l.dvdx))),
                                   _mm512_mullo_epi32(down, _mm512_set1_epi32(int32_t(l.dvdy))));
    }
    const __m512i limitU = _mm512_set1_epi32(int32_t(l.limitU));
    const __m512i limitV = _mm512_set1_epi32(int32_t(l.limitV));
    // The tile positions of a block's pixels lie within these of its corner.
    auto lowest = [](int64_t a, int64_t b) { return (a < 0 ? a : 0) + (b < 0 ? b : 0); };
    auto highest = [](int64_t a, int64_t b) { return (a > 0 ? a : 0) + (b > 0 ? b : 0); };
    const int64_t ax = (kWide - 1) * l.dudx, ay = (kTall - 1) * l.dudy;
    const int64_t bx = (kWide - 1) * l.dvdx, by = (kTall - 1) * l.dvdy;
    const int64_t uDown = lowest(ax, ay), uUp = highest(ax, ay);
    const int64_t vDown = lowest(bx, by), vUp = highest(bx, by);
    const __mmask64 rowLanes = kWide == 8 ? 0x0101010101010101ull : 0x0001000100010001ull;
    const __mmask64 firstRow = (__mmask64(1) << kWide) - 1;

    const int32_t pitch = l.pitch;
    int64_t rowU = l.u0, rowV = l.v0;
    for (int32_t y = l.y0; y <= l.y1; y += kTall, rowU += kTall * l.dudy, rowV += kTall * l.dvdy) {
        const int32_t rows = l.y1 - y + 1 < kTall ? l.y1 - y + 1 : kTall;
        uint8_t* const rowStart = base + int64_t(y) * pitch;
        int64_t ub = rowU, vb = rowV;
        for (int32_t x = l.x0; x <= l.x1; x += kWide, ub += kWide * l.dudx, vb += kWide * l.dvdx) {
            const int64_t umin = (ub + uDown) >> 16, umax = (ub + uUp) >> 16;
            const int64_t vmin = (vb + vDown) >> 16, vmax = (vb + vUp) >> 16;
            if (umax < 0 || umin >= src.w || vmax < 0 || vmin >= src.h) continue;

            const int32_t cols = l.x1 - x + 1 < kWide ? l.x1 - x + 1 : kWide;
            __mmask64 lanes = FirstLanes(kWide * rows) & (FirstLanes(cols) * rowLanes);
            const bool within = umin >= 0 && umax < src.w && vmin >= 0 && vmax < src.h;
            __m512i u[4], v[4];
            for (int q = 0; q < 4; q++) {
                u[q] = _mm512_add_epi32(_mm512_set1_epi32(int32_t(ub)), offU[q]);
                v[q] = _mm512_add_epi32(_mm512_set1_epi32(int32_t(vb)), offV[q]);
                if (within) continue;
                // Negative positions compare as large unsigned values.
                const __mmask16 inside =
                    _mm512_cmplt_epu32_mask(u[q], limitU) & _mm512_cmplt_epu32_mask(v[q], limitV);
                lanes &= ~(__mmask64(__mmask16(~inside)) << (16 * q));
            }
            if (!lanes) continue;

            // 16 columns of 16 rows from (uo, vo): byte 16 c + r of the window.
            const int32_t uo = int32_t(umin > 0 ? umin : 0), vo = int32_t(vmin > 0 ? vmin : 0);
            const uint8_t* corner = src.pic + int64_t(uo) * src.h + vo;
            __m128i column[16];
            if (uo + 16 <= src.w && vo + 16 <= src.h) {
                for (int c = 0; c < 16; c++)
                    column[c] =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(corner + c * src.h));
            } else {
                const __mmask16 inColumn = __mmask16(FirstLanes(src.h - vo));
                for (int c = 0; c < 16; c++)
                    column[c] = uo + c < src.w ? _mm_maskz_loadu_epi8(inColumn, corner + c * src.h)
                                               : _mm_setzero_si128();
            }
            __m512i window[4];
            for (int q = 0; q < 4; q++) {
                window[q] = _mm512_castsi128_si512(column[4 * q]);
                window[q] = _mm512_inserti32x4(window[q], column[4 * q + 1], 1);
                window[q] = _mm512_inserti32x4(window[q], column[4 * q + 2], 2);
                window[q] = _mm512_inserti32x4(window[q], column[4 * q + 3], 3);
            }
            const __m512i uoVec = _mm512_set1_epi32(uo), voVec = _mm512_set1_epi32(vo);
            __m512i at[4];
            for (int q = 0; q < 4; q++)
                at[q] = _mm512_add_epi32(
                    _mm512_slli_epi32(_mm512_sub_epi32(_mm512_srli_epi32(u[q], 16), uoVec), 4),
                    _mm512_sub_epi32(_mm512_srli_epi32(v[q], 16), voVec));
            const __m512i index = Pack(at);
            const __m512i c = _mm512_mask_blend_epi8(
                _mm512_movepi8_mask(index), _mm512_permutex2var_epi8(window[0], index, window[1]),
                _mm512_permutex2var_epi8(window[2], index, window[3]));
            const __mmask64 visible =
                src.mask ? lanes & _mm512_cmpneq_epi8_mask(c, _mm512_set1_epi8(-1)) : lanes;
            __m512i out = shader.Shade(V8{c}).raw;
            // Row k of the block is lanes kWide k .. kWide (k + 1) - 1.
            uint8_t* const row = rowStart + x;
            if (src.blend != kOpaque) {
                __m512i screen = _mm512_setzero_si512();
                for (int k = 0; k < rows; k++)
                    screen = _mm512_mask_loadu_epi8(screen, visible & (firstRow << (kWide * k)),
                                                    row + int64_t(k) * pitch - kWide * k);
                out = shader.Blend(V8{out}, V8{screen}).raw;
            }
            for (int k = 0; k < rows; k++)
                _mm512_mask_storeu_epi8(row + int64_t(k) * pitch - kWide * k,
                                        visible & (firstRow << (kWide * k)), out);
        }
    }
}

// Whether blocks of kWide across take their pixels from 16 x 16 tile pixels.
template <int kWide>
bool BlocksFit(const Layout& l) {
    auto span = [](int64_t a, int64_t b) {
        return (kWide - 1) * (a < 0 ? -a : a) + (64 / kWide - 1) * (b < 0 ? -b : b);
    };
    return span(l.dudx, l.dudy) <= 15 * 65536 && span(l.dvdx, l.dvdy) <= 15 * 65536;
}

// Turned draws in blocks of 64 pixels, each picked from 16 x 16 tile
// pixels by byte permutes across two vectors, which Highway 1.0.3 lacks:
// written for this target alone. False when the draw does not fit: a block
// must take its pixels from 16 x 16 tile pixels (steps across and down adding
// up to about 2.0 at most), and the tile be 8192 x 8192 at most.
bool DrawBlocks(uint8_t* base, const Layout& l, const Source& src) {
    if (!BlocksFit<8>(l) || src.w > 8192 || src.h > 8192) return false;
    const Shader shader(src);
    if (BlocksFit<16>(l))
        Blocks<16>(base, l, src, shader);
    else
        Blocks<8>(base, l, src, shader);
    return true;
}
#else
bool DrawBlocks(uint8_t*, const Layout&, const Source&) {
    return false;  // no permutes across vectors here; gathers lose to plain loads
}
#endif

// Whether translucent draws gain from the kernels: their table is read by
// gathers, which with the shading beat plain loads only where a shade
// lookup is one permute.
bool Blends() {
    return HWY_TARGET == HWY_AVX3_DL;
}
#endif  // HWY_TARGET == HWY_SCALAR
}  // namespace HWY_NAMESPACE
}  // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine {
HWY_EXPORT(LineRows);
HWY_EXPORT(CopyRows);
HWY_EXPORT(Transpose);
HWY_EXPORT(DrawBlocks);
HWY_EXPORT(Blends);
}  // namespace engine

void kernelLineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n, const uint8_t* lines,
                    const uint8_t* shaded, int32_t stride, int64_t p0, int64_t dp, int32_t len,
                    int64_t s0, int64_t ds, const Source& src) {
    HWY_DYNAMIC_DISPATCH(engine::LineRows)
    (d, pitch, rows, n, lines, shaded, stride, p0, dp, len, s0, ds, src);
}

void kernelCopyRows(uint8_t* d, int32_t step, int32_t rows, int32_t n, const Source& src,
                    int32_t u0, int32_t du, int32_t v0) {
    HWY_DYNAMIC_DISPATCH(engine::CopyRows)(d, step, rows, n, src, u0, du, v0);
}

void kernelTranspose(uint8_t* out, uint8_t* shaded, int32_t pitch, const Source& src, int32_t u0,
                     int32_t cols, int32_t v0, int32_t rows) {
    HWY_DYNAMIC_DISPATCH(engine::Transpose)(out, shaded, pitch, src, u0, cols, v0, rows);
}

bool kernelBlocks(uint8_t* base, const Layout& l, const Source& src) {
    return HWY_DYNAMIC_DISPATCH(engine::DrawBlocks)(base, l, src);
}

bool kernelBlends() {
    return HWY_DYNAMIC_DISPATCH(engine::Blends)();
}

std::vector<int64_t> engTargets() {
    std::vector<int64_t> targets{kPortable};
    // Highway's list runs best first, and holds only the target in use while one is chosen.
    hwy::SetSupportedTargetsForTest(0);
    const std::vector<int64_t> cpu = hwy::SupportedAndGeneratedTargets();
    hwy::SetSupportedTargetsForTest(engTarget);
    // Its plain C++ targets are the portable renderer's job.
    for (auto t = cpu.rbegin(); t != cpu.rend(); ++t)
        if (*t != HWY_EMU128 && *t != HWY_SCALAR) targets.push_back(*t);
    return targets;
}

const char* engTargetName(int64_t target) {
    return target == kPortable ? "portable" : hwy::TargetName(target);
}

void engUseTarget(int64_t target) {
    engTarget = target;
    hwy::SetSupportedTargetsForTest(target);
}
#endif  // HWY_ONCE
