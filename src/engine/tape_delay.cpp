#include "engine/tape_delay.h"

#if QUORVANELITH_PAIR_SSE2
#include <immintrin.h>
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

#define QUORVANELITH_AVX2 __attribute__((target("avx2")))

QUORVANELITH_AVX2 inline __m256 select8(__m256 mask, __m256 ifSet, __m256 otherwise) {
    return _mm256_blendv_ps(otherwise, ifSet, mask);
}

// Each weight twice, in the frames' order, from eight weights.
QUORVANELITH_AVX2 inline void storeTwice8(float* out, __m256 w) {
    const __m256 low = _mm256_unpacklo_ps(w, w);   // frames 0, 1 | 4, 5
    const __m256 high = _mm256_unpackhi_ps(w, w);  // frames 2, 3 | 6, 7
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// locateFour for eight frames.
QUORVANELITH_AVX2 inline void locateEight(TapeDelay::Reads& reads, int32_t i, __m256i write, __m256 distance,
                                          int32_t frames, float framesF) {
    __m256 position = _mm256_sub_ps(_mm256_cvtepi32_ps(write), distance);
    position = select8(_mm256_cmp_ps(position, _mm256_setzero_ps(), _CMP_LT_OQ),
                       _mm256_add_ps(position, _mm256_set1_ps(framesF)), position);
    __m256i i0 = _mm256_cvttps_epi32(position);
    const __m256 frac = _mm256_sub_ps(position, _mm256_cvtepi32_ps(i0));
    const __m256i lastV = _mm256_set1_epi32(frames - 1);
    i0 = _mm256_sub_epi32(i0, _mm256_and_si256(_mm256_cmpgt_epi32(i0, lastV), _mm256_set1_epi32(frames)));
    __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    i1 = _mm256_andnot_si256(_mm256_cmpgt_epi32(i1, lastV), i1);
    const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), frac);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reads.at + i), i0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reads.next + i), i1);
    storeTwice8(reads.keep + 2 * i, keep);
    storeTwice8(reads.frac + 2 * i, frac);
}

}  // namespace

// The run's frames eight at a time, from frame i on; returns the first frame not done.
QUORVANELITH_AVX2 int32_t TapeDelay::locateEights(Run& run, int32_t i, int32_t count, int32_t& write) const {
    const int32_t frames_ = s_.ringFrames;
    const float framesF_ = s_.ringFramesF;
    const __m256 depth = _mm256_set1_ps(s_.warbleDepth);
    const __m256 base = _mm256_set1_ps(kBaseDelayMs);
    const __m256 toSeconds = _mm256_set1_ps(kMsToSeconds);
    const __m256 sr = _mm256_set1_ps(s_.sr);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 maxDelay = _mm256_set1_ps(s_.maxDelay);
    const __m256 echoDistance = _mm256_set1_ps(s_.echoDistance);
    for (; i + 8 <= count; i += 8) {
        __m256i w = _mm256_add_epi32(_mm256_set1_epi32(write), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        w = _mm256_sub_epi32(
            w, _mm256_and_si256(_mm256_cmpgt_epi32(w, _mm256_set1_epi32(frames_ - 1)), _mm256_set1_epi32(frames_)));
        write = write + 8;
        if (write >= frames_) write = write - frames_;

        __m256 delayMs = _mm256_add_ps(_mm256_mul_ps(depth, _mm256_loadu_ps(run.warble + i)), base);
        delayMs = _mm256_add_ps(_mm256_add_ps(delayMs, _mm256_loadu_ps(run.jitterMs + i)), _mm256_loadu_ps(run.driftMs + i));
        __m256 distance = _mm256_mul_ps(_mm256_mul_ps(delayMs, toSeconds), sr);
        distance = select8(_mm256_cmp_ps(distance, one, _CMP_LT_OQ), one,
                           select8(_mm256_cmp_ps(distance, maxDelay, _CMP_GT_OQ), maxDelay, distance));

        locateEight(run.tape, i, w, distance, frames_, framesF_);
        locateEight(run.echo, i, w, echoDistance, frames_, framesF_);
    }
    return i;
}

#endif

void TapeDelay::locatePacked(Run& run, int32_t count, Simd simd) const {
    int32_t i = 0;
    const int32_t frames_ = s_.ringFrames;
    const float framesF_ = s_.ringFramesF;
    int32_t write = state_.write;
    for (int32_t k = 0; k < count; ++k) run.warble[k] = warbleArgument(run.warble[k]);
    fn::sinEach(run.warble, run.warble, count, simd);
#if QUORVANELITH_PAIR_SSE2
    if (simd == Simd::Avx2) i = locateEights(run, i, count, write);
    const __m128 depth = _mm_set1_ps(s_.warbleDepth);
    const __m128 base = _mm_set1_ps(kBaseDelayMs);
    const __m128 toSeconds = _mm_set1_ps(kMsToSeconds);
    const __m128 sr = _mm_set1_ps(s_.sr);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 maxDelay = _mm_set1_ps(s_.maxDelay);
    const __m128 echoDistance = _mm_set1_ps(s_.echoDistance);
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
        locateOne(run.echo, i, write, s_.echoDistance);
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
