#include "engine/tape_delay.h"

#if QUORVANELITH_PAIR_SSE2
#include <emmintrin.h>
#endif

namespace quorv {

#if QUORVANELITH_PAIR_SSE2

namespace {

inline __m128 select(__m128 mask, __m128 ifSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
}

// TapeDelay::locateOne for four frames, their write positions in write, each
// lane rounded exactly as the scalar operations.
[[gnu::always_inline]] inline void locateFour(TapeDelay::Reads& reads, int32_t i, __m128i write, __m128 distance, int32_t frames,
                                              float framesF) {
    __m128 position = _mm_sub_ps(_mm_cvtepi32_ps(write), distance);
    position = select(_mm_cmplt_ps(position, _mm_setzero_ps()), _mm_add_ps(position, _mm_set1_ps(framesF)), position);
    __m128i i0 = _mm_cvttps_epi32(position);
    const __m128 frac = _mm_sub_ps(position, _mm_cvtepi32_ps(i0));
    const __m128i framesV = _mm_set1_epi32(frames);
    const __m128i lastV = _mm_set1_epi32(frames - 1);
    i0 = _mm_sub_epi32(i0, _mm_and_si128(_mm_cmpgt_epi32(i0, lastV), framesV));
    __m128i i1 = _mm_add_epi32(i0, _mm_set1_epi32(1));
    i1 = _mm_andnot_si128(_mm_cmpgt_epi32(i1, lastV), i1);
    const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), frac);
    _mm_store_si128(reinterpret_cast<__m128i*>(reads.at + i), i0);
    _mm_store_si128(reinterpret_cast<__m128i*>(reads.next + i), i1);
    _mm_store_ps(reads.keep + 2 * i, _mm_unpacklo_ps(keep, keep));
    _mm_store_ps(reads.keep + 2 * i + 4, _mm_unpackhi_ps(keep, keep));
    _mm_store_ps(reads.frac + 2 * i, _mm_unpacklo_ps(frac, frac));
    _mm_store_ps(reads.frac + 2 * i + 4, _mm_unpackhi_ps(frac, frac));
}

}  // namespace

#endif

void TapeDelay::locate(Run& run, int32_t count, Simd simd) const {
    int32_t i = 0;
    int32_t write = write_;
    // A few frames take their sines and reads one by one: setting up the
    // packed loops would cost them more than the loops save.
    constexpr int32_t kPackedFrom = 4;
    if (count < kPackedFrom) {
        for (; i < count; ++i) {
            const float sine = fn::sin(warbleArgument(run.warble[i]));
            run.warble[i] = sine;
            locateOne(run.tape, i, write, tapeDistance(sine, run.jitterMs[i], run.driftMs[i]));
            locateOne(run.echo, i, write, echoDistance_);
            write = write + 1;
            if (write >= frames_) write = 0;
        }
        return;
    }

    for (int32_t k = 0; k < count; ++k) run.warble[k] = warbleArgument(run.warble[k]);
    fn::sinEach(run.warble, run.warble, count, simd);
#if QUORVANELITH_PAIR_SSE2
    const __m128 depth = _mm_set1_ps(warbleDepth_);
    const __m128 base = _mm_set1_ps(kBaseDelayMs);
    const __m128 toSeconds = _mm_set1_ps(kMsToSeconds);
    const __m128 sr = _mm_set1_ps(sr_);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 maxDelay = _mm_set1_ps(maxDelay_);
    const __m128 echoDistance = _mm_set1_ps(echoDistance_);
    for (; i + 4 <= count; i += 4) {
        // The four frames' write positions, each wrapped as apply() wraps it.
        __m128i w = _mm_add_epi32(_mm_set1_epi32(write), _mm_setr_epi32(0, 1, 2, 3));
        w = _mm_sub_epi32(w, _mm_and_si128(_mm_cmpgt_epi32(w, _mm_set1_epi32(frames_ - 1)), _mm_set1_epi32(frames_)));
        write = write + 4;
        if (write >= frames_) write = write - frames_;

        // tapeDistance() in four lanes.
        __m128 delayMs = _mm_add_ps(_mm_mul_ps(depth, _mm_load_ps(run.warble + i)), base);
        delayMs = _mm_add_ps(_mm_add_ps(delayMs, _mm_load_ps(run.jitterMs + i)), _mm_load_ps(run.driftMs + i));
        __m128 distance = _mm_mul_ps(_mm_mul_ps(delayMs, toSeconds), sr);
        distance = select(_mm_cmplt_ps(distance, one), one,
                          select(_mm_cmpgt_ps(distance, maxDelay), maxDelay, distance));

        locateFour(run.tape, i, w, distance, frames_, framesF_);
        locateFour(run.echo, i, w, echoDistance, frames_, framesF_);
    }
#endif
    for (; i < count; ++i) {
        locateOne(run.tape, i, write, tapeDistance(run.warble[i], run.jitterMs[i], run.driftMs[i]));
        locateOne(run.echo, i, write, echoDistance_);
        write = write + 1;
        if (write >= frames_) write = 0;
    }
}

TapeDelay::Settings TapeDelay::Settings::derive(const ParamSnapshot& p, float sr, int32_t ringFrames) {
    Settings s{};
    s.ringFrames = ringFrames;
    s.ringFramesF = static_cast<float>(ringFrames);
    s.maxDelay = static_cast<float>(ringFrames - 3);
    s.sr = sr;
    s.warbleInc = p[kWarbleRate] / sr;
    s.warbleDepth = p[kWarbleDepth];
    s.flutter = p[kFlutterAmount];
    s.drift = p[kPitchDrift];
    s.driftInterval = truncToInt(kDriftIntervalSeconds * sr);
    s.echoFrames = (p[kGhostEchoTime] * kMsToSeconds) * sr;
    s.echoDistance = clampDistance(s.echoFrames, s.maxDelay);
    float x = 1.0f - p[kGhostEchoDarken];
    x = x * kDarkenSpanHz;
    x = x + kDarkenFloorHz;
    x = x * kMinusTwoPi;
    x = x / sr;
    s.darkenCoef = fn::exp(x);
    s.feedback = p[kGhostEchoFeedback];
    s.echoMix = p[kGhostEchoMix];
    return s;
}

}  // namespace quorv
