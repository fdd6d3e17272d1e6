/*
 * Derives the tape delay's per-block settings, turning times into frames, and places the reads of
 * a run's remaining frames one by one.
 */
#include "engine/tape_delay.h"

namespace quorv {

// Expects run.warble to hold sines already, not phases, from frame i on; write is a local copy,
// since apply() advances state_.write itself.
void TapeDelay::locateRest(Run& run, int32_t i, int32_t count, int32_t write, const Moving& moving) const {
    for (; i < count; ++i) {
        locateFrame(run, i, write, moving);
        write = write + 1;
        if (write >= s_.ringFrames) write = 0;
    }
}

float TapeDelay::darkenCoefficient(float darken, float sr) {
    // Darken 0.5 gives 0.5 * 9000 + 1000 = 5500 Hz; at 48000 Hz the coefficient is exp(-0.72),
    // about 0.49.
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
