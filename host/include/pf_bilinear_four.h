// Bilinear samples of four positions at once, one lane per position: the texels of
// PF_SubpixelBilinear at each, bit for bit. Each lane takes the float operation the one-position
// path takes for its value, in the same order, so only the arrangement differs: channel planes
// across positions instead of across a position's four texels, which spares the lane sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pf_pixel.h"
#include "pf_sampling.h"
#include "pf_vec4.h"
#include "pf_world.h"

namespace pf_sampling {

// The rows of each position's 2 × 2 texel block: rows[i][j] is row j of position i's block.
// Blocks reaching beyond the texture are copied into copy with transparent texels outside.
template <class P>
[[gnu::noinline]] void EdgeBlockRows(const PF_World& w, __m128i column, __m128i row,
                                     P (&copy)[4][4], const P* (&rows)[4][2]) {
    alignas(16) int32_t x[4], y[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), column);
    _mm_store_si128(reinterpret_cast<__m128i*>(y), row);
    for (int i = 0; i < 4; ++i)
        TexelBlock<P, 2>(w, x[i], y[i], copy[i], rows[i]);
}

template <class P>
[[gnu::always_inline]] inline void BlockRows(const PF_World& w, __m128i column, __m128i row,
                                             P (&copy)[4][4], const P* (&rows)[4][2]) {
    // A block lies inside when 0 ≤ column ≤ width − 2, and the same for rows.
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), _mm_or_si128(column, row)),
                     _mm_or_si128(_mm_cmpgt_epi32(column, _mm_set1_epi32(w.width - 2)),
                                  _mm_cmpgt_epi32(row, _mm_set1_epi32(w.height - 2))));
    if (!_mm_testz_si128(outside, outside)) return EdgeBlockRows(w, column, row, copy, rows);
    const char* origin = reinterpret_cast<const char*>(w.data);
    const ptrdiff_t stride = w.rowBytes;
    auto at = [&](int32_t x, int32_t y, const P*(&block)[2]) {
        block[0] = reinterpret_cast<const P*>(origin + y * stride) + x;
        block[1] = reinterpret_cast<const P*>(origin + (y + 1) * stride) + x;
    };
    at(_mm_cvtsi128_si32(column), _mm_cvtsi128_si32(row), rows[0]);
    at(_mm_extract_epi32(column, 1), _mm_extract_epi32(row, 1), rows[1]);
    at(_mm_extract_epi32(column, 2), _mm_extract_epi32(row, 2), rows[2]);
    at(_mm_extract_epi32(column, 3), _mm_extract_epi32(row, 3), rows[3]);
}

inline void Transpose(__m128i (&v)[4]) {
    __m128 a = _mm_castsi128_ps(v[0]), b = _mm_castsi128_ps(v[1]);
    __m128 c = _mm_castsi128_ps(v[2]), d = _mm_castsi128_ps(v[3]);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    v[0] = _mm_castps_si128(a), v[1] = _mm_castps_si128(b);
    v[2] = _mm_castps_si128(c), v[3] = _mm_castps_si128(d);
}

// The blocks' texels as planes: taps[k] holds texel k of every block, in BilinearLanes' order
// (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
inline void LoadTaps(const PF_Pixel8* const (&rows)[4][2], PF_Planes (&taps)[4]) {
    __m128i t[4];
    for (int i = 0; i < 4; ++i) {
        t[i] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i][0])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i][1])));
    }
    Transpose(t);
    const __m128i byte = _mm_set1_epi32(0xFF);
    for (int k = 0; k < 4; ++k) {
        taps[k] = {_mm_cvtepi32_ps(_mm_and_si128(t[k], byte)),
                   _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t[k], 8), byte)),
                   _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t[k], 16), byte)),
                   _mm_cvtepi32_ps(_mm_srli_epi32(t[k], 24))};
    }
}
inline void LoadTaps(const PF_Pixel16* const (&rows)[4][2], PF_Planes (&taps)[4]) {
    // Each texel is two 32-bit halves: alpha and red, then green and blue.
    __m128i alphaRed[4], greenBlue[4];
    for (int i = 0; i < 4; ++i) {
        __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i][0])));
        __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i][1])));
        alphaRed[i] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        greenBlue[i] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    Transpose(alphaRed);
    Transpose(greenBlue);
    const __m128i low = _mm_set1_epi32(0xFFFF);
    for (int k = 0; k < 4; ++k) {
        taps[k] = {_mm_cvtepi32_ps(_mm_and_si128(alphaRed[k], low)),
                   _mm_cvtepi32_ps(_mm_srli_epi32(alphaRed[k], 16)),
                   _mm_cvtepi32_ps(_mm_and_si128(greenBlue[k], low)),
                   _mm_cvtepi32_ps(_mm_srli_epi32(greenBlue[k], 16))};
    }
}
inline void LoadTaps(const PF_PixelFloat* const (&rows)[4][2], PF_Planes (&taps)[4]) {
    for (int k = 0; k < 4; ++k) {
        __m128 t[4];
        for (int i = 0; i < 4; ++i)
            t[i] = _mm_loadu_ps(&rows[i][k / 2][k % 2].alpha);
        _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
        taps[k] = {t[0], t[1], t[2], t[3]};
    }
}

// Integer channels: the weights' products, folded with each texel's alpha, sum to the
// premultiplied sample, in 65536² units of alpha; lane sums pair (x, y) with (x + 1, y) first.
inline PF_Planes WeightedSums(__m128i x, __m128i y, const PF_Planes (&taps)[4]) {
    const __m128i mask = _mm_set1_epi32(0xFFFF), one = _mm_set1_epi32(65536);
    const __m128i fx = _mm_and_si128(x, mask), fy = _mm_and_si128(y, mask);
    const __m128 x1 = _mm_cvtepi32_ps(fx), x0 = _mm_cvtepi32_ps(_mm_sub_epi32(one, fx));
    const __m128 y1 = _mm_cvtepi32_ps(fy), y0 = _mm_cvtepi32_ps(_mm_sub_epi32(one, fy));
    const PF_Float4 weights[4] = {x0 * y0, x1 * y0, x0 * y1, x1 * y1};
    PF_Float4 wa[4];
    for (int k = 0; k < 4; ++k)
        wa[k] = weights[k] * taps[k].alpha;
    auto sum = [&](PF_Float4 PF_Planes::*channel) {
        return (wa[0] * taps[0].*channel + wa[1] * taps[1].*channel) +
               (wa[2] * taps[2].*channel + wa[3] * taps[3].*channel);
    };
    return {(wa[0] + wa[1]) + (wa[2] + wa[3]), sum(&PF_Planes::red), sum(&PF_Planes::green),
            sum(&PF_Planes::blue)};
}

// Float channels: premultiplied texels interpolated along x, then along y.
inline PF_Planes Interpolated(__m128i x, __m128i y, const PF_Planes (&taps)[4]) {
    const __m128i mask = _mm_set1_epi32(0xFFFF);
    const PF_Float4 fx = _mm_cvtepi32_ps(_mm_and_si128(x, mask)) * kFixedToTexels;
    const PF_Float4 fy = _mm_cvtepi32_ps(_mm_and_si128(y, mask)) * kFixedToTexels;
    PF_Planes t[4];
    for (int k = 0; k < 4; ++k) {
        const PF_Float4 a = taps[k].alpha;
        t[k] = {a, taps[k].red * a, taps[k].green * a, taps[k].blue * a};
    }
    auto lerp = [&](PF_Float4 PF_Planes::*channel) {
        const PF_Float4 top = t[0].*channel + (t[1].*channel - t[0].*channel) * fx;
        const PF_Float4 bottom = t[2].*channel + (t[3].*channel - t[2].*channel) * fx;
        return top + (bottom - top) * fy;
    };
    return {lerp(&PF_Planes::alpha), lerp(&PF_Planes::red), lerp(&PF_Planes::green),
            lerp(&PF_Planes::blue)};
}

// Four pixels from premultiplied planes, as PF_StorePremultiplied writes each.
template <class P>
[[gnu::always_inline]] inline void StoreFour(const PF_Planes& v, float alphaDivisor, P* out) {
    using Traits = PF_PixelTraits<P>;
    const PF_Float4 minAlpha = PF_Float4{} + (Traits::kIsFloat ? 0.0f : 0.5f * alphaDivisor);
    const __m128i present = _mm_castps_si128(_mm_cmpgt_ps(v.alpha, minAlpha));
    PF_Float4 c[4] = {v.alpha / alphaDivisor, v.red / v.alpha, v.green / v.alpha, v.blue / v.alpha};
    if constexpr (Traits::kIsFloat) {
        c[0] = _mm_min_ps(c[0], _mm_set1_ps(1.0f));
        for (int k = 0; k < 4; ++k)
            c[k] = _mm_and_ps(c[k], _mm_castsi128_ps(present));
        _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
        for (int i = 0; i < 4; ++i)
            _mm_storeu_ps(&out[i].alpha, c[i]);
    } else {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            const PF_Float4 clamped = _mm_min_ps(_mm_set1_ps(Traits::kMax), c[k]);
            q[k] = _mm_and_si128(present, _mm_cvttps_epi32(clamped + 0.5f));
        }
        if constexpr (Traits::kBitDepth == 8) {
            const __m128i planes =
                _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
            const __m128i pixels = _mm_shuffle_epi8(
                planes, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
        } else {
            const __m128i alphaRed = _mm_packus_epi32(q[0], q[1]);
            const __m128i greenBlue = _mm_packus_epi32(q[2], q[3]);
            const __m128i low = _mm_unpacklo_epi16(alphaRed, greenBlue);   // a g a g …
            const __m128i high = _mm_unpackhi_epi16(alphaRed, greenBlue);  // r b r b …
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi16(low, high));
        }
    }
}

// The bilinear samples at the four 16.16 positions (x[i], y[i]) into out[0..3].
template <class P>
inline void BilinearFour(__m128i x, __m128i y, const PF_SampPB& pb, P* out) {
    P copy[4][4];
    const P* rows[4][2];
    BlockRows(*pb.src, _mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16), copy, rows);
    PF_Planes taps[4];
    LoadTaps(rows, taps);
    if constexpr (PF_PixelTraits<P>::kIsFloat)
        StoreFour(Interpolated(x, y, taps), 1.0f, out);
    else
        StoreFour(WeightedSums(x, y, taps), 4294967296.0f, out);
}

}  // namespace pf_sampling
