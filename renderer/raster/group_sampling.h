// Texels of several neighbouring pixels of a span taken at once, for layers of one geometry
// sample: the texture coordinates step in registers rather than through the span state, and
// each texel is bit for bit the one its pixel's own sampler gives.
#pragma once

#include <cstdint>
#include <type_traits>

#include <smmintrin.h>

#include "pf_bilinear_four.h"
#include "pf_pixel.h"
#include "renderer/raster/samplers.h"
#include "renderer/raster/span_state.h"

namespace sy_span {

// Where kGroup neighbouring pixels stand: each one's (U, V), W and 1/W.
template <int kGroup>
struct GroupPositions {
    __m128d uv[kGroup];
    double w[kGroup], invW[kGroup];

    // The mapping m standing at pixel k, for samplers that take a whole mapping.
    SY_SpanMapping Mapping(const SY_SpanMapping& m, int k) const {
        SY_SpanMapping at = m;
        _mm_storeu_pd(&at.u, uv[k]);
        at.w = w[k];
        at.invW = invW[k];
        return at;
    }
};

// Steps a mapping from pixel to pixel by the operations SY_SpanMapping::Step takes, in
// registers rather than through the state, which spares a store-forwarding stall a pixel.
class MappingStepper {
public:
    MappingStepper(const SY_SpanMapping& m, bool perspective)
        : uvStep_(_mm_cvtps_pd(_mm_setr_ps(m.dudx, m.dvdx, 0, 0))),
          uv_(_mm_loadu_pd(&m.u)),
          w_(m.w),
          invW_(m.invW),
          dwdx_(m.dwdx),
          perspective_(perspective) {}

    // The positions of the next kGroup pixels, stepping past them.
    template <int kGroup>
    void Next(GroupPositions<kGroup>& at) {
        static_assert(kGroup % 2 == 0);
        for (int k = 0; k < kGroup; ++k) {
            at.uv[k] = uv_;
            uv_ = _mm_add_pd(uv_, uvStep_);
        }
        at.w[0] = w_;
        at.invW[0] = invW_;
        if (dwdx_ == 0.0f) {
            for (int k = 1; k < kGroup; ++k) {
                at.w[k] = w_;
                at.invW[k] = invW_;
            }
            return;
        }
        // W steps pixel by pixel; its reciprocals, independent of each other, are divided two at
        // a time.
        double w[kGroup + 1];
        w[0] = w_;
        for (int k = 1; k <= kGroup; ++k)
            w[k] = w[k - 1] + dwdx_;
        for (int k = 1; k < kGroup; ++k)
            at.w[k] = w[k];
        w_ = w[kGroup];
        if (!perspective_) {
            for (int k = 1; k < kGroup; ++k)
                at.invW[k] = invW_;
            return;
        }
        for (int k = 1; k < kGroup - 1; k += 2)
            _mm_storeu_pd(at.invW + k, _mm_div_pd(_mm_set1_pd(1.0), _mm_setr_pd(w[k], w[k + 1])));
        const __m128d last = _mm_div_pd(_mm_set1_pd(1.0), _mm_setr_pd(w[kGroup - 1], w[kGroup]));
        _mm_storel_pd(at.invW + kGroup - 1, last);
        _mm_storeh_pd(&invW_, last);
    }
    void Store(SY_SpanMapping& m) const {
        _mm_storeu_pd(&m.u, uv_);
        m.w = w_;
        m.invW = invW_;
    }

private:
    __m128d uvStep_, uv_;
    double w_, invW_;
    float dwdx_;
    bool perspective_;
};

// How a span of one geometry sample takes its texels several pixels at once: nearest texels
// four at a time, bilinear interpolation eight (with AVX2) or four at a time, area samples two
// pairs at a time.
enum class GroupSampling { kNone, kNearest, kInterpolated, kAreaPairs };

// How the span of a state takes its texels: filtered, or nearest; interpolated throughout, or
// sampled by footprint.
template <class P, class State>
GroupSampling GroupSamplingOf(bool filtered, bool interpolated, const State& state) {
    if constexpr (!std::is_same_v<State, SY_SpanSampleState<P>>) {
        return GroupSampling::kNone;
    } else {
        const SY_SpanTexture& texture = state.texture;
        if (!filtered) return GroupSampling::kNearest;
        if (interpolated && texture.samplingFilter == SY_SamplingFilter::kBilinear)
            return GroupSampling::kInterpolated;
        if (!interpolated && texture.pairs) return GroupSampling::kAreaPairs;
        return GroupSampling::kNone;
    }
}

// Bilinear texels of the four pixels from f on, with positions at.
template <int kGroup, class P>
[[gnu::always_inline]] inline void InterpolateFour(const SY_SpanTexture& texture,
                                                   const GroupPositions<kGroup>& at, int f,
                                                   P* texels) {
    __m128i fixedX, fixedY;
    sy_sampling::FixedFour(at.uv + f, at.invW + f, &fixedX, &fixedY);
    pf_sampling::BilinearFour(fixedX, fixedY, texture.sampling, texels);
}

// Whether the four pixels from f on all stand in front and all interpolate, as their area
// samplers would find one by one.
template <int kGroup>
bool AllInterpolate(const SY_SpanTexture& texture, const SY_SpanMapping& m,
                    const GroupPositions<kGroup>& at, int f) {
    for (int k = f; k < f + 4; ++k) {
        const SY_SpanMapping pixel = at.Mapping(m, k);
        if (!sy_sampling::InFront(pixel, texture.perspective) ||
            !sy_sampling::Subpixel(
                sy_sampling::FootprintLanesOf(pixel, texture.perspective).radius))
            return false;
    }
    return true;
}

// The texels of kGroup pixels (a multiple of four) at once, each the one its pixel's sampler
// gives alone; m gives the slopes. Area samples refuse pixels whose footprint lies within
// half a texel; where a whole four of them interpolate bilinearly, they are interpolated
// together too.
template <int kGroup, class P>
[[gnu::always_inline]] inline void SampleGroup(GroupSampling how, SY_SpanTexture& texture,
                                               const SY_SpanMapping& m,
                                               const GroupPositions<kGroup>& at,
                                               P (&texels)[kGroup]) {
    static_assert(kGroup % 4 == 0);
    if (how == GroupSampling::kNearest) {
        const PF_World& world = *texture.world;
        for (int k = 0; k < kGroup; ++k) {
            double uv[2];
            _mm_storeu_pd(uv, at.uv[k]);
            const double invW = at.invW[k];
            int32_t column, row;
            texels[k] =
                invW > 0 && sy_sampling::TexelAt(world, uv[0] * invW, uv[1] * invW, &column, &row)
                    ? *world.PixelAt<P>(column, row)
                    : P{};
        }
    } else if (how == GroupSampling::kInterpolated) {
        for (int f = 0; f < kGroup; f += 4) {
            if (f + 8 <= kGroup && texture.pairs &&
                sy_sampling::InterpolateEight(texture, at.uv + f, at.invW + f, texels + f)) {
                f += 4;
                continue;
            }
            InterpolateFour(texture, at, f, texels + f);
        }
        for (int k = 0; k < kGroup; ++k) {
            if (texture.perspective && !(at.w[k] + m.low > 0)) texels[k] = P{};
        }
    } else {
        const bool bilinear = texture.samplingFilter == SY_SamplingFilter::kBilinear;
        for (int f = 0; f < kGroup; f += 4) {
            const int refused =
                sy_sampling::AreaTwoPairs(texture, m, at.uv + f, at.w + f, at.invW + f, texels + f);
            if (refused == 3 && bilinear && AllInterpolate(texture, m, at, f)) {
                InterpolateFour(texture, at, f, texels + f);
                continue;
            }
            for (int k = f; k < f + 4; ++k) {
                if ((refused >> (k - f) / 2) & 1)
                    sy_sampling::FilterAt(texture, at.Mapping(m, k), &texels[k]);
            }
        }
    }
}

}  // namespace sy_span
