// Tape delay line: every frame is written into a stereo ring and read back at
// a distance that never stands still (a slow warble sine, a new random
// flutter offset each frame, a drift gliding toward a new random target four
// times a second), and a second read at the ghost echo time passes through a
// one-pole darkening lowpass, is fed back into the ring and mixed into the
// tape signal.
#pragma once

#include <cstdint>

#include "engine/frame.h"
#include "engine/math_functions.h"
#include "engine/random.h"
#include "engine/pair.h"

namespace quorv {

// The ring, sized and allocated by init: gDelayFrames frames, left then right.
extern int32_t gDelayFrames;
extern float* gDelayBuf;
extern int32_t gDelayWrite;

extern float gWarblePhase;  // cycles, in [0, 1)
extern int32_t gDriftCounter;
extern float gDriftTarget;  // ms
extern float gDriftValue;   // ms
extern float gEchoLpStateL;
extern float gEchoLpStateR;

void resetTapeDelay();

class TapeDelay {
public:
    static constexpr float kPi = 3.1415927f;
    static constexpr float kBaseDelayMs = 8.0f;
    static constexpr float kFlutterMs = 2.5f;
    static constexpr float kDriftMs = 8.0f;
    static constexpr float kDriftGlide = 0.002f;          // share of the distance per frame
    static constexpr float kDriftIntervalSeconds = 0.25f;

    explicit TapeDelay(const BlockSetup& b)
        : ring_(gDelayBuf),
          frames_(gDelayFrames),
          framesF_(b.ringFrames),
          sr_(b.sr),
          maxDelay_(b.maxDelay),
          warbleInc_(b.warbleInc),
          warbleDepth_(b[kWarbleDepth]),
          flutter_(b[kFlutterAmount]),
          drift_(b[kPitchDrift]),
          driftInterval_(b.driftInterval),
          echoDistance_(b.echoDistance),
          darkenCoef_(Pair::splat(b.darkenCoef)),
          feedback_(Pair::splat(b[kGhostEchoFeedback])),
          echoMix_(Pair::splat(b[kGhostEchoMix])),
          write_(gDelayWrite),
          warblePhase_(gWarblePhase),
          driftCounter_(gDriftCounter),
          driftTarget_(gDriftTarget),
          driftValue_(gDriftValue),
          echo_(Pair::of(gEchoLpStateL, gEchoLpStateR)) {}

    void store() const {
        gDelayWrite = write_;
        gWarblePhase = warblePhase_;
        gDriftCounter = driftCounter_;
        gDriftTarget = driftTarget_;
        gDriftValue = driftValue_;
        gEchoLpStateL = echo_.left();
        gEchoLpStateR = echo_.right();
    }

    // One frame on its own: the dry pair in, the tape signal out.
    Pair step(Pair dry, Random& random) { return transport<true>(dry, modulate(warble(), random)); }

    // The frame's warble sine: the phase alone decides it, so a run of frames
    // can take their sines apart from everything else.
    float warble() {
        warblePhase_ = warblePhase_ + warbleInc_;
        if (warblePhase_ >= 1.0f) warblePhase_ = warblePhase_ - 1.0f;
        return fn::sin((warblePhase_ + warblePhase_) * kPi);
    }

    // The frame's read distance in frames, from its warble sine, the flutter
    // and the drift. Draws the flutter offset on every frame and a drift
    // target when the drift counter runs out. It depends on nothing the audio does.
    float modulate(float sine, Random& random) {
        const float jitterMs = (random.nextBipolar() * flutter_) * kFlutterMs;

        driftCounter_ = driftCounter_ - 1;
        if (driftCounter_ <= 0) {
            driftCounter_ = driftInterval_;
            driftTarget_ = (random.nextBipolar() * drift_) * kDriftMs;
        }
        driftValue_ = driftValue_ + ((driftTarget_ - driftValue_) * kDriftGlide);

        const float delayMs = (((warbleDepth_ * sine) + kBaseDelayMs) + jitterMs) + driftValue_;
        return clampDistance((delayMs * kMsToSeconds) * sr_, maxDelay_);
    }

    // The ring: the dry pair goes in, the tape signal comes out from the
    // frame's read distance, with the darkened echo fed back and mixed in.
    template <bool kWide>
    Pair transport(Pair dry, float distance) {
        float* const slot = ring_ + 2 * static_cast<std::ptrdiff_t>(write_);
        // Both reads below hear this frame's dry input; the feedback write replaces it afterwards.
        dry.store(slot);
        const Pair tape = read<kWide>(distance);

        const Pair echo = read<kWide>(echoDistance_);
        echo_ = product<kWide>(echo_ - echo, darkenCoef_) + echo;
        (product<kWide>(feedback_, echo_) + dry).store(slot);

        write_ = write_ + 1;
        if (write_ >= frames_) write_ = 0;

        return tape + product<kWide>(echo_, echoMix_);
    }

    // Whether the echo, which the ring takes in, has decayed near the subnormal values.
    bool tiny() const { return isTiny(echo_); }

    // The ring interpolated at a distance in [1, maxDelay] behind the write index.
    template <bool kWide>
    Pair read(float distance) const {
        float position = static_cast<float>(write_) - distance;
        if (position < 0.0f) position = position + framesF_;
        int32_t i0 = static_cast<int32_t>(position);
        const float frac = position - static_cast<float>(i0);
        // A wrapped position can round up to exactly the ring's length: that is frame 0.
        if (i0 >= frames_) i0 = i0 - frames_;
        int32_t i1 = i0 + 1;
        if (i1 >= frames_) i1 = 0;
        const float keep = 1.0f - frac;
        const Pair a = Pair::load(ring_ + 2 * static_cast<std::ptrdiff_t>(i0));
        const Pair b = Pair::load(ring_ + 2 * static_cast<std::ptrdiff_t>(i1));
        return product<kWide>(a, keep) + product<kWide>(b, frac);
    }

    static float clampDistance(float distance, float maxDelay) {
        if (distance < 1.0f) return 1.0f;
        if (distance > maxDelay) return maxDelay;
        return distance;
    }

private:
    float* const ring_;
    const int32_t frames_;
    const float framesF_;
    const float sr_;
    const float maxDelay_;
    const float warbleInc_;
    const float warbleDepth_;
    const float flutter_;
    const float drift_;
    const int32_t driftInterval_;
    const float echoDistance_;
    const Pair darkenCoef_;
    const Pair feedback_;
    const Pair echoMix_;

    int32_t write_;
    float warblePhase_;
    int32_t driftCounter_;
    float driftTarget_;
    float driftValue_;
    Pair echo_;  // the darkened echo, left and right
};

}  // namespace quorv
