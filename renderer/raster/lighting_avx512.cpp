// Lighting of eight layer pixels at once in AVX-512 registers. This file alone is compiled for
// AVX-512, with contraction into fused multiply-adds off, which would round differently; it is
// called only where SY_WidestLightingLanes() has found the processor able to run it.
#include <immintrin.h>

#include "renderer/raster/pixel_lighting.h"

namespace {

// Eight pixels, lane i the i-th: the four-pixel pack widened, with the same operation on every
// lane, so each lane agrees bit for bit with one pixel alone. Masks are mask registers.
struct SY_EightLanes {
    static constexpr int kCount = 8;
    using Real = __m512d;
    using Single = __m256;
    using Mask = __mmask8;

    static Real Splat(double v) { return _mm512_set1_pd(v); }
    static Single SplatSingle(float v) { return _mm256_set1_ps(v); }
    static double Lane(Real v, int i) {
        double d[kCount];
        _mm512_storeu_pd(d, v);
        return d[i];
    }
    static float LaneSingle(Single v, int i) {
        float f[kCount];
        _mm256_storeu_ps(f, v);
        return f[i];
    }
    static Single FromLanes(const float lanes[kCount]) { return _mm256_loadu_ps(lanes); }

    static Real Sqrt(Real v) { return _mm512_sqrt_pd(v); }
    static Single ToSingle(Real v) { return _mm512_cvtpd_ps(v); }
    static Real ToReal(Single v) { return _mm512_cvtps_pd(v); }
    // a where a > b, else b, as the narrower packs pick.
    static Single Max(Single a, Single b) { return _mm256_max_ps(a, b); }

    static Mask All() { return 0xFF; }
    static Mask Uniform(bool on) { return on ? All() : 0; }
    // The predicates of the narrower packs' compares.
    static Mask Less(Real a, Real b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OS); }
    static Mask LessEqual(Real a, Real b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OS); }
    static Mask LessEqualSingle(Single a, Single b) { return _mm256_cmp_ps_mask(a, b, _CMP_LE_OS); }
    static Mask EqualSingle(Single a, Single b) { return _mm256_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static Mask AndNot(Mask drop, Mask m) { return static_cast<Mask>(~drop & m); }
    static Mask Or(Mask a, Mask b) { return static_cast<Mask>(a | b); }
    static bool None(Mask m) { return m == 0; }
    static bool Any(Mask m) { return m != 0; }
    static bool LaneOn(Mask m, int i) { return (m >> i) & 1; }

    static Real Select(Mask m, Real a, Real b) { return _mm512_mask_blend_pd(m, b, a); }
    static Single SelectSingle(Mask m, Single a, Single b) { return _mm256_mask_blend_ps(m, b, a); }
    static Single Keep(Mask m, Single a) { return _mm256_maskz_mov_ps(m, a); }

    static Single Lookup(const float* table, Real q, double steps) {
        return _mm256_i32gather_ps(table,
                                   _mm512_cvttpd_epi32(_mm512_mul_pd(q, _mm512_set1_pd(steps))), 4);
    }
};

}  // namespace

void SY_LayerShader::LightEightPixels(const SY_FourPoints p[2], const double n[3],
                                      SY_FourLightings out[2], SY_LightSet reaching) const {
    // Widening a float is exact, so each lane's product is the one SY_FourPoints::Point makes.
    auto load = [p](__m512d points[3]) {
        const __m512d invW = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(p[0].invW)),
                                                _mm256_load_pd(p[1].invW), 1);
        for (int k = 0; k < 3; ++k) {
            const __m256 ray = _mm256_set_m128(_mm_load_ps(p[1].ray[k]), _mm_load_ps(p[0].ray[k]));
            points[k] = _mm512_mul_pd(_mm512_cvtps_pd(ray), invW);
        }
    };
    const auto lighting = sy_lighting::Lit<SY_EightLanes>(*this, load, n, reaching);
    for (int c = 0; c < 3; ++c) {
        _mm_store_ps(out[0].diffuse[c], _mm256_castps256_ps128(lighting.diffuse[c]));
        _mm_store_ps(out[1].diffuse[c], _mm256_extractf128_ps(lighting.diffuse[c], 1));
        _mm_store_ps(out[0].specular[c], _mm256_castps256_ps128(lighting.specular[c]));
        _mm_store_ps(out[1].specular[c], _mm256_extractf128_ps(lighting.specular[c], 1));
    }
}
