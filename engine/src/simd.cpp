#include "simd.h"

#include <immintrin.h>

#include "engine/build.h"

// GCC 12 takes the undefined first operand inside some AVX-512 intrinsics
// for a use of an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define SIMD_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

bool simdAvailable() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

namespace {

// A shade table row in registers, and the store of 64 shaded pixels.
struct Shader {
    __m512i t0, t1, t2, t3;
    bool mask;

    SIMD_TARGET Shader(const uint8_t* shade, bool m)
        : t0(_mm512_loadu_si512(shade)),
          t1(_mm512_loadu_si512(shade + 64)),
          t2(_mm512_loadu_si512(shade + 128)),
          t3(_mm512_loadu_si512(shade + 192)),
          mask(m) {}

    // Lanes of `lanes` of the colours c, shaded, at d; colour 255 skipped when masked.
    SIMD_TARGET void Store(uint8_t* d, __m512i c, __mmask64 lanes) const {
        _mm512_mask_storeu_epi8(d, Visible(c, lanes), Shade(c));
    }
    SIMD_TARGET __m512i Shade(__m512i c) const {
        const __m512i lo = _mm512_permutex2var_epi8(t0, c, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, c, t3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), lo, hi);
    }
    SIMD_TARGET __mmask64 Visible(__m512i c, __mmask64 lanes) const {
        return mask ? lanes & _mm512_cmpneq_epi8_mask(c, _mm512_set1_epi8(-1)) : lanes;
    }
};

SIMD_TARGET inline __mmask64 FirstLanes(int64_t n) {
    return n >= 64 ? ~__mmask64(0) : n <= 0 ? 0 : (__mmask64(1) << n) - 1;
}

// The address p + offset without forming a pointer outside the buffer.
inline const uint8_t* At(const uint8_t* p, int64_t offset) {
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(offset));
}
inline uint8_t* At(uint8_t* p, int64_t offset) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(offset));
}

// 16.16 positions p0 + k * dp of lanes k = 0..15, in 32 bits: exact where the
// true value fits, which it does for every pixel drawn.
SIMD_TARGET inline __m512i Lanes(int64_t p0, int64_t dp) {
    const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_add_epi32(_mm512_set1_epi32(int32_t(p0)),
                            _mm512_mullo_epi32(k, _mm512_set1_epi32(int32_t(dp))));
}

// The low bytes of four 16-lane vectors, lane order kept.
SIMD_TARGET inline __m512i Pack(const __m512i v[4]) {
    __m512i r = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(v[0]));
    r = _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[1]), 1);
    r = _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[2]), 2);
    return _mm512_inserti32x4(r, _mm512_cvtepi32_epi8(v[3]), 3);
}

SIMD_TARGET void LineSpan(uint8_t* d, int32_t n, const uint8_t* line, int32_t len, int64_t s0,
                          int64_t ds, const Shader& shader) {
    if (ds == 65536 || ds == -65536) {  // one to one, forward or backward
        const __m512i reverse = _mm512_set_epi8(
            0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
            24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
            46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63);
        const int64_t first = s0 >> 16;
        for (int32_t i = 0; i < n; i += 64) {
            const __mmask64 lanes = FirstLanes(n - i);
            if (ds > 0) {
                shader.Store(d + i, _mm512_maskz_loadu_epi8(lanes, line + first + i), lanes);
            } else {
                // Lane j takes byte 63 - j of the 64 bytes ending at the lane 0 position.
                const int64_t base = first - i - 63;
                const __mmask64 valid = ~FirstLanes(-base) & ~FirstLanes(64 - (n - i));
                const __m512i run = _mm512_maskz_loadu_epi8(valid, At(line, base));
                shader.Store(d + i, _mm512_permutexvar_epi8(reverse, run), lanes);
            }
        }
        return;
    }
    const __m512i step = _mm512_set1_epi32(int32_t(64 * ds));
    __m512i p[4];
    for (int q = 0; q < 4; q++) p[q] = Lanes(s0 + 16 * q * ds, ds);
    for (int32_t i = 0; i < n; i += 64) {
        const __mmask64 lanes = FirstLanes(n - i);
        const int32_t last = (n - i < 64 ? n - i : 64) - 1;
        // The positions of 64 lanes lie within 64 bytes from the lowest of them.
        const int64_t first = (s0 + i * ds) >> 16, end = (s0 + (i + last) * ds) >> 16;
        const int32_t base = int32_t(first < end ? first : end);
        const __m512i b = _mm512_set1_epi32(base);
        __m512i rel[4];
        for (int q = 0; q < 4; q++) {
            rel[q] = _mm512_sub_epi32(_mm512_srli_epi32(p[q], 16), b);
            p[q] = _mm512_add_epi32(p[q], step);
        }
        const __m512i window = _mm512_maskz_loadu_epi8(FirstLanes(len - base), line + base);
        shader.Store(d + i, _mm512_permutexvar_epi8(Pack(rel), window), lanes);
    }
}

}  // namespace

SIMD_TARGET void simdLineRows(uint8_t* d, int32_t pitch, int32_t rows, int32_t n,
                              const uint8_t* lines, int32_t stride, int64_t p0, int64_t dp,
                              int32_t len, int64_t s0, int64_t ds, const uint8_t* shade,
                              bool mask) {
    const Shader shader(shade, mask);
    for (int32_t t = 0; t < rows; t++, d += pitch)
        LineSpan(d, n, lines + ((p0 + t * dp) >> 16) * stride, len, s0, ds, shader);
}

namespace {

// Blocks of kWide x (64 / kWide) pixels; lane j is pixel (j % kWide, j / kWide).
template <int kWide>
SIMD_TARGET void Blocks(uint8_t* base, const Layout& l, const Source& src, const Shader& shader) {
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

    const int32_t pitch = ylookup[1];
    int64_t rowU = l.u0, rowV = l.v0;
    for (int32_t y = l.y0; y <= l.y1; y += kTall, rowU += kTall * l.dudy, rowV += kTall * l.dvdy) {
        const int32_t rows = l.y1 - y + 1 < kTall ? l.y1 - y + 1 : kTall;
        uint8_t* const rowStart = base + ylookup[y];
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
            const __mmask64 visible = shader.Visible(c, lanes);
            const __m512i out = shader.Shade(c);
            // Row k of the block is lanes kWide k .. kWide (k + 1) - 1.
            uint8_t* row = rowStart + x;
            for (int k = 0; k < rows; k++, row += pitch)
                _mm512_mask_storeu_epi8(At(row, -kWide * k), visible & (firstRow << (kWide * k)),
                                        out);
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

}  // namespace

bool simdBlocksFit(const Layout& l, const Source& src) {
    return BlocksFit<8>(l) && src.w <= 8192 && src.h <= 8192;
}

SIMD_TARGET void simdBlocks(uint8_t* base, const Layout& l, const Source& src, bool mask) {
    const Shader shader(src.shade, mask);
    if (BlocksFit<16>(l))
        Blocks<16>(base, l, src, shader);
    else
        Blocks<8>(base, l, src, shader);
}

SIMD_TARGET void simdGatherSpan(uint8_t* d, int32_t n, const Source& src, int64_t u0, int64_t v0,
                                int64_t du, int64_t dv, bool mask) {
    const Shader shader(src.shade, mask);
    const __m512i ustep = _mm512_set1_epi32(int32_t(64 * du));
    const __m512i vstep = _mm512_set1_epi32(int32_t(64 * dv));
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

}  // namespace

SIMD_TARGET void simdTranspose(uint8_t* out, int32_t pitch, const uint8_t* pic, int32_t h,
                               int32_t u0, int32_t cols, int32_t v0, int32_t rows) {
    // Blocks of 16 columns by 64 rows; lane L of column k holds rows 16 L .. 16 L + 15.
    for (int32_t r0 = 0; r0 < rows; r0 += 64) {
        const __mmask64 inside = FirstLanes(rows - r0);
        for (int32_t c0 = 0; c0 < cols; c0 += 16) {
            __m512i r[16];
            for (int k = 0; k < 16; k++)
                r[k] = c0 + k < cols ? _mm512_maskz_loadu_epi8(
                                           inside, pic + int64_t(u0 + c0 + k) * h + v0 + r0)
                                     : _mm512_setzero_si512();
            Transpose16(r);
            uint8_t* o = out + int64_t(r0) * pitch + c0;
            for (int j = 0; j < 16; j++) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + j * pitch),
                                 _mm512_castsi512_si128(r[j]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (16 + j) * pitch),
                                 _mm512_extracti32x4_epi32(r[j], 1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (32 + j) * pitch),
                                 _mm512_extracti32x4_epi32(r[j], 2));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (48 + j) * pitch),
                                 _mm512_extracti32x4_epi32(r[j], 3));
            }
        }
    }
}
