/*
 * Turns a block's parameter snapshot into the drive's factor and divisor and the two filters'
 * coefficients, which each stage's configure() spreads over both channels.
 */
#include "engine/drive_tone.h"

#include "engine/units.h"

namespace quorv {

namespace {

// The floor is tested first, so it wins if a low sample rate puts the ceiling beneath it; at 48000
// Hz the ceiling is 23520 Hz.
float onePoleCoef(float cutoff, float floorHz, float sr) {
    const float ceiling = sr * Tone::kMaxCutoffShare;
    float fc = cutoff;
    if (cutoff < floorHz)
        fc = floorHz;
    else if (cutoff > ceiling)
        fc = ceiling;
    return fn::exp((fc * kMinusTwoPi) / sr);
}

}  // namespace

Drive::Settings Drive::Settings::derive(const ParamSnapshot& p) {
    Settings s{};
    // Exactly 0.001 is still off, and apply() then returns its input unchanged.
    s.on = p[kDistortionDrive] > kOffUpTo;
    // A drive of 0.5 gives a factor of 7.
    s.factor = (kRange * p[kDistortionDrive]) + 1.0f;
    // The same for every frame of a block, so it is worked out once here.
    s.tangent = s.on ? fn::tanh(s.factor) : 1.0f;
    return s;
}

// Shared with derive(), so cutoffs glided frame by frame keep the same limits.
float Tone::lowpassCoefficient(float hz, float sr) { return onePoleCoef(hz, kMinLowpassHz, sr); }
float Tone::highpassCoefficient(float hz, float sr) { return onePoleCoef(hz, kMinHighpassHz, sr); }

Tone::Settings Tone::Settings::derive(const ParamSnapshot& p, float sr) {
    return {lowpassCoefficient(p[kLowpassMuffle], sr), highpassCoefficient(p[kHighpassRumble], sr)};
}

}  // namespace quorv
