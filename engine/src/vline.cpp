// Column copies through a shade table, one or four columns at a time.
#include <hwy/targets.h>
#include <immintrin.h>

#include "engine/build.h"
#include "internal.h"

static int32_t vlineShift = 16;

void setupvlineasm(int32_t shift) {
    vlineShift = shift & 31;
}

uint32_t vlineasm1(int32_t vinc, const uint8_t* shade, int32_t count, uint32_t vplc,
                   const uint8_t* buf, uint8_t* p) {
    const int32_t pitch = ylookup[1];
    for (int32_t i = 0; i < count; i++, p += pitch, vplc += uint32_t(vinc))
        *p = shade[buf[vplc >> vlineShift]];
    return vplc;
}

namespace {

// GCC 12 takes the undefined first operand inside some AVX-512 intrinsics
// for a use of an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VLINE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Rows of a block: 16, fewer when their sources lie more than 64 bytes apart.
constexpr int32_t kBlockRows = 16;

// How many rows a block takes, so that a column's pixels in it come from 64
// bytes; 0 when the columns do not step alike (position, step and shade
// table), step backwards, or their positions wrap.
int32_t BlockRows(int32_t count) {
    for (int c = 1; c < 4; c++)
        if (vplce[c] != vplce[0] || vince[c] != vince[0] || palookupoffse[c] != palookupoffse[0])
            return 0;
    const uint64_t step = uint64_t(vince[0]);
    if (vince[0] < 0 || (uint64_t(uint32_t(vplce[0])) + uint64_t(count - 1) * step) >> 32) return 0;
    // The rows' sources span (rows - 1) * step >> shift bytes, plus two for the fractions.
    const uint64_t most = uint64_t(62) << vlineShift;
    return step == 0 || (kBlockRows - 1) * step <= most ? kBlockRows : int32_t(1 + most / step);
}

// Up to four rows of four pixels from the lanes of `rows`, `pitch` apart.
VLINE_TARGET inline void PutRows(uint8_t* p, __m128i four, int32_t rows, int32_t pitch) {
    _mm_storeu_si32(p, four);
    if (rows > 1) _mm_storeu_si32(p + pitch, _mm_srli_si128(four, 4));
    if (rows > 2) _mm_storeu_si32(p + 2 * pitch, _mm_srli_si128(four, 8));
    if (rows > 3) _mm_storeu_si32(p + 3 * pitch, _mm_srli_si128(four, 12));
}

// The four columns in blocks: each column's bytes loaded, picked row by row
// into (row, column) order, shaded 64 at a time and stored row by row.
VLINE_TARGET void VlineBlocks(int32_t count, uint8_t* p, int32_t pitch, int32_t rows) {
    const uint8_t* shade = palookupoffse[0];
    const __m512i t0 = _mm512_loadu_si512(shade), t1 = _mm512_loadu_si512(shade + 64),
                  t2 = _mm512_loadu_si512(shade + 128), t3 = _mm512_loadu_si512(shade + 192);
    const uint32_t step = uint32_t(vince[0]);
    const __m512i steps =
        _mm512_mullo_epi32(_mm512_set1_epi32(int32_t(step)),
                           _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m128i shift = _mm_cvtsi32_si128(vlineShift);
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
        const uint32_t base = pos >> vlineShift;
        const uint32_t span = ((pos + uint32_t(n - 1) * step) >> vlineShift) - base + 1;
        const __m512i at = _mm512_sub_epi32(
            _mm512_srl_epi32(_mm512_add_epi32(_mm512_set1_epi32(int32_t(pos)), steps), shift),
            _mm512_set1_epi32(int32_t(base)));
        const __m512i pick = _mm512_or_si512(_mm512_permutexvar_epi8(toLanes, at), odd);
        const __mmask64 bytes = span >= 64 ? ~__mmask64(0) : (__mmask64(1) << span) - 1;
        __m512i src[4];
        for (int c = 0; c < 4; c++) src[c] = _mm512_maskz_loadu_epi8(bytes, bufplce[c] + base);
        const __m512i c =
            _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(src[0], pick, src[1]),
                                   _mm512_permutex2var_epi8(src[2], pick, src[3]));
        const __m512i lo = _mm512_permutex2var_epi8(t0, c, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, c, t3);
        const __m512i shaded = _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), lo, hi);
        const __m128i quarters[4] = {
            _mm512_castsi512_si128(shaded), _mm512_extracti32x4_epi32(shaded, 1),
            _mm512_extracti32x4_epi32(shaded, 2), _mm512_extracti32x4_epi32(shaded, 3)};
        for (int32_t i = 0; i < n; i += 4)
            PutRows(p + (row + i) * pitch, quarters[i / 4], n - i, pitch);
        pos += uint32_t(n) * step;
    }
    for (int c = 0; c < 4; c++) vplce[c] = int32_t(pos);
}

}  // namespace

void vlineasm4(int32_t count, uint8_t* p) {
    const int32_t pitch = ylookup[1];
    // The block kernel needs AVX-512 with VBMI: where the engine draws with it.
    if (engTarget == HWY_AVX3_DL && count > 0) {
        if (const int32_t rows = BlockRows(count); rows >= 4) {
            VlineBlocks(count, p, pitch, rows);
            return;
        }
    }
    uint32_t pos[4], step[4];
    for (int c = 0; c < 4; c++) {
        pos[c] = uint32_t(vplce[c]);
        step[c] = uint32_t(vince[c]);
    }
    for (int32_t i = 0; i < count; i++, p += pitch) {
        for (int c = 0; c < 4; c++) {
            p[c] = palookupoffse[c][bufplce[c][pos[c] >> vlineShift]];
            pos[c] += step[c];
        }
    }
    for (int c = 0; c < 4; c++) vplce[c] = int32_t(pos[c]);
}
