// Area samples of two neighbouring pixels at once in AVX registers. This file alone is compiled
// for AVX2 (without fused multiply-add, which would round differently), and it is called only
// where SY_ProcessorHasAvx2() holds. Every lane takes the operation the one-pixel path
// (samplers.h, pf_sampling.h) takes for its value, so each pixel agrees bit for bit with its
// sample alone. Of the shared inline functions it calls only those that are always inlined, so
// that none is compiled here for AVX2 and then taken by other files.
#include <immintrin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "renderer/raster/samplers.h"

namespace {

// Lanes (u0, v0, u1, v1): the first pixel's pair, then the second's.
__m256d Pair(__m128d first, __m128d second) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(first), second, 1);
}

// Rounds halves away from zero, as sy_sampling::RoundAway does.
__m128i RoundAwayFour(__m256d v) {
    const __m256d half = _mm256_or_pd(_mm256_and_pd(v, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
    return _mm256_cvttpd_epi32(_mm256_add_pd(v, half));
}

// The 8-bit table cells of both pixels, the first in the low half.
__m256i Cells8(const PF_Uint4* first, const PF_Uint4* second) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second),
                               reinterpret_cast<const __m128i*>(first));
}

// A pair's boxes as the table loads need them: the edges first, first + 1, last and end, each
// in lanes (x0, y0, x1, y1); the corner weights, in lanes (x, y, x, y) of each pixel; and each
// pixel's area 4·rx·ry in texels, which divides alpha.
struct PairBoxes {
    alignas(16) int32_t edges[4][4];
    __m256 inner, shares;  // share − 1 of the first edges and 1 − share of the last; shares
    float area[2];

    int32_t X(int pixel, int k) const { return edges[k][2 * pixel]; }
    int32_t Y(int pixel, int k) const { return edges[k][2 * pixel + 1]; }
};

// The 8-bit box sums of kPairs pairs, each pair's pixels one to a half: the corner sums of
// PF_BoxCornersOfTable. Each step is taken for every pair before the next, so that the pairs'
// chains overlap.
template <int kPairs>
[[gnu::always_inline]] inline void TableCorners8(const PF_Uint4* cells, ptrdiff_t stride,
                                                 const PairBoxes* b, __m256i (&box)[kPairs][3][3]) {
    __m256i t[kPairs][4];
    for (int p = 0; p < kPairs; ++p) {
        const PF_Uint4* top[2] = {cells + b[p].Y(0, 0) * stride, cells + b[p].Y(1, 0) * stride};
        for (int k = 0; k < 4; ++k)
            t[p][k] = Cells8(top[0] + b[p].X(0, k), top[1] + b[p].X(1, k));
    }
    for (int l = 1; l < 4; ++l) {
        for (int p = 0; p < kPairs; ++p) {
            const PF_Uint4* row[2] = {cells + b[p].Y(0, l) * stride, cells + b[p].Y(1, l) * stride};
            const __m256i left =
                _mm256_sub_epi32(Cells8(row[0] + b[p].X(0, 0), row[1] + b[p].X(1, 0)), t[p][0]);
            for (int k = 1; k < 4; ++k) {
                const __m256i cell = Cells8(row[0] + b[p].X(0, k), row[1] + b[p].X(1, k));
                box[p][k - 1][l - 1] = _mm256_sub_epi32(_mm256_sub_epi32(cell, t[p][k]), left);
            }
        }
    }
}

// The weighted 8-bit sums (PF_WeighBoxCorners with cells below 2^31) of kPairs pairs' corner
// sums.
template <int kPairs>
[[gnu::always_inline]] inline void WeighCorners8(const PairBoxes* b,
                                                 const __m256i (&box)[kPairs][3][3],
                                                 __m256 (&sums)[kPairs]) {
    __m256 cx[kPairs][3], cy[kPairs][3];
    for (int p = 0; p < kPairs; ++p) {
        // Each pixel's corner weights in all lanes of its half.
        cx[p][0] = _mm256_permute_ps(b[p].inner, 0x00);
        cx[p][1] = _mm256_permute_ps(b[p].inner, 0xAA);
        cx[p][2] = _mm256_permute_ps(b[p].shares, 0xAA);
        cy[p][0] = _mm256_permute_ps(b[p].inner, 0x55);
        cy[p][1] = _mm256_permute_ps(b[p].inner, 0xFF);
        cy[p][2] = _mm256_permute_ps(b[p].shares, 0xFF);
    }
    __m256 rows[kPairs][3];
    for (int l = 0; l < 3; ++l) {
        for (int p = 0; p < kPairs; ++p) {
            auto weighed = [&](int k) {
                return _mm256_mul_ps(_mm256_cvtepi32_ps(box[p][k][l]), cx[p][k]);
            };
            rows[p][l] = _mm256_add_ps(_mm256_add_ps(weighed(0), weighed(1)), weighed(2));
        }
    }
    for (int p = 0; p < kPairs; ++p)
        sums[p] = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(rows[p][0], cy[p][0]), _mm256_mul_ps(rows[p][1], cy[p][1])),
            _mm256_mul_ps(rows[p][2], cy[p][2]));
}

// Two pixels' sums, one to a half, stored as PF_StorePremultiplied stores each with its alpha
// divisor: alpha over the divisor and colour over alpha in one division, integer channels
// rounded and kept in range, float alpha kept to 1 at most. A pixel without alpha (for integer
// channels, whose alpha rounds to 0) is clear: its lanes are masked to zero, which every
// channel type stores as 0.
template <class P>
[[gnu::always_inline]] inline void StorePair(__m256 sum, const float (&divisor)[2], P* firstOut,
                                             P* secondOut) {
    using Traits = PF_PixelTraits<P>;
    const __m256 alphas = _mm256_permute_ps(sum, 0x00);
    const __m256 divisors = _mm256_blend_ps(
        alphas, _mm256_setr_ps(divisor[0], 0, 0, 0, divisor[1], 0, 0, 0), 0b00010001);
    const __m256 minAlphas = Traits::kIsFloat ? _mm256_setzero_ps()
                                              : _mm256_setr_m128(_mm_set1_ps(0.5f * divisor[0]),
                                                                 _mm_set1_ps(0.5f * divisor[1]));
    const __m256 shown = _mm256_cmp_ps(alphas, minAlphas, _CMP_GT_OQ);
    const __m256 c = _mm256_div_ps(sum, divisors);
    if constexpr (Traits::kIsFloat) {
        const __m256 kept = _mm256_and_ps(
            shown, _mm256_blend_ps(c, _mm256_min_ps(c, _mm256_set1_ps(1.0f)), 0b00010001));
        _mm_storeu_ps(&firstOut->alpha, _mm256_castps256_ps128(kept));
        _mm_storeu_ps(&secondOut->alpha, _mm256_extractf128_ps(kept, 1));
    } else {
        const __m256 kept = _mm256_and_ps(shown, _mm256_min_ps(_mm256_set1_ps(Traits::kMax), c));
        const __m256i lanes = _mm256_cvttps_epi32(_mm256_add_ps(kept, _mm256_set1_ps(0.5f)));
        const __m128i low = _mm256_castsi256_si128(lanes),
                      high = _mm256_extracti128_si256(lanes, 1);
        __m128i texels;
        if constexpr (Traits::kBitDepth == 8) {
            const __m128i shorts = _mm_packs_epi32(low, high);
            texels = _mm_unpacklo_epi32(_mm_packus_epi16(shorts, shorts), _mm_setzero_si128());
        } else {
            texels = _mm_packus_epi32(low, high);
        }
        // Each pixel in its own 64 bits.
        std::memcpy(firstOut, &texels, sizeof *firstOut);
        const uint64_t second = static_cast<uint64_t>(_mm_extract_epi64(texels, 1));
        std::memcpy(secondOut, &second, sizeof *secondOut);
    }
}

// 16-bit and float table cells (PF_BoxCellsUint64, PF_BoxCellsPixel<PF_PixelDouble>): one
// pixel's four channels in one register of four doubles.
struct WideCells16 {
    using Stored = PF_AreaSum64;
    using Cell = __m256i;
    static __m256i Load(const Stored* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi64(a, b); }
    static __m256d Widen(__m256i r) {
        const __m256d two52 = _mm256_set1_pd(4503599627370496.0);
        return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(r, _mm256_castpd_si256(two52))),
                             two52);
    }
};
struct WideCellsFloat {
    using Stored = PF_PixelDouble;
    using Cell = __m256d;
    static __m256d Load(const Stored* p) { return _mm256_loadu_pd(&p->alpha); }
    static __m256d Sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
    static __m256d Widen(__m256d r) { return r; }
};

// The corner sums (PF_BoxCornersOfTable) of kPixels pixels of pairs, each in a register of four
// lanes. Each step is taken for every pixel before the next, so that their chains overlap.
template <class Cells, int kPixels>
[[gnu::always_inline]] inline void TableCornersWide(const typename Cells::Stored* table,
                                                    ptrdiff_t stride, const PairBoxes* b,
                                                    typename Cells::Cell (&box)[kPixels][3][3]) {
    using Stored = typename Cells::Stored;
    auto edgeX = [b](int i, int k) { return b[i / 2].X(i % 2, k); };
    auto edgeY = [b](int i, int k) { return b[i / 2].Y(i % 2, k); };
    typename Cells::Cell t[kPixels][4];
    for (int i = 0; i < kPixels; ++i) {
        const Stored* top = table + edgeY(i, 0) * stride;
        for (int k = 0; k < 4; ++k)
            t[i][k] = Cells::Load(top + edgeX(i, k));
    }
    for (int l = 1; l < 4; ++l) {
        for (int i = 0; i < kPixels; ++i) {
            const Stored* row = table + edgeY(i, l) * stride;
            const auto left = Cells::Sub(Cells::Load(row + edgeX(i, 0)), t[i][0]);
            for (int k = 1; k < 4; ++k)
                box[i][k - 1][l - 1] =
                    Cells::Sub(Cells::Sub(Cells::Load(row + edgeX(i, k)), t[i][k]), left);
        }
    }
}

// The box sums (PF_WeighBoxCorners) of kPairs pairs' pixels from their corner sums, in
// registers of four doubles, stored as PF_StorePremultiplied stores them. With kOnlyFinite,
// nothing is stored and false returned where a sum is not finite.
template <class Cells, int kPairs, bool kOnlyFinite = false, class P>
[[gnu::always_inline]] inline bool StoreWeighedWide(
    const PairBoxes* b, const typename Cells::Cell (&box)[2 * kPairs][3][3],
    const std::array<P*, 2 * kPairs>& out) {
    constexpr int kPixels = 2 * kPairs;
    // Each pixel's corner weights, widened exactly, in all four lanes.
    __m256d cx[kPixels][3], cy[kPixels][3];
    for (int i = 0; i < kPixels; ++i) {
        const PairBoxes& pair = b[i / 2];
        const __m256d inner = _mm256_cvtps_pd(i % 2 ? _mm256_extractf128_ps(pair.inner, 1)
                                                    : _mm256_castps256_ps128(pair.inner));
        const __m256d shares = _mm256_cvtps_pd(i % 2 ? _mm256_extractf128_ps(pair.shares, 1)
                                                     : _mm256_castps256_ps128(pair.shares));
        cx[i][0] = _mm256_permute4x64_pd(inner, 0x00);
        cx[i][1] = _mm256_permute4x64_pd(inner, 0xAA);
        cx[i][2] = _mm256_permute4x64_pd(shares, 0xAA);
        cy[i][0] = _mm256_permute4x64_pd(inner, 0x55);
        cy[i][1] = _mm256_permute4x64_pd(inner, 0xFF);
        cy[i][2] = _mm256_permute4x64_pd(shares, 0xFF);
    }
    auto times = [](__m256d v, __m256d w) { return _mm256_mul_pd(v, w); };
    __m256d rows[kPixels][3];
    for (int l = 0; l < 3; ++l) {
        for (int i = 0; i < kPixels; ++i) {
            auto weighed = [&](int k) { return times(Cells::Widen(box[i][k][l]), cx[i][k]); };
            rows[i][l] = _mm256_add_pd(_mm256_add_pd(weighed(0), weighed(1)), weighed(2));
        }
    }
    __m128 sums[kPixels];
    for (int i = 0; i < kPixels; ++i)
        sums[i] = _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_add_pd(times(rows[i][0], cy[i][0]), times(rows[i][1], cy[i][1])),
                          times(rows[i][2], cy[i][2])));
    if constexpr (kOnlyFinite) {
        __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (int i = 0; i < kPixels; ++i) {
            finite = _mm_and_ps(finite, _mm_cmp_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sums[i]),
                                                   _mm_set1_ps(INFINITY), _CMP_LT_OQ));
        }
        if (_mm_movemask_ps(finite) != 0xF) return false;
    }
    for (int p = 0; p < kPairs; ++p)
        StorePair(_mm256_setr_m128(sums[2 * p], sums[2 * p + 1]), b[p].area, out[2 * p],
                  out[2 * p + 1]);
    return true;
}

// Texel (x, y) of w, as PF_World::PixelAt gives it, but always inlined.
template <class P>
[[gnu::always_inline]] inline const P* TexelAt(const PF_World& w, int32_t x, int32_t y) {
    return reinterpret_cast<const P*>(static_cast<const char*>(w.data) +
                                      static_cast<ptrdiff_t>(y) * w.rowBytes) +
           x;
}

// Corner sums worked out from the texels of boxes inside the texture that span two or three
// texels each way, their last edge a texel beyond the one before, with the table's cell
// values: a register holds the cells of kPixels pixels, 8-bit pairs one to a half, 16-bit and
// float pixels one to a register. RowSums(w, b, unit, threeX, threeY, sums) gives sums[j][k], the
// cells of row y0 + j over [x0, x(k + 1)) of each pixel of the unit'th register of pair b,
// zero for rows beyond its box; threeX and threeY are all ones in the lanes of the pixels whose
// boxes span three texels along x and along y.
struct TexelSums8 {
    using Cell = __m256i;
    static constexpr int kPixels = 2;
    static Cell Add(Cell a, Cell b) { return _mm256_add_epi32(a, b); }
    static Cell Keep(Cell a, __m256i mask) { return _mm256_and_si256(a, mask); }
    static void RowSums(const PF_World& w, const PairBoxes& b, int, __m256i threeX, __m256i,
                        __m256i (&sums)[3][3]) {
        // Each pixel's texels from x0 on that lie in its box. Its third row, where the box
        // spans two, is left empty; worked out without branches, as two and three alternate.
        // Four texels are loaded whole where they lie in the row, as masked loads cost more.
        __m128i rows[2][3];
        for (int q = 0; q < 2; ++q) {
            const int32_t x0 = b.X(q, 0), y0 = b.Y(q, 0), height = b.Y(q, 3) - y0;
            const __m128i columns =
                _mm_cmpgt_epi32(_mm_set1_epi32(b.X(q, 3) - x0), _mm_setr_epi32(0, 1, 2, 3));
            const bool whole = x0 + 4 <= w.width;
            for (int j = 0; j < 3; ++j) {
                const int32_t y = j < 2 ? y0 + j : y0 + height - 1;
                const __m128i mask =
                    j < 2 ? columns : _mm_and_si128(columns, _mm_set1_epi32(2 - height));
                const PF_Pixel8* texels = TexelAt<PF_Pixel8>(w, x0, y);
                rows[q][j] =
                    __builtin_expect(whole, 1)
                        ? _mm_and_si128(mask,
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels)))
                        : _mm_maskload_epi32(reinterpret_cast<const int*>(texels), mask);
            }
        }
        constexpr char n = -1;
        // 16-bit lanes: (1, 1, r0, r1, g0, g1, b0, b1) and (a0, a1) four times; (1, ·, r2, ·,
        // g2, ·, b2, ·) and (a2, 0) four times. The 1 is put in the fourth texel's alpha, which
        // no box reaches, and the products fit 16 bits and their sums 32.
        const __m128i factors01 = _mm_setr_epi8(12, n, 12, n, 1, n, 5, n, 2, n, 6, n, 3, n, 7, n);
        const __m128i alphas01 = _mm_setr_epi8(0, n, 4, n, 0, n, 4, n, 0, n, 4, n, 0, n, 4, n);
        const __m128i factors2 = _mm_setr_epi8(12, n, n, n, 9, n, n, n, 10, n, n, n, 11, n, n, n);
        const __m128i alphas2 = _mm_setr_epi8(8, n, n, n, 8, n, n, n, 8, n, n, n, 8, n, n, n);
        for (int j = 0; j < 3; ++j) {
            const __m256i row = _mm256_or_si256(_mm256_setr_m128i(rows[0][j], rows[1][j]),
                                                _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 0, 1));
            const __m256i v01 = _mm256_shuffle_epi8(row, _mm256_setr_m128i(factors01, factors01));
            const __m256i a01 = _mm256_shuffle_epi8(row, _mm256_setr_m128i(alphas01, alphas01));
            const __m256i first =
                _mm256_madd_epi16(v01, _mm256_and_si256(a01, _mm256_set1_epi32(0xFFFF)));
            const __m256i two = _mm256_madd_epi16(v01, a01);
            const __m256i third =
                _mm256_madd_epi16(_mm256_shuffle_epi8(row, _mm256_setr_m128i(factors2, factors2)),
                                  _mm256_shuffle_epi8(row, _mm256_setr_m128i(alphas2, alphas2)));
            sums[j][0] = first;
            sums[j][1] = _mm256_blendv_epi8(first, two, threeX);
            sums[j][2] = _mm256_add_epi32(two, third);
        }
    }
};
// The row sums of a pixel with one cell to a register, Unit::CellOf(texel) each.
template <class Unit, class P>
[[gnu::always_inline]] inline void WideRowSums(const PF_World& w, const PairBoxes& b, int q,
                                               __m256i threeX, __m256i threeY,
                                               typename Unit::Cell (&sums)[3][3]) {
    using Cell = typename Unit::Cell;
    const int32_t x0 = b.X(q, 0), y0 = b.Y(q, 0), width = b.X(q, 3) - x0;
    for (int j = 0; j < 3; ++j) {
        // Where the box spans two texels, the third row and column read the second again, and
        // count for nothing.
        const P* row = TexelAt<P>(w, x0, j < 2 ? y0 + j : b.Y(q, 3) - 1);
        const Cell first = Unit::CellOf(row), second = Unit::CellOf(row + 1),
                   third = Unit::Keep(Unit::CellOf(row + width - 1), threeX);
        const __m256i mask = j < 2 ? _mm256_set1_epi32(-1) : threeY;
        sums[j][0] = Unit::Keep(first, mask);
        sums[j][1] = Unit::Keep(Unit::Add(first, Unit::Keep(second, threeX)), mask);
        sums[j][2] = Unit::Keep(Unit::Add(Unit::Add(first, second), third), mask);
    }
}

struct TexelSums16 {
    using Cell = __m256i;
    static constexpr int kPixels = 1;
    static Cell Add(Cell a, Cell b) { return _mm256_add_epi64(a, b); }
    static Cell Keep(Cell a, __m256i mask) { return _mm256_and_si256(a, mask); }
    // (1, r, g, b) × (a, a, a, a): the products fit 32 bits.
    static Cell CellOf(const PF_Pixel16* p) {
        const __m256i v =
            _mm256_cvtepu16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return _mm256_mul_epu32(_mm256_blend_epi32(v, _mm256_setr_epi64x(1, 0, 0, 0), 0b11),
                                _mm256_permute4x64_epi64(v, 0));
    }
    static void RowSums(const PF_World& w, const PairBoxes& b, int q, __m256i threeX,
                        __m256i threeY, Cell (&sums)[3][3]) {
        WideRowSums<TexelSums16, PF_Pixel16>(w, b, q, threeX, threeY, sums);
    }
};
// Float cells in double, as PF_AreaCellOf makes them: a texel that is not finite adds nothing,
// and no cell is −0, so that the sums here, which clear texels beyond a box, agree to the bit
// with the one-pixel path's, which skips them. kAllFinite takes every texel as finite, as
// nearly all are: a texel that is not would make its box's sum not finite.
template <bool kAllFinite>
struct TexelSumsFloat {
    using Cell = __m256d;
    static constexpr int kPixels = 1;
    static Cell Add(Cell a, Cell b) { return _mm256_add_pd(a, b); }
    static Cell Keep(Cell a, __m256i mask) { return _mm256_and_pd(a, _mm256_castsi256_pd(mask)); }
    static Cell CellOf(const PF_PixelFloat* p) {
        __m256d channels = _mm256_cvtps_pd(_mm_loadu_ps(&p->alpha));
        if constexpr (!kAllFinite) {
            channels = _mm256_and_pd(channels,
                                     _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), channels),
                                                   _mm256_set1_pd(INFINITY), _CMP_LT_OQ));
        }
        // Adding 0 to the products alone is enough: a −0 factor gives a zero product.
        return _mm256_add_pd(_mm256_mul_pd(_mm256_blend_pd(channels, _mm256_set1_pd(1.0), 0b0001),
                                           _mm256_permute4x64_pd(channels, 0)),
                             _mm256_setzero_pd());
    }
    static void RowSums(const PF_World& w, const PairBoxes& b, int q, __m256i threeX,
                        __m256i threeY, Cell (&sums)[3][3]) {
        WideRowSums<TexelSumsFloat, PF_PixelFloat>(w, b, q, threeX, threeY, sums);
    }
};

// The corner sums (PF_BoxCornersOfTable) of kUnits registers of pixels whose boxes Unit can sum
// from their texels: the sums over [y0, yl) of the rows' sums.
template <class Unit, int kUnits>
[[gnu::always_inline]] inline void TexelCorners(const PF_World& w, const PairBoxes* b,
                                                typename Unit::Cell (&box)[kUnits][3][3]) {
    constexpr int kUnitsPerPair = 2 / Unit::kPixels;
    // Unrolled, which keeps each register's sums out of memory.
#pragma GCC unroll 4
    for (int u = 0; u < kUnits; ++u) {
        const PairBoxes& pair = b[u / kUnitsPerPair];
        // Lanes of the pixels of the register whose boxes span three texels along an axis.
        const int first = u % kUnitsPerPair * Unit::kPixels;
        auto three = [&](int axis) {
            const __m128i spans =
                _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pair.edges[3])),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(pair.edges[0])));
            const __m256i lanes =
                _mm256_add_epi32(_mm256_set1_epi32(2 * first + axis),
                                 Unit::kPixels == 2 ? _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2)
                                                    : _mm256_setzero_si256());
            return _mm256_cmpgt_epi32(
                _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(spans), lanes),
                _mm256_set1_epi32(2));
        };
        const __m256i threeY = three(1);
        typename Unit::Cell sums[3][3];
        Unit::RowSums(w, pair, u % kUnitsPerPair, three(0), threeY, sums);
        for (int k = 0; k < 3; ++k) {
            const auto two = Unit::Add(sums[0][k], sums[1][k]);
            box[u][k][0] = sums[0][k];
            box[u][k][1] = Unit::Add(sums[0][k], Unit::Keep(sums[1][k], threeY));
            box[u][k][2] = Unit::Add(two, sums[2][k]);
        }
    }
}

// The samples of kPairs pairs whose boxes lie inside the texture, pair k into out[2k] and
// out[2k + 1]: from the table, or, without one, from the texels of boxes at most
// pf_sampling::kTexelBoxSpan texels a side.
template <int kPairs, class P>
[[gnu::always_inline]] inline void StorePairs(const PF_World& world, const PF_AreaTable* table,
                                              const PairBoxes* b,
                                              const std::array<P*, 2 * kPairs>& out) {
    using Traits = PF_PixelTraits<P>;
    if constexpr (!Traits::kIsFloat && Traits::kBitDepth == 8) {
        __m256i box[kPairs][3][3];
        if (table)
            TableCorners8<kPairs>(table->Cells<PF_Uint4>(), table->Stride(), b, box);
        else
            TexelCorners<TexelSums8, kPairs>(world, b, box);
        __m256 sums[kPairs];
        WeighCorners8<kPairs>(b, box, sums);
        for (int p = 0; p < kPairs; ++p)
            StorePair(sums[p], b[p].area, out[2 * p], out[2 * p + 1]);
    } else {
        using Cells = std::conditional_t<Traits::kIsFloat, WideCellsFloat, WideCells16>;
        typename Cells::Cell box[2 * kPairs][3][3];
        if (table) {
            TableCornersWide<Cells>(table->Cells<typename Cells::Stored>(), table->Stride(), b,
                                    box);
        } else if constexpr (Traits::kIsFloat) {
            TexelCorners<TexelSumsFloat<true>, 2 * kPairs>(world, b, box);
            if (StoreWeighedWide<Cells, kPairs, true>(b, box, out)) return;
            TexelCorners<TexelSumsFloat<false>, 2 * kPairs>(world, b, box);
        } else {
            TexelCorners<TexelSums16, 2 * kPairs>(world, b, box);
        }
        StoreWeighedWide<Cells, kPairs>(b, box, out);
    }
}

// One pair alone, for the pairs of a group that are taken while others are not, or that need
// the table while others do not: kept out of line, as it is rare.
template <class P>
[[gnu::noinline]] void StoreOnePair(const PF_World& world, const PF_AreaTable* table,
                                    const PairBoxes& b, const std::array<P*, 2>& out) {
    StorePairs<1>(world, table, &b, out);
}

// Area samples of kPairs pairs of neighbouring pixels, pixels 2k and 2k + 1 forming pair k,
// at (u, v, w, 1/W) each: samples every pair whose pixels the one-pixel path takes as boxes
// inside the texture, and returns a bit for each other pair, which has nothing written. Each
// step is taken for every pair before the next, so that the pairs' chains overlap.
template <int kPairs, class P>
[[gnu::always_inline]] inline int AreaPairsOf(const SY_SpanTexture& texture,
                                              const SY_SpanMapping& m, const __m128d* uv,
                                              const double* w, const double* invW,
                                              const std::array<P*, 2 * kPairs>& out) {
    using namespace sy_sampling;
    using Traits = PF_PixelTraits<P>;
    constexpr bool kEightBit = !Traits::kIsFloat && Traits::kBitDepth == 8;
    constexpr int kAll = (1 << kPairs) - 1;
    const bool perspective = texture.perspective;
    int refused = 0;
    for (int p = 0; p < kPairs && perspective; ++p) {
        if (!(w[2 * p] + m.low > 0 && w[2 * p + 1] + m.low > 0)) refused |= 1 << p;
    }
    if (refused == kAll) return kAll;
    const PF_World& world = *texture.world;

    // The footprints (FootprintLanesOf), lanes (u0, v0, u1, v1) of each pair.
    const __m128d dx2 = _mm_cvtps_pd(_mm_setr_ps(m.dudx, m.dvdx, 0, 0));
    const __m128d dy2 = _mm_cvtps_pd(_mm_setr_ps(m.dudy, m.dvdy, 0, 0));
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d point[kPairs], radius[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        const __m256d invWs = Pair(_mm_set1_pd(invW[2 * p]), _mm_set1_pd(invW[2 * p + 1]));
        point[p] = _mm256_mul_pd(Pair(uv[2 * p], uv[2 * p + 1]), invWs);
        __m256d dx = Pair(dx2, dx2), dy = Pair(dy2, dy2);
        if (perspective) {
            dx = _mm256_mul_pd(_mm256_sub_pd(dx, _mm256_mul_pd(point[p], _mm256_set1_pd(m.dwdx))),
                               invWs);
            dy = _mm256_mul_pd(_mm256_sub_pd(dy, _mm256_mul_pd(point[p], _mm256_set1_pd(m.dwdy))),
                               invWs);
        }
        radius[p] = _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_max_pd(_mm256_andnot_pd(sign, dy),
                                                                     _mm256_andnot_pd(sign, dx)));
        // A pixel whose radii both lie below half a texel interpolates (Subpixel).
        const int subpixel = _mm256_movemask_pd(
            _mm256_cmp_pd(radius[p], _mm256_set1_pd(kSubpixelBelow), _CMP_LT_OQ));
        if ((subpixel & 3) == 3 || (subpixel & 12) == 12) refused |= 1 << p;
    }
    if (refused == kAll) return kAll;  // many spans interpolate a while before boxes begin

    // 16.16 positions and radii (ToFixed, RadiusToFixed), lanes (x0, y0, x1, y1), and the
    // boxes as pf_sampling::AreaSampleLanes works them out.
    const __m256d far = _mm256_set1_pd(kFarTexels);
    const __m128i sizes = _mm_setr_epi32(world.width, world.height, world.width, world.height);
    PairBoxes boxes[kPairs];
    int wide = 0;  // pairs with a box too wide to sum from its texels
    for (int p = 0; p < kPairs; ++p) {
        const __m128i xy = RoundAwayFour(
            _mm256_mul_pd(_mm256_min_pd(far, _mm256_max_pd(_mm256_set1_pd(-kFarTexels), point[p])),
                          _mm256_set1_pd(65536.0)));
        const __m128i radii = RoundAwayFour(_mm256_mul_pd(
            _mm256_min_pd(_mm256_set1_pd(kMaxRadius), radius[p]), _mm256_set1_pd(65536.0)));
        const auto [r, lo, hi, outside] = pf_sampling::MakeBoxLanes<kEightBit>(xy, radii, sizes);
        if (!_mm_testz_si128(outside, outside)) refused |= 1 << p;

        // Shares, lanes (x, y, x, y) of each pixel: 1 − frac(lo), then frac(hi).
        const __m256i fractions = _mm256_and_si256(
            _mm256_setr_m128i(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi)),
            _mm256_set1_epi32(0xFFFF));
        PairBoxes& b = boxes[p];
        b.shares = _mm256_mul_ps(
            _mm256_cvtepi32_ps(_mm256_abs_epi32(_mm256_sub_epi32(
                fractions, _mm256_setr_epi32(65536, 65536, 0, 0, 65536, 65536, 0, 0)))),
            _mm256_set1_ps(pf_sampling::kFixedToTexels));
        const __m256 one = _mm256_set1_ps(1.0f);
        b.inner = _mm256_sub_ps(_mm256_blend_ps(b.shares, one, 0b11001100),
                                _mm256_blend_ps(b.shares, one, 0b00110011));

        const __m128i firstEdges = _mm_srai_epi32(lo, 16), lastEdges = _mm_srai_epi32(hi, 16);
        const __m128i endEdges = _mm_min_epi32(_mm_add_epi32(lastEdges, _mm_set1_epi32(1)), sizes);
        _mm_store_si128(reinterpret_cast<__m128i*>(b.edges[0]), firstEdges);
        _mm_store_si128(reinterpret_cast<__m128i*>(b.edges[1]),
                        _mm_add_epi32(firstEdges, _mm_set1_epi32(1)));
        _mm_store_si128(reinterpret_cast<__m128i*>(b.edges[2]), lastEdges);
        _mm_store_si128(reinterpret_cast<__m128i*>(b.edges[3]), endEdges);
        // Boxes the texels cannot serve here: wider ones take the table, and those cut short by
        // the texture's end the one-pixel path.
        const __m128i spans = _mm_sub_epi32(endEdges, firstEdges);
        const __m128i over = _mm_cmpgt_epi32(spans, _mm_set1_epi32(pf_sampling::kTexelBoxSpan));
        const __m128i cut = _mm_cmpgt_epi32(_mm_add_epi32(lastEdges, _mm_set1_epi32(1)), endEdges);
        if (!_mm_testz_si128(over, over))
            wide |= 1 << p;
        else if (!_mm_testz_si128(cut, cut))
            refused |= 1 << p;
        alignas(16) float rf[4];
        _mm_store_ps(rf, _mm_cvtepi32_ps(r));
        constexpr float kTexelsSquared = pf_sampling::kFixedToTexels * pf_sampling::kFixedToTexels;
        b.area[0] = 4.0f * rf[0] * rf[1] * kTexelsSquared;
        b.area[1] = 4.0f * rf[2] * rf[3] * kTexelsSquared;
    }
    const PF_AreaTable* table = world.samplingTables.area.load(std::memory_order_acquire);
    if (!table) refused |= wide;  // the one-pixel path builds it
    if (refused == 0 && (wide == 0 || wide == kAll)) {
        StorePairs<kPairs>(world, wide ? table : nullptr, boxes, out);
        return 0;
    }
    if constexpr (kPairs > 1) {
        for (int p = 0; p < kPairs; ++p) {
            if (!(refused >> p & 1))
                StoreOnePair<P>(world, wide >> p & 1 ? table : nullptr, boxes[p],
                                {out[2 * p], out[2 * p + 1]});
        }
    }
    return refused;
}

template <class P>
bool AreaPairOf(const SY_SpanTexture& texture, const SY_SpanMapping& m, double u0, double v0,
                double w0, double invW0, double u1, double v1, double w1, double invW1, P* firstOut,
                P* secondOut) {
    const __m128d uv[2] = {_mm_setr_pd(u0, v0), _mm_setr_pd(u1, v1)};
    const double w[2] = {w0, w1}, invW[2] = {invW0, invW1};
    return AreaPairsOf<1, P>(texture, m, uv, w, invW, {firstOut, secondOut}) == 0;
}

template <class P>
int AreaTwoPairsOf(const SY_SpanTexture& texture, const SY_SpanMapping& m, const __m128d* uv,
                   const double* w, const double* invW, P* out) {
    return AreaPairsOf<2, P>(texture, m, uv, w, invW, {out, out + 1, out + 2, out + 3});
}

// The taps of eight float texel blocks, position i + 4h in lane i of half h: each texel is a
// register of four channels already, so two positions' texels fill a register of eight, and
// a transpose within the halves makes the channel planes.
pf_sampling::Taps<PF_PixelFloat, 8> FloatTapsEight(const PF_PixelFloat* const (&rows)[2][4][2]) {
    pf_sampling::Taps<PF_PixelFloat, 8> taps;
    for (int k = 0; k < 4; ++k) {
        __m256 t[4];
        for (int i = 0; i < 4; ++i) {
            t[i] = _mm256_loadu2_m128(&rows[1][i][k / 2][k % 2].alpha,
                                      &rows[0][i][k / 2][k % 2].alpha);
        }
        const __m256 alphaRed01 = _mm256_unpacklo_ps(t[0], t[1]);
        const __m256 greenBlue01 = _mm256_unpackhi_ps(t[0], t[1]);
        const __m256 alphaRed23 = _mm256_unpacklo_ps(t[2], t[3]);
        const __m256 greenBlue23 = _mm256_unpackhi_ps(t[2], t[3]);
        auto low = [](__m256 a, __m256 b) {
            return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
        };
        auto high = [](__m256 a, __m256 b) {
            return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
        };
        taps.planes[k] = {low(alphaRed01, alphaRed23), high(alphaRed01, alphaRed23),
                          low(greenBlue01, greenBlue23), high(greenBlue01, greenBlue23)};
    }
    return taps;
}

// Bilinear texels of eight neighbouring pixels, two fours' texel blocks in lanes of eight,
// each lane taking the operations the four would (pf_bilinear_four.h).
template <class P>
bool InterpolateEightOf(const SY_SpanTexture& texture, const __m128d* uv, const double* invW,
                        P* out) {
    using namespace pf_sampling;
    const PF_World& world = *texture.sampling.src;
    __m128i x[2], y[2];
    const P* rows[2][4][2];
    for (int h = 0; h < 2; ++h) {
        sy_sampling::FixedFour(uv + 4 * h, invW + 4 * h, &x[h], &y[h]);
        if (!InsideBlockRows(world, _mm_srai_epi32(x[h], 16), _mm_srai_epi32(y[h], 16), rows[h]))
            return false;
    }
    Taps<P, 8> taps;
    if constexpr (PF_PixelTraits<P>::kIsFloat)
        taps = FloatTapsEight(rows);
    else
        taps = Taps<P, 4>::Join(LoadTaps(rows[0]), LoadTaps(rows[1]));
    BilinearLanes<P, 8>(JoinedLanes(IntLanes<4>(x[0]), IntLanes<4>(x[1])),
                        JoinedLanes(IntLanes<4>(y[0]), IntLanes<4>(y[1])), taps, out);
    return true;
}

}  // namespace

bool sy_sampling::AreaPair(const SY_SpanTexture& texture, const SY_SpanMapping& m, double u0,
                           double v0, double w0, double invW0, double u1, double v1, double w1,
                           double invW1, PF_Pixel8* firstOut, PF_Pixel8* secondOut) {
    return AreaPairOf(texture, m, u0, v0, w0, invW0, u1, v1, w1, invW1, firstOut, secondOut);
}
bool sy_sampling::AreaPair(const SY_SpanTexture& texture, const SY_SpanMapping& m, double u0,
                           double v0, double w0, double invW0, double u1, double v1, double w1,
                           double invW1, PF_Pixel16* firstOut, PF_Pixel16* secondOut) {
    return AreaPairOf(texture, m, u0, v0, w0, invW0, u1, v1, w1, invW1, firstOut, secondOut);
}
bool sy_sampling::AreaPair(const SY_SpanTexture& texture, const SY_SpanMapping& m, double u0,
                           double v0, double w0, double invW0, double u1, double v1, double w1,
                           double invW1, PF_PixelFloat* firstOut, PF_PixelFloat* secondOut) {
    return AreaPairOf(texture, m, u0, v0, w0, invW0, u1, v1, w1, invW1, firstOut, secondOut);
}
int sy_sampling::AreaTwoPairs(const SY_SpanTexture& texture, const SY_SpanMapping& m,
                              const __m128d* uv, const double* w, const double* invW,
                              PF_Pixel8* out) {
    return AreaTwoPairsOf(texture, m, uv, w, invW, out);
}
int sy_sampling::AreaTwoPairs(const SY_SpanTexture& texture, const SY_SpanMapping& m,
                              const __m128d* uv, const double* w, const double* invW,
                              PF_Pixel16* out) {
    return AreaTwoPairsOf(texture, m, uv, w, invW, out);
}
int sy_sampling::AreaTwoPairs(const SY_SpanTexture& texture, const SY_SpanMapping& m,
                              const __m128d* uv, const double* w, const double* invW,
                              PF_PixelFloat* out) {
    return AreaTwoPairsOf(texture, m, uv, w, invW, out);
}
bool sy_sampling::InterpolateEight(const SY_SpanTexture& texture, const __m128d* uv,
                                   const double* invW, PF_Pixel8* out) {
    return InterpolateEightOf(texture, uv, invW, out);
}
bool sy_sampling::InterpolateEight(const SY_SpanTexture& texture, const __m128d* uv,
                                   const double* invW, PF_Pixel16* out) {
    return InterpolateEightOf(texture, uv, invW, out);
}
bool sy_sampling::InterpolateEight(const SY_SpanTexture& texture, const __m128d* uv,
                                   const double* invW, PF_PixelFloat* out) {
    return InterpolateEightOf(texture, uv, invW, out);
}
