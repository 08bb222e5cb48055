// Bilinear samples of four positions at once (or eight, in files compiled for AVX2), one lane
// per position: the texels of PF_SubpixelBilinear at each, bit for bit. Each lane takes the
// float operation the one-position path takes for its value, in the same order, so only the
// arrangement differs: channel planes across positions instead of across a position's four
// texels, which spares the lane sums.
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

// The rows of the four blocks where all lie inside the texture; false, with nothing set, else.
template <class P>
[[gnu::always_inline]] inline bool InsideBlockRows(const PF_World& w, __m128i column, __m128i row,
                                                   const P* (&rows)[4][2]) {
    // A block lies inside when 0 ≤ column ≤ width − 2, and the same for rows.
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), _mm_or_si128(column, row)),
                     _mm_or_si128(_mm_cmpgt_epi32(column, _mm_set1_epi32(w.width - 2)),
                                  _mm_cmpgt_epi32(row, _mm_set1_epi32(w.height - 2))));
    if (!_mm_testz_si128(outside, outside)) return false;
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
    return true;
}

template <class P>
[[gnu::always_inline]] inline void BlockRows(const PF_World& w, __m128i column, __m128i row,
                                             P (&copy)[4][4], const P* (&rows)[4][2]) {
    if (!InsideBlockRows(w, column, row, rows)) EdgeBlockRows(w, column, row, copy, rows);
}

[[gnu::always_inline]] inline void Transpose(__m128i (&v)[4]) {
    __m128 a = _mm_castsi128_ps(v[0]), b = _mm_castsi128_ps(v[1]);
    __m128 c = _mm_castsi128_ps(v[2]), d = _mm_castsi128_ps(v[3]);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    v[0] = _mm_castps_si128(a), v[1] = _mm_castps_si128(b);
    v[2] = _mm_castps_si128(c), v[3] = _mm_castps_si128(d);
}

// Lanes of n floats and of n 32-bit integers, one position to a lane: four in SSE registers,
// eight in AVX ones where a file compiled for AVX2 takes them.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float Float __attribute__((vector_size(16)));
    typedef int32_t Int __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    typedef float Float __attribute__((vector_size(32)));
    typedef int32_t Int __attribute__((vector_size(32)));
};
template <int N>
using FloatLanes = typename Lanes<N>::Float;
template <int N>
using IntLanes = typename Lanes<N>::Int;

template <int N>
struct PlanesOf {
    FloatLanes<N> alpha, red, green, blue;
};

template <int N>
[[gnu::always_inline]] inline FloatLanes<N> ToFloat(IntLanes<N> v) {
    return __builtin_convertvector(v, FloatLanes<N>);
}

// The four positions from lane 4h on.
template <int h, class V>
[[gnu::always_inline]] inline auto QuarterOf(V v) {
    if constexpr (sizeof v == 16)
        return v;
    else
        return __builtin_shufflevector(v, v, 4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3);
}

template <class V>
[[gnu::always_inline]] inline auto JoinedLanes(V a, V b) {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The blocks' texels as they lie in the texture, tap k of position i in lane i of the k-th
// vectors, in BilinearLanes' order (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1). Taps of
// four positions load from the block rows; integer taps of eight join two fours.
template <class P, int N>
struct Taps;

template <int N>
struct Taps<PF_Pixel8, N> {
    IntLanes<N> texels[4];  // a texel of bytes to a lane

    [[gnu::always_inline]] PlanesOf<N> Planes(int k) const {
        const IntLanes<N> t = texels[k];
        return {ToFloat<N>(t & 0xFF), ToFloat<N>((t >> 8) & 0xFF), ToFloat<N>((t >> 16) & 0xFF),
                ToFloat<N>((t >> 24) & 0xFF)};
    }

    // Four positions' taps and four more, as eight positions'.
    [[gnu::always_inline]] static Taps<PF_Pixel8, 8> Join(const Taps& a, const Taps& b) {
        Taps<PF_Pixel8, 8> taps;
        for (int k = 0; k < 4; ++k)
            taps.texels[k] = JoinedLanes(a.texels[k], b.texels[k]);
        return taps;
    }
};
[[gnu::always_inline]] inline Taps<PF_Pixel8, 4> LoadTaps(const PF_Pixel8* const (&rows)[4][2]) {
    __m128i t[4];
    for (int i = 0; i < 4; ++i) {
        t[i] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i][0])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i][1])));
    }
    Transpose(t);
    Taps<PF_Pixel8, 4> taps;
    for (int k = 0; k < 4; ++k)
        taps.texels[k] = IntLanes<4>(t[k]);
    return taps;
}

template <int N>
struct Taps<PF_Pixel16, N> {
    IntLanes<N> alphaRed[4], greenBlue[4];  // each texel in two 32-bit halves

    [[gnu::always_inline]] PlanesOf<N> Planes(int k) const {
        return {ToFloat<N>(alphaRed[k] & 0xFFFF), ToFloat<N>((alphaRed[k] >> 16) & 0xFFFF),
                ToFloat<N>(greenBlue[k] & 0xFFFF), ToFloat<N>((greenBlue[k] >> 16) & 0xFFFF)};
    }

    // Four positions' taps and four more, as eight positions'.
    [[gnu::always_inline]] static Taps<PF_Pixel16, 8> Join(const Taps& a, const Taps& b) {
        Taps<PF_Pixel16, 8> taps;
        for (int k = 0; k < 4; ++k) {
            taps.alphaRed[k] = JoinedLanes(a.alphaRed[k], b.alphaRed[k]);
            taps.greenBlue[k] = JoinedLanes(a.greenBlue[k], b.greenBlue[k]);
        }
        return taps;
    }
};
[[gnu::always_inline]] inline Taps<PF_Pixel16, 4> LoadTaps(const PF_Pixel16* const (&rows)[4][2]) {
    __m128i alphaRed[4], greenBlue[4];
    for (int i = 0; i < 4; ++i) {
        __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i][0])));
        __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i][1])));
        alphaRed[i] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        greenBlue[i] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    Transpose(alphaRed);
    Transpose(greenBlue);
    Taps<PF_Pixel16, 4> taps;
    for (int k = 0; k < 4; ++k) {
        taps.alphaRed[k] = IntLanes<4>(alphaRed[k]);
        taps.greenBlue[k] = IntLanes<4>(greenBlue[k]);
    }
    return taps;
}

template <int N>
struct Taps<PF_PixelFloat, N> {
    PlanesOf<N> planes[4];

    [[gnu::always_inline]] PlanesOf<N> Planes(int k) const { return planes[k]; }
};
[[gnu::always_inline]] inline Taps<PF_PixelFloat, 4> LoadTaps(
    const PF_PixelFloat* const (&rows)[4][2]) {
    Taps<PF_PixelFloat, 4> taps;
    for (int k = 0; k < 4; ++k) {
        __m128 t[4];
        for (int i = 0; i < 4; ++i)
            t[i] = _mm_loadu_ps(&rows[i][k / 2][k % 2].alpha);
        _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
        taps.planes[k] = {t[0], t[1], t[2], t[3]};
    }
    return taps;
}

// Integer channels: the weights' products, folded with each texel's alpha, sum to the
// premultiplied sample, in 65536² units of alpha; lane sums pair (x, y) with (x + 1, y) first.
template <int N>
[[gnu::always_inline]] inline PlanesOf<N> WeightedSums(IntLanes<N> x, IntLanes<N> y,
                                                       const PlanesOf<N> (&taps)[4]) {
    const IntLanes<N> fx = x & 0xFFFF, fy = y & 0xFFFF;
    const FloatLanes<N> x1 = ToFloat<N>(fx), x0 = ToFloat<N>(65536 - fx);
    const FloatLanes<N> y1 = ToFloat<N>(fy), y0 = ToFloat<N>(65536 - fy);
    const FloatLanes<N> weights[4] = {x0 * y0, x1 * y0, x0 * y1, x1 * y1};
    FloatLanes<N> wa[4];
    for (int k = 0; k < 4; ++k)
        wa[k] = weights[k] * taps[k].alpha;
    auto sum = [&](FloatLanes<N> PlanesOf<N>::*channel) {
        return (wa[0] * taps[0].*channel + wa[1] * taps[1].*channel) +
               (wa[2] * taps[2].*channel + wa[3] * taps[3].*channel);
    };
    return {(wa[0] + wa[1]) + (wa[2] + wa[3]), sum(&PlanesOf<N>::red), sum(&PlanesOf<N>::green),
            sum(&PlanesOf<N>::blue)};
}

// Float channels: premultiplied texels interpolated along x, then along y.
template <int N>
[[gnu::always_inline]] inline PlanesOf<N> Interpolated(IntLanes<N> x, IntLanes<N> y,
                                                       const PlanesOf<N> (&taps)[4]) {
    const FloatLanes<N> fx = ToFloat<N>(x & 0xFFFF) * kFixedToTexels;
    const FloatLanes<N> fy = ToFloat<N>(y & 0xFFFF) * kFixedToTexels;
    PlanesOf<N> t[4];
    for (int k = 0; k < 4; ++k) {
        const FloatLanes<N> a = taps[k].alpha;
        t[k] = {a, taps[k].red * a, taps[k].green * a, taps[k].blue * a};
    }
    auto lerp = [&](FloatLanes<N> PlanesOf<N>::*channel) {
        const FloatLanes<N> top = t[0].*channel + (t[1].*channel - t[0].*channel) * fx;
        const FloatLanes<N> bottom = t[2].*channel + (t[3].*channel - t[2].*channel) * fx;
        return top + (bottom - top) * fy;
    };
    return {lerp(&PlanesOf<N>::alpha), lerp(&PlanesOf<N>::red), lerp(&PlanesOf<N>::green),
            lerp(&PlanesOf<N>::blue)};
}

// The pixels of the four positions from lane 4h on, from their channels c and whether each
// holds anything, as PF_StorePremultiplied writes each.
template <class P, int h, int N>
[[gnu::always_inline]] inline void StoreQuarter(const FloatLanes<N> (&c)[4], IntLanes<N> present,
                                                P* out) {
    using Traits = PF_PixelTraits<P>;
    const __m128i shown = __m128i(QuarterOf<h>(present));
    if constexpr (Traits::kIsFloat) {
        __m128 q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = _mm_and_ps(__m128(QuarterOf<h>(c[k])), _mm_castsi128_ps(shown));
        _MM_TRANSPOSE4_PS(q[0], q[1], q[2], q[3]);
        for (int i = 0; i < 4; ++i)
            _mm_storeu_ps(&out[i].alpha, q[i]);
    } else {
        __m128i q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = _mm_and_si128(shown, _mm_cvttps_epi32(__m128(QuarterOf<h>(c[k]))));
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

// N pixels from premultiplied planes, as PF_StorePremultiplied writes each.
template <class P, int N>
[[gnu::always_inline]] inline void StoreLanes(const PlanesOf<N>& v, float alphaDivisor, P* out) {
    using Traits = PF_PixelTraits<P>;
    const FloatLanes<N> minAlpha =
        FloatLanes<N>{} + (Traits::kIsFloat ? 0.0f : 0.5f * alphaDivisor);
    const IntLanes<N> present = v.alpha > minAlpha;
    FloatLanes<N> c[4] = {v.alpha / alphaDivisor, v.red / v.alpha, v.green / v.alpha,
                          v.blue / v.alpha};
    if constexpr (Traits::kIsFloat) {
        const FloatLanes<N> one = FloatLanes<N>{} + 1.0f;
        c[0] = c[0] < one ? c[0] : one;  // a channel that is not a number becomes 1, as minps
    } else {
        // The maximum where a channel passes it, and a channel that is not a number as it is,
        // as minps(max, c); half added for rounding.
        const FloatLanes<N> max = FloatLanes<N>{} + float(Traits::kMax);
        for (int k = 0; k < 4; ++k)
            c[k] = (max < c[k] ? max : c[k]) + 0.5f;
    }
    StoreQuarter<P, 0, N>(c, present, out);
    if constexpr (N == 8) StoreQuarter<P, 1, N>(c, present, out + 4);
}

// The bilinear samples of N positions from their taps.
template <class P, int N>
[[gnu::always_inline]] inline void BilinearLanes(IntLanes<N> x, IntLanes<N> y,
                                                 const Taps<P, N>& taps, P* out) {
    PlanesOf<N> planes[4];
    for (int k = 0; k < 4; ++k)
        planes[k] = taps.Planes(k);
    if constexpr (PF_PixelTraits<P>::kIsFloat)
        StoreLanes<P, N>(Interpolated<N>(x, y, planes), 1.0f, out);
    else
        StoreLanes<P, N>(WeightedSums<N>(x, y, planes), 4294967296.0f, out);
}

// The bilinear samples at the four 16.16 positions (x[i], y[i]) into out[0..3].
template <class P>
inline void BilinearFour(__m128i x, __m128i y, const PF_SampPB& pb, P* out) {
    P copy[4][4];
    const P* rows[4][2];
    BlockRows(*pb.src, _mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16), copy, rows);
    BilinearLanes<P, 4>(IntLanes<4>(x), IntLanes<4>(y), LoadTaps(rows), out);
}

}  // namespace pf_sampling
