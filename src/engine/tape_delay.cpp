#include "engine/tape_delay.h"

#include "engine/lanes.h"

namespace quorv {

#if QUORVANELITH_LANES

#define QUORVANELITH_KERNELS "engine/tape_locate_lanes.inc"
#include "engine/for_each_lane_type.inc"

void TapeDelay::locateSse2(Run& run, int32_t count, const Moving& moving) const {
    int32_t write = state_.write;
    const int32_t i = moving.movesReads() ? sse2::locateRun<true>(s_, run, 0, count, write, moving)
                                          : sse2::locateRun<false>(s_, run, 0, count, write, moving);
    locateRest(run, i, count, write, moving);
}

QUORVANELITH_BEGIN_AVX2
void TapeDelay::locateAvx2(Run& run, int32_t count, const Moving& moving) const {
    int32_t write = state_.write;
    int32_t i;
    if (moving.movesReads()) {
        i = avx2::locateRun<true>(s_, run, 0, count, write, moving);
        i = sse2::locateRun<true>(s_, run, i, count, write, moving);
    } else {
        i = avx2::locateRun<false>(s_, run, 0, count, write, moving);
        i = sse2::locateRun<false>(s_, run, i, count, write, moving);
    }
    locateRest(run, i, count, write, moving);
}
QUORVANELITH_END_AVX2

#endif

void TapeDelay::locateRest(Run& run, int32_t i, int32_t count, int32_t write, const Moving& moving) const {
    for (; i < count; ++i) {
        locateFrame(run, i, write, moving);
        write = write + 1;
        if (write >= s_.ringFrames) write = 0;
    }
}

void TapeDelay::locatePacked(Run& run, int32_t count, Simd simd, const Moving& moving) const {
    for (int32_t k = 0; k < count; ++k) run.warble[k] = warbleArgument(run.warble[k]);
    fn::sinEach(run.warble, run.warble, count, simd);
#if QUORVANELITH_LANES
    if (simd == Simd::Avx2) return locateAvx2(run, count, moving);
    locateSse2(run, count, moving);
#else
    locateRest(run, 0, count, state_.write, moving);
#endif
}

float TapeDelay::darkenCoefficient(float darken, float sr) {
    float x = 1.0f - darken;
    x = x * kDarkenSpanHz;
    x = x + kDarkenFloorHz;
    x = x * kMinusTwoPi;
    x = x / sr;
    return fn::exp(x);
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
    s.darkenCoef = darkenCoefficient(p[kGhostEchoDarken], sr);
    s.feedback = p[kGhostEchoFeedback];
    s.echoMix = p[kGhostEchoMix];
    return s;
}

}  // namespace quorv
