/*
 * Draws runs, rows and blocks of tile pixels 64 at a time with AVX-512 byte vectors. The drawing
 * kernels build a Shader from the Source, bring 64 tile colours into one register by masked loads,
 * byte permutes or gathers, then look up the shade row and store under a lane mask. That mask
 * carries both the edges of the draw and the transparent pixels, so no tail loops are needed.
 * Tiles lie column by column, pixel (u, v) at u * h + v, and positions are 16.16 fixed point. The
 * CPU must have all four features that engTargets tests before a kernel runs, and simdBlocks
 * relies on simdBlocksFit having held for the same draw.
 */
#include "simd.h"

#include <immintrin.h>

#include "engine/build.h"
#include "internal.h"
#include "target.h"

// GCC 12 takes the undefined first operand inside some AVX-512 intrinsics
// for a use of an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define SIMD_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace {
constexpr int64_t kAvx512 = 1;
}

// The kernels are compiled for all four features together, so a CPU lacking just one of them gets
// the portable target alone. Portable comes first in either list.
std::vector<int64_t> engTargets() {
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return {kPortable, kAvx512};
    return {kPortable};
}

const char* engTargetName(int64_t target) {
    return target == kPortable ? "portable" : "AVX-512";
}

// The value is stored as given, with no check against the CPU, so callers should pass one that
// engTargets returned.
void engUseTarget(int64_t target) {
    engTarget = target;
}

namespace {

// A mask of the lowest n lanes: n = 5 gives 0x1F. Callers pass whatever count remains, so n may be
// above 64 or negative; 64 is handled apart because shifting a 64-bit value by 64 is undefined.
SIMD_TARGET inline __mmask64 FirstLanes(int64_t n) {
    return n >= 64 ? ~__mmask64(0) : n <= 0 ? 0 : (__mmask64(1) << n) - 1;
}

// The low bytes of four 16-lane vectors, lane order kept.
SIMD_TARGET inline __m512i Pack(const __m512i v[4]) {
    // The conversion truncates each 32-bit lane, so callers may leave anything above the low byte.
    // Vector q ends up in bytes 16 q .. 16 q + 15.
    __m512i r = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(v[0]));
    r = _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[1]), 1);
    r = _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[2]), 2);
    return _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[3]), 3);
}

// A shade table row in registers, and the store of 64 shaded pixels.
struct Shader {
    // The 256 shade entries, 64 to a register: t0 holds colours 0..63, t3 holds 192..255.
    __m512i t0, t1, t2, t3;
    // Read only when blend is not kOpaque.
    const uint8_t* trans;
    int blend;
    bool mask;

    SIMD_TARGET explicit Shader(const Source& src)
        : t0(_mm512_loadu_si512(src.shade)),
          t1(_mm512_loadu_si512(src.shade + 64)),
          t2(_mm512_loadu_si512(src.shade + 128)),
          t3(_mm512_loadu_si512(src.shade + 192)),
          trans(src.trans),
          blend(src.blend),
          mask(src.mask) {}

    // Lanes of `lanes` of the colours c, shaded and blended, at d; colour 255
    // skipped when masked.
    SIMD_TARGET void Store(uint8_t* d, __m512i c, __mmask64 lanes) const {
        // Transparency is decided on the tile colour, before shading, so a colour that the shade
        // row turns into 255 is still drawn.
        const __mmask64 visible = Visible(c, lanes);
        __m512i out = Shade(c);
        // The screen is read under the same mask as the store. Masked-out bytes raise no fault, so
        // a span may end right at the end of the buffer.
        if (blend != kOpaque) out = Blend(out, _mm512_maskz_loadu_epi8(visible, d), visible);
        _mm512_mask_storeu_epi8(d, visible, out);
    }
    SIMD_TARGET __m512i Shade(__m512i c) const {
        // The permute uses the low seven bits of each colour: bit 6 picks the register, bits 0..5
        // the byte. Bit 7 is ignored here and chooses between the two results below. Colour 200 is
        // 128 + 64 + 8, so it takes byte 8 of t3, which is shade entry 192 + 8.
        const __m512i lo = _mm512_permutex2var_epi8(t0, c, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, c, t3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), lo, hi);
    }
    SIMD_TARGET __mmask64 Visible(__m512i c, __mmask64 lanes) const {
        return mask ? lanes & _mm512_cmpneq_epi8_mask(c, _mm512_set1_epi8(-1)) : lanes;
    }
    // The translucency table at (high byte, low byte) of 64 pixel pairs: each
    // lane gathers the aligned four bytes holding its entry, which lie inside
    // the table, and shifts its byte down.
    SIMD_TARGET __m512i Blend(__m512i sprite, __m512i screen, __mmask64 lanes) const {
        // The table is not symmetric in its two indices: kOver puts the screen colour in the high
        // byte, the other blend puts the sprite there.
        const __m512i high = blend == kOver ? screen : sprite;
        const __m512i low = blend == kOver ? sprite : screen;
        const __m512i three = _mm512_set1_epi32(3);
        __m512i g[4];
        for (int q = 0; q < 4; q++) {
            const __m512i at =
                _mm512_or_si512(_mm512_slli_epi32(_mm512_cvtepu8_epi32(Quarter(high, q)), 8),
                                _mm512_cvtepu8_epi32(Quarter(low, q)));
            // Lanes not drawn are left out of the gather and yield 0. For entry 0x1236 the word at
            // 0x1234 is read and shifted down by 2 * 8 = 16 bits, the wanted byte being the third
            // in little-endian order. Pack then drops the bytes above it.
            const __m512i word =
                _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), __mmask16(lanes >> (16 * q)),
                                            _mm512_andnot_si512(three, at), trans, 1);
            g[q] = _mm512_srlv_epi32(word, _mm512_slli_epi32(_mm512_and_si512(at, three), 3));
        }
        return Pack(g);
    }
    // The extract instruction takes its lane number as a compile-time constant, hence a case for
    // each q.
    SIMD_TARGET static __m128i Quarter(__m512i v, int q) {
        switch (q) {
            case 0:
                return _mm512_castsi512_si128(v);
            case 1:
                return _mm512_extracti32x4_epi32(v, 1);
            case 2:
                return _mm512_extracti32x4_epi32(v, 2);
            default:
                return _mm512_extracti32x4_epi32(v, 3);
        }
    }
};

// The address p + offset without forming a pointer outside the buffer.
inline const uint8_t* At(const uint8_t* p, int64_t offset) {
    // Unsigned arithmetic wraps, so a negative offset moves the address back as expected.
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(offset));
}
inline uint8_t* At(uint8_t* p, int64_t offset) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(offset));
}

// 16.16 positions p0 + k * dp of lanes k = 0..15, in 32 bits: exact where the
// true value fits, which it does for every pixel drawn.
SIMD_TARGET inline __m512i Lanes(int64_t p0, int64_t dp) {
    const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Both terms are cut to 32 bits and the sum wraps modulo 2^32, so lanes past the end of a span
    // may hold nonsense; callers must mask them off.
    return _mm512_add_epi32(_mm512_set1_epi32(int32_t(p0)),
                            _mm512_mullo_epi32(k, _mm512_set1_epi32(int32_t(dp))));
}

SIMD_TARGET void LineSpan(uint8_t* d, int32_t n, const uint8_t* line, int32_t len, int64_t s0,
                          int64_t ds, const Shader& shader) {
    if (ds == 65536 || ds == -65536) {  // one to one, forward or backward
        // The set intrinsic lists the highest lane first, so lane 0 gets index 63 and lane j gets
        // 63 - j.
        const __m512i reverse = _mm512_set_epi8(
            0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
            24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
            46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63);
        const int64_t first = s0 >> 16;
        for (int32_t i = 0; i < n; i += 64) {
            const __mmask64 lanes = FirstLanes(n - i);
            if (ds > 0) {
                // The load is masked to the pixels left, so nothing beyond the last position of
                // the span is read.
                shader.Store(d + i, _mm512_maskz_loadu_epi8(lanes, line + first + i), lanes);
            } else {
                // Lane j takes byte 63 - j of the 64 bytes ending at the lane 0 position.
                const int64_t base = first - i - 63;
                // Two groups of bytes are left unread: those before the line's start, and those
                // that only lanes past the span would take. With first = 9 and 10 pixels in all,
                // base is -54; both terms drop bytes 0..53, leaving 54..63, which are line
                // positions 0..9. Lane 0 then takes byte 63, position 9.
                const __mmask64 valid = ~FirstLanes(-base) & ~FirstLanes(64 - (n - i));
                const __m512i run = _mm512_maskz_loadu_epi8(valid, At(line, base));
                shader.Store(d + i, _mm512_permutexvar_epi8(reverse, run), lanes);
            }
        }
        return;
    }
    // Positions advance by a whole vector of 64 lanes at a time. In this path |ds| is not 1.0, so
    // each lane needs its own index.
    const __m512i step = _mm512_set1_epi32(int32_t(64 * ds));
    __m512i p[4];
    for (int q = 0; q < 4; q++) p[q] = Lanes(s0 + 16 * q * ds, ds);
    for (int32_t i = 0; i < n; i += 64) {
        const __mmask64 lanes = FirstLanes(n - i);
        // Only drawn lanes may decide the window: counting those past the span could put its start
        // before the line.
        const int32_t last = (n - i < 64 ? n - i : 64) - 1;
        // The positions of 64 lanes lie within 64 bytes from the lowest of them.
        const int64_t first = (s0 + i * ds) >> 16, end = (s0 + (i + last) * ds) >> 16;
        // With a negative ds the last lane has the lowest position, so either end may be the base.
        const int32_t base = int32_t(first < end ? first : end);
        const __m512i b = _mm512_set1_epi32(base);
        __m512i rel[4];
        for (int q = 0; q < 4; q++) {
            // For drawn lanes this is 0..63, a byte number within the window. Other lanes may give
            // any value; the permute uses six bits of it and the store discards the result.
            rel[q] = _mm512_sub_epi32(_mm512_srli_epi32(p[q], 16), b);
            p[q] = _mm512_add_epi32(p[q], step);
        }
        // Near the end of the line fewer than 64 bytes remain, and the mask keeps the load within
        // len.
        const __m512i window = _mm512_maskz_loadu_epi8(FirstLanes(len - base), line + base);
        shader.Store(d + i, _mm512_permutexvar_epi8(Pack(rel), window), lanes);
    }
}

}  // namespace

SIMD_TARGET void simdLineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n,
                              const uint8_t* lines, int32_t stride, int64_t p0, int64_t dp,
                              int32_t len, int64_t s0, int64_t ds, const Source& src) {
    const Shader shader(src);
    for (int32_t t = 0; t < rows; t++, d += pitch)
        LineSpan(d, n, lines + ((p0 + t * dp) >> 16) * stride, len, s0, ds, shader);
}

namespace {

// Blocks of kWide x (64 / kWide) pixels; lane j is pixel (j % kWide, j / kWide).
template <int kWide>
SIMD_TARGET void Blocks(uint8_t* base, const Layout& l, const Source& src, const Shader& shader) {
    // A block is 8 x 8 or 16 x 4 pixels, filling the 64 lanes either way.
    constexpr int kTall = 64 / kWide;
    __m512i offU[4], offV[4];
    const __m512i m = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int q = 0; q < 4; q++) {
        // Lane number j split into its column and row of the block: for kWide = 16, lane 35 is
        // column 3 of row 2. The offsets from the block's corner are the same for every block, so
        // they are worked out once.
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
    // Positions change linearly across and down, so the extremes lie at the block's corners. With
    // kWide = 8, dudx = 1.0 and dudy = -0.5, u reaches from 3.5 below the corner's position to 7.0
    // above it.
    const int64_t uDown = lowest(ax, ay), uUp = highest(ax, ay);
    const int64_t vDown = lowest(bx, by), vUp = highest(bx, by);
    // One bit at the start of each block row. Multiplying a column mask by it repeats the mask in
    // every row: 3 columns of 8 give 0x07 * 0x0101010101010101 = 0x0707070707070707. With at most
    // kWide columns the copies never overlap.
    const __mmask64 rowLanes = kWide == 8 ? 0x0101010101010101ull : 0x0001000100010001ull;
    const __mmask64 firstRow = (__mmask64(1) << kWide) - 1;

    const int32_t pitch = l.pitch;
    // The corner positions are carried in 64 bits, as a draw may reach far outside the tile.
    int64_t rowU = l.u0, rowV = l.v0;
    for (int32_t y = l.y0; y <= l.y1; y += kTall, rowU += kTall * l.dudy, rowV += kTall * l.dvdy) {
        const int32_t rows = l.y1 - y + 1 < kTall ? l.y1 - y + 1 : kTall;
        uint8_t* const rowStart = base + int64_t(y) * pitch;
        int64_t ub = rowU, vb = rowV;
        for (int32_t x = l.x0; x <= l.x1; x += kWide, ub += kWide * l.dudx, vb += kWide * l.dvdx) {
            const int64_t umin = (ub + uDown) >> 16, umax = (ub + uUp) >> 16;
            const int64_t vmin = (vb + vDown) >> 16, vmax = (vb + vUp) >> 16;
            // Blocks that miss the tile are dropped while still in 64 bits. What is left lies
            // within 15 pixels of a tile of at most 8192 x 8192, so the 32-bit lane positions
            // below are exact.
            if (umax < 0 || umin >= src.w || vmax < 0 || vmin >= src.h) continue;

            const int32_t cols = l.x1 - x + 1 < kWide ? l.x1 - x + 1 : kWide;
            __mmask64 lanes = FirstLanes(kWide * rows) & (FirstLanes(cols) * rowLanes);
            // When the whole range lies in the tile, the test of each lane can be left out.
            const bool within = umin >= 0 && umax < src.w && vmin >= 0 && vmax < src.h;
            __m512i u[4], v[4];
            for (int q = 0; q < 4; q++) {
                u[q] = _mm512_add_epi32(_mm512_set1_epi32(int32_t(ub)), offU[q]);
                v[q] = _mm512_add_epi32(_mm512_set1_epi32(int32_t(vb)), offV[q]);
                if (within) continue;
                // Negative positions compare as large unsigned values.
                const __mmask16 inside =
                    _mm512_cmplt_epu32_mask(u[q], limitU) & _mm512_cmplt_epu32_mask(v[q], limitV);
                // The complement is cut back to 16 bits before widening; otherwise its promoted
                // high bits would clear lanes of the other quarters.
                lanes &= ~(__mmask64(__mmask16(~inside)) << (16 * q));
            }
            // The range may overlap the tile though no single pixel of the block falls in it, as
            // at the corners of a rotated tile.
            if (!lanes) continue;

            // 16 columns of 16 rows from (uo, vo): byte 16 c + r of the window.
            const int32_t uo = int32_t(umin > 0 ? umin : 0), vo = int32_t(vmin > 0 ? vmin : 0);
            const uint8_t* corner = src.pic + int64_t(uo) * src.h + vo;
            __m128i column[16];
            // Well inside the tile all 16 columns load whole. Near its right or bottom edge,
            // columns past the width become 0 without being read, and the others are cut to the
            // rows left.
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
            // The index is 16 times the column plus the row, 0..255. Column 9, row 4 gives 148:
            // bit 7 selects the upper two registers, and the remaining 20 is byte 4 of column 9,
            // the second column in window[2].
            for (int q = 0; q < 4; q++)
                at[q] = _mm512_add_epi32(
                    _mm512_slli_epi32(_mm512_sub_epi32(_mm512_srli_epi32(u[q], 16), uoVec), 4),
                    _mm512_sub_epi32(_mm512_srli_epi32(v[q], 16), voVec));
            const __m512i index = Pack(at);
            const __m512i c = _mm512_mask_blend_epi8(
                _mm512_movepi8_mask(index), _mm512_permutex2var_epi8(window[0], index, window[1]),
                _mm512_permutex2var_epi8(window[2], index, window[3]));
            // Store would write 64 bytes in a row, but these lanes belong to several screen rows,
            // so the mask and the shading are used directly. No blending happens here, which is
            // why only opaque draws qualify.
            const __mmask64 visible = shader.Visible(c, lanes);
            const __m512i out = shader.Shade(c);
            // Row k of the block is lanes kWide k .. kWide (k + 1) - 1.
            uint8_t* row = rowStart + x;
            // The same register is stored once for each row, moved back by kWide * k bytes so that
            // the first lane of row k lands at x. The address may lie before the buffer, but the
            // lanes there are masked off.
            for (int k = 0; k < rows; k++, row += pitch)
                _mm512_mask_storeu_epi8(At(row, -kWide * k), visible & (firstRow << (kWide * k)),
                                        out);
        }
    }
}

// Whether blocks of kWide across take their pixels from 16 x 16 tile pixels.
template <int kWide>
bool BlocksFit(const Layout& l) {
    // The distance between the lowest and highest position in a block, in 16.16. At most 15.0
    // apart means at most 16 different tile columns or rows. A 16 x 4 block at scale 1.0 gives
    // exactly 15; at scale 2.0 only 8 x 8 fits, with 14.
    auto span = [](int64_t a, int64_t b) {
        return (kWide - 1) * (a < 0 ? -a : a) + (64 / kWide - 1) * (b < 0 ? -b : b);
    };
    return span(l.dudx, l.dudy) <= 15 * 65536 && span(l.dvdx, l.dvdy) <= 15 * 65536;
}

}  // namespace

bool simdBlocksFit(const Layout& l, const Source& src) {
    return BlocksFit<8>(l) && src.w <= 8192 && src.h <= 8192 && src.blend == kOpaque;
}

SIMD_TARGET void simdBlocks(uint8_t* base, const Layout& l, const Source& src) {
    const Shader shader(src);
    // Where they fit, 16 x 4 blocks are preferred: they take four masked row stores for 64 pixels
    // rather than eight.
    if (BlocksFit<16>(l))
        Blocks<16>(base, l, src, shader);
    else
        Blocks<8>(base, l, src, shader);
}

// Serves spans whose positions follow no common line or window: each pixel's address in the tile
// is worked out and gathered on its own.
SIMD_TARGET void simdGatherSpan(uint8_t* d, int32_t n, const Source& src, int64_t u0, int64_t v0,
                                int64_t du, int64_t dv) {
    const Shader shader(src);
    const __m512i ustep = _mm512_set1_epi32(int32_t(64 * du));
    const __m512i vstep = _mm512_set1_epi32(int32_t(64 * dv));
    // The last offset from which four bytes can be read within the tile; it is negative for a tile
    // of fewer than 4 bytes.
    const __m512i height = _mm512_set1_epi32(src.h), top = _mm512_set1_epi32(src.w * src.h - 4);
    __m512i u[4], v[4];
    for (int q = 0; q < 4; q++) {
        u[q] = Lanes(u0 + 16 * q * du, du);
        v[q] = Lanes(v0 + 16 * q * dv, dv);
    }
    for (int32_t i = 0; i < n; i += 64) {
        const __mmask64 lanes = FirstLanes(n - i);
        __m512i g[4];
        for (int q = 0; q < 4; q++) {
            // Lanes past the span may point outside the tile, so they must not be gathered.
            const __mmask16 active = __mmask16(lanes >> (16 * q));
            const __m512i at =
                _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(u[q], 16), height),
                                 _mm512_srli_epi32(v[q], 16));
            // Four bytes are read from at most size - 4 on; the byte wanted is shifted down.
            const __m512i from = _mm512_min_epi32(at, top);
            const __m512i word =
                _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), active, from, src.pic, 1);
            g[q] = _mm512_srlv_epi32(word, _mm512_slli_epi32(_mm512_sub_epi32(at, from), 3));
            u[q] = _mm512_add_epi32(u[q], ustep);
            v[q] = _mm512_add_epi32(v[q], vstep);
        }
        shader.Store(d + i, Pack(g), lanes);
    }
}

namespace {

// Transposes 16 x 16 bytes within each 128-bit lane of r[0..15].
SIMD_TARGET inline void Transpose16(__m512i r[16]) {
    // Four rounds of interleaving bytes, then pairs, fours and eights, double the run of columns
    // held together for a row each time. After them byte 3 of r[5] is what byte 5 of r[3] was, in
    // each lane. The order of the operands fixes the order of the rows.
    __m512i b[16], c[16], e[16];
    for (int i = 0; i < 8; i++) {
        b[2 * i] = _mm512_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        b[2 * i + 1] = _mm512_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    for (int k = 0; k < 16; k += 4) {
        c[k] = _mm512_unpacklo_epi16(b[k], b[k + 2]);
        c[k + 1] = _mm512_unpackhi_epi16(b[k], b[k + 2]);
        c[k + 2] = _mm512_unpacklo_epi16(b[k + 1], b[k + 3]);
        c[k + 3] = _mm512_unpackhi_epi16(b[k + 1], b[k + 3]);
    }
    for (int k = 0; k < 16; k += 8)
        for (int j = 0; j < 4; j++) {
            e[k + 2 * j] = _mm512_unpacklo_epi32(c[k + j], c[k + j + 4]);
            e[k + 2 * j + 1] = _mm512_unpackhi_epi32(c[k + j], c[k + j + 4]);
        }
    for (int j = 0; j < 8; j++) {
        r[2 * j] = _mm512_unpacklo_epi64(e[j], e[j + 8]);
        r[2 * j + 1] = _mm512_unpackhi_epi64(e[j], e[j + 8]);
    }
}

// Tile column k of a band: 16 bytes, or when the band is not whole only
// `rows` of them and 0 past `cols`.
template <bool kWhole>
SIMD_TARGET inline __m128i Column(const uint8_t* p, int64_t step, int k, int32_t cols,
                                  int32_t rows) {
    // All 16 rows exist here, so a plain load stays within the column.
    if (kWhole) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At(p, k * step)));
    if (k >= cols) return _mm_setzero_si128();
    return _mm_maskz_loadu_epi8(__mmask16(FirstLanes(rows)), At(p, k * step));
}

// Rows v .. v + rows - 1 (rows <= 16) of the tile columns u0 + k * du,
// k < cols, as screen rows: byte k of r[j] is column k of row v + j; bytes
// past either count are 0. Lane L of r[k] first holds column 16 L + k, which
// the transpose within lanes turns into rows. Whole: 64 columns, 16 rows.
template <bool kWhole>
SIMD_TARGET inline void LoadBand(__m512i r[16], const uint8_t* pic, int32_t h, int32_t u0,
                                 int32_t du, int32_t cols, int32_t v, int32_t rows) {
    const uint8_t* p = pic + int64_t(u0) * h + v;
    // Negative for a mirrored draw, where successive columns lie further back in the tile.
    const int64_t step = int64_t(du) * h;
    // Merged broadcasts rather than inserts: they leave the shuffle units to the transpose.
#pragma GCC unroll 16
    for (int k = 0; k < 16; k++) {
        // The cast leaves the upper three lanes undefined; the broadcasts then fill them. Each
        // mask names the four 32-bit elements of one lane, 0x00F0 being lane 1.
        __m512i x = _mm512_castsi128_si512(Column<kWhole>(p, step, k, cols, rows));
        x = _mm512_mask_broadcast_i32x4(x, 0x00F0, Column<kWhole>(p, step, 16 + k, cols, rows));
        x = _mm512_mask_broadcast_i32x4(x, 0x0F00, Column<kWhole>(p, step, 32 + k, cols, rows));
        r[k] = _mm512_mask_broadcast_i32x4(x, 0xF000, Column<kWhole>(p, step, 48 + k, cols, rows));
    }
    Transpose16(r);
}

SIMD_TARGET inline void LoadBand(__m512i r[16], const uint8_t* pic, int32_t h, int32_t u0,
                                 int32_t du, int32_t cols, int32_t v, int32_t rows) {
    // A count above 64 is fine, since only columns 0..63 are loaded; the caller comes back for the
    // rest.
    if (cols >= 64 && rows == 16)
        LoadBand<true>(r, pic, h, u0, du, cols, v, rows);
    else
        LoadBand<false>(r, pic, h, u0, du, cols, v, rows);
}

// A band of LoadBand drawn at d, d + step, ...; whole ones with the rows
// unrolled, so that they stay in registers.
template <bool kWhole>
SIMD_TARGET inline void CopyBand(uint8_t* d, int32_t step, const Source& src, int32_t u0,
                                 int32_t du, int32_t cols, int32_t v, int32_t rows,
                                 const Shader& shader) {
    __m512i r[16];
    LoadBand<kWhole>(r, src.pic, src.h, u0, du, cols, v, rows);
    // For a whole band both the mask and the count are compile-time constants, which lets the loop
    // below unroll completely.
    const __mmask64 lanes = kWhole ? ~__mmask64(0) : FirstLanes(cols);
    const int32_t count = kWhole ? 16 : rows;
#pragma GCC unroll 16
    for (int32_t j = 0; j < count; j++) shader.Store(At(d, int64_t(j) * step), r[j], lanes);
}

}  // namespace

// The area is cut into bands of 16 rows by 64 columns, the size of one transpose; only those at
// the right and bottom edges take the masked path.
SIMD_TARGET void simdCopyRows(uint8_t* d, int32_t step, int32_t rows, int32_t n, const Source& src,
                              int32_t u0, int32_t du, int32_t v0) {
    const Shader shader(src);
    for (int32_t t = 0; t < rows; t += 16) {
        const int32_t band = rows - t < 16 ? rows - t : 16;
        for (int32_t i = 0; i < n; i += 64) {
            uint8_t* const at = At(d, int64_t(t) * step + i);
            // The tile column moves with the sign of du: mirrored from u0 = 99, the second band
            // across starts at column 35.
            if (n - i >= 64 && band == 16)
                CopyBand<true>(at, step, src, u0 + i * du, du, n - i, v0 + t, band, shader);
            else
                CopyBand<false>(at, step, src, u0 + i * du, du, n - i, v0 + t, band, shader);
        }
    }
}

// Raw tile colours are written, with no shading or transparency, so the result can serve as a
// source of lines.
SIMD_TARGET void simdTranspose(uint8_t* out, int32_t pitch, const uint8_t* pic, int32_t h,
                               int32_t u0, int32_t cols, int32_t v0, int32_t rows) {
    __m512i r[16];
    for (int32_t t = 0; t < rows; t += 16) {
        const int32_t band = rows - t < 16 ? rows - t : 16;
        for (int32_t c = 0; c < cols; c += 64) {
            LoadBand(r, pic, h, u0 + c, 1, cols - c, v0 + t, band);
            // Whole vectors and all 16 rows are stored even for a partial band, the surplus being
            // 0. With 70 columns, 20 rows and a pitch of 128, 32 rows of 128 bytes are written.
            for (int j = 0; j < 16; j++)
                _mm512_storeu_si512(out + int64_t(t + j) * pitch + c, r[j]);
        }
    }
}
