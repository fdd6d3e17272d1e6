// Tape delay line: every frame is written into a stereo ring and read back at
// a distance that never stands still (a slow warble sine, a new random
// flutter offset each frame, a drift gliding toward a new random target four
// times a second), and a second read at the ghost echo time passes through a
// one-pole darkening lowpass, is fed back into the ring and mixed into the
// tape signal.
#pragma once

#include <cstdint>

#include "engine/math_functions.h"
#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"
#include "engine/simd.h"
#include "engine/units.h"

namespace quorv {

class TapeDelay {
public:
    static constexpr int32_t kRunFrames = 64;  // the longest run of frames located at once
    static constexpr float kPi = 3.1415927f;
    static constexpr float kBaseDelayMs = 8.0f;
    static constexpr float kFlutterMs = 2.5f;
    static constexpr float kDriftMs = 8.0f;
    static constexpr float kDriftGlide = 0.002f;  // share of the distance per frame
    static constexpr float kDriftIntervalSeconds = 0.25f;
    // The darkening filter's cutoff: 10 kHz at darken 0 down to 1 kHz at darken 1.
    static constexpr float kDarkenSpanHz = 9000.0f;
    static constexpr float kDarkenFloorHz = 1000.0f;

    // What a block derives for the stage from its snapshot, the sample rate
    // and the ring's length.
    struct Settings {
        int32_t ringFrames;  // D, the ring's length
        float ringFramesF;   // D as a float
        float maxDelay;      // D - 3: the longest distance either read may use
        float sr;
        float warbleInc;  // cycles per frame
        float warbleDepth;
        float flutter;
        float drift;
        int32_t driftInterval;  // frames between drift targets
        float echoFrames;       // the echo time in frames
        float echoDistance;     // echoFrames kept within the ring's reach
        float darkenCoef;
        float feedback;
        float echoMix;

        static Settings derive(const ParamSnapshot& p, float sr, int32_t ringFrames);
    };

    // Kept from frame to frame; init resets it to these values and clears the ring.
    struct State {
        int32_t gDelayWrite = 0;
        float gWarblePhase = 0.0f;  // cycles, in [0, 1)
        int32_t gDriftCounter = 0;
        float gDriftTarget = 0.0f;  // ms
        float gDriftValue = 0.0f;   // ms
        float gEchoLpStateL = 0.0f;
        float gEchoLpStateR = 0.0f;
    };

    // What the draws and the counters decide for one frame.
    struct Control {
        float phase;  // of the warble, cycles
        float jitterMs;
        float driftMs;
    };

    // Where the reads of a run of frames fall in the ring: frames `at` and
    // `next`, weighted keep and frac, each weight twice, once per channel.
    struct Reads {
        alignas(16) int32_t at[kRunFrames];
        alignas(16) int32_t next[kRunFrames];
        alignas(16) float keep[2 * kRunFrames];
        alignas(16) float frac[2 * kRunFrames];
    };

    // The decisions of a run of up to kRunFrames frames side by side, and
    // the reads they lead to. The warble sine and the read distance depend
    // on the decisions alone, so a run's are worked out many at once
    // between deciding and the audio.
    struct Run {
        alignas(32) float warble[kRunFrames];  // the phases, then their sines
        alignas(16) float jitterMs[kRunFrames];
        alignas(16) float driftMs[kRunFrames];
        Reads tape;
        Reads echo;

        void set(int32_t i, const Control& c) {
            warble[i] = c.phase;
            jitterMs[i] = c.jitterMs;
            driftMs[i] = c.driftMs;
        }
    };

    // The stage over one block: its state in members, so that the stores into
    // the host's buffer never force it to be reloaded, and back by store().
    TapeDelay(const Settings& s, const State& state, float* ring)
        : ring_(ring),
          frames_(s.ringFrames),
          framesF_(s.ringFramesF),
          sr_(s.sr),
          maxDelay_(s.maxDelay),
          warbleInc_(s.warbleInc),
          warbleDepth_(s.warbleDepth),
          flutter_(s.flutter),
          drift_(s.drift),
          driftInterval_(s.driftInterval),
          echoDistance_(s.echoDistance),
          darkenCoef_(Pair::splat(s.darkenCoef)),
          feedback_(Pair::splat(s.feedback)),
          echoMix_(Pair::splat(s.echoMix)),
          write_(state.gDelayWrite),
          warblePhase_(state.gWarblePhase),
          driftCounter_(state.gDriftCounter),
          driftTarget_(state.gDriftTarget),
          driftValue_(state.gDriftValue),
          echo_(Pair::of(state.gEchoLpStateL, state.gEchoLpStateR)) {}

    void store(State& state) const {
        state.gDelayWrite = write_;
        state.gWarblePhase = warblePhase_;
        state.gDriftCounter = driftCounter_;
        state.gDriftTarget = driftTarget_;
        state.gDriftValue = driftValue_;
        state.gEchoLpStateL = echo_.left();
        state.gEchoLpStateR = echo_.right();
    }

    // The warble phase moves on; the flutter offset is drawn on every frame
    // and a drift target whenever the drift counter runs out. Nothing here
    // depends on the audio.
    Control decide(Random& random) {
        warblePhase_ = warblePhase_ + warbleInc_;
        if (warblePhase_ >= 1.0f) warblePhase_ = warblePhase_ - 1.0f;

        const float jitterMs = (random.nextBipolar() * flutter_) * kFlutterMs;

        driftCounter_ = driftCounter_ - 1;
        if (driftCounter_ <= 0) {
            driftCounter_ = driftInterval_;
            driftTarget_ = (random.nextBipolar() * drift_) * kDriftMs;
        }
        driftValue_ = driftValue_ + ((driftTarget_ - driftValue_) * kDriftGlide);
        return {warblePhase_, jitterMs, driftValue_};
    }

    static float warbleArgument(float phase) { return (phase + phase) * kPi; }

    // The run's warble sines, read distances and both reads' places, for
    // the `count` frames that follow the block's frames already written.
    void locate(Run& run, int32_t count, Simd simd) const {
        // A few frames take their sines and reads one by one, inline: setting
        // up the packed loops would cost them more than the loops save.
        constexpr int32_t kPackedFrom = 4;
        if (count >= kPackedFrom) return locatePacked(run, count, simd);
        int32_t write = write_;
        for (int32_t i = 0; i < count; ++i) {
            const float sine = fn::sin(warbleArgument(run.warble[i]));
            run.warble[i] = sine;
            locateOne(run.tape, i, write, tapeDistance(sine, run.jitterMs[i], run.driftMs[i]));
            locateOne(run.echo, i, write, echoDistance_);
            write = write + 1;
            if (write >= frames_) write = 0;
        }
    }

    // The ring: the dry pair goes in, the tape signal comes out from the
    // frame's read, with the darkened echo fed back and mixed in.
    template <bool kWide>
    Pair apply(Pair dry, const Run& run, int32_t i) {
        float* const slot = ring_ + 2 * static_cast<std::ptrdiff_t>(write_);
        // Both reads below hear this frame's dry input; the feedback write replaces it afterwards.
        dry.store(slot);
        const Pair tape = read<kWide>(run.tape, i);

        const Pair echo = read<kWide>(run.echo, i);
        echo_ = product<kWide>(echo_ - echo, darkenCoef_) + echo;
        (product<kWide>(feedback_, echo_) + dry).store(slot);

        write_ = write_ + 1;
        if (write_ >= frames_) write_ = 0;

        return tape + product<kWide>(echo_, echoMix_);
    }

    // Whether the echo, which the ring takes in, has decayed near the subnormal values.
    bool tiny() const { return isTiny(echo_); }

    // The ring's frames interpolated where read i falls.
    template <bool kWide>
    Pair read(const Reads& reads, int32_t i) const {
        const Pair a = Pair::load(ring_ + 2 * static_cast<std::ptrdiff_t>(reads.at[i]));
        const Pair b = Pair::load(ring_ + 2 * static_cast<std::ptrdiff_t>(reads.next[i]));
        const Pair keep = Pair::load(reads.keep + 2 * static_cast<std::ptrdiff_t>(i));
        const Pair frac = Pair::load(reads.frac + 2 * static_cast<std::ptrdiff_t>(i));
        return product<kWide>(a, keep) + product<kWide>(b, frac);
    }

    // Where a read at a distance in [1, maxDelay] behind write falls, into read i.
    void locateOne(Reads& reads, int32_t i, int32_t write, float distance) const {
        float position = static_cast<float>(write) - distance;
        if (position < 0.0f) position = position + framesF_;
        int32_t i0 = static_cast<int32_t>(position);
        const float frac = position - static_cast<float>(i0);
        // A wrapped position can round up to exactly the ring's length: that is frame 0.
        if (i0 >= frames_) i0 = i0 - frames_;
        int32_t i1 = i0 + 1;
        if (i1 >= frames_) i1 = 0;
        const float keep = 1.0f - frac;
        reads.at[i] = i0;
        reads.next[i] = i1;
        reads.keep[2 * i] = reads.keep[2 * i + 1] = keep;
        reads.frac[2 * i] = reads.frac[2 * i + 1] = frac;
    }

    // The tape read's distance for a frame of the given warble sine, flutter and drift.
    float tapeDistance(float sine, float jitterMs, float driftMs) const {
        const float delayMs = (((warbleDepth_ * sine) + kBaseDelayMs) + jitterMs) + driftMs;
        return clampDistance((delayMs * kMsToSeconds) * sr_, maxDelay_);
    }

    static float clampDistance(float distance, float maxDelay) {
        if (distance < 1.0f) return 1.0f;
        if (distance > maxDelay) return maxDelay;
        return distance;
    }

private:
    void locatePacked(Run& run, int32_t count, Simd simd) const;
#if QUORVANELITH_PAIR_SSE2
    // locate()'s frames eight at a time, with AVX2.
    int32_t locateEights(Run& run, int32_t i, int32_t count, int32_t& write) const;
#endif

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
