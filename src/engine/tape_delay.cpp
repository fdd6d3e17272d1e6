#include "engine/tape_delay.h"

namespace quorv {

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
