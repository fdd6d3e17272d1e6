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
        // What it is derived from, and what of that its decisions and reads are.
        static constexpr ParamMask kReads =
            paramMask({kWarbleRate, kWarbleDepth, kFlutterAmount, kPitchDrift, kGhostEchoTime,
                       kGhostEchoDarken, kGhostEchoFeedback, kGhostEchoMix});
        static constexpr ParamMask kDecides =
            paramMask({kWarbleRate, kWarbleDepth, kFlutterAmount, kPitchDrift, kGhostEchoTime});
    };

    // Kept from frame to frame; init resets it to these values and clears the ring.
    struct State {
        int32_t write = 0;         // the ring frame the next input goes to
        float warblePhase = 0.0f;  // cycles, in [0, 1)
        int32_t driftCounter = 0;
        float driftTarget = 0.0f;  // ms
        float driftValue = 0.0f;   // ms
        Pair echo;                 // the darkened echo, left and right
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

    // Values of a run given frame by frame in place of the block's own, each
    // null where the block's holds: where the reads fall (the warble's
    // depth, a crossfade from the echo time before to the block's), and what
    // the audio mixes (the darkening, the feedback, the echo's level).
    struct Moving {
        const float* warbleDepth = nullptr;  // ms
        const float* echoFade = nullptr;     // the weight of the echo read at the block's time
        float echoFadeFrom = 0.0f;           // the distance of the echo read it fades from, frames
        const float* darkenCoef = nullptr;
        const float* feedback = nullptr;
        const float* echoMix = nullptr;

        bool movesReads() const { return warbleDepth != nullptr || echoFade != nullptr; }
        bool movesAudio() const {
            return echoFade != nullptr || darkenCoef != nullptr || feedback != nullptr || echoMix != nullptr;
        }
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
        Reads echoFrom;  // the echo read fading out, while the echo time changes

        void set(int32_t i, const Control& c) {
            warble[i] = c.phase;
            jitterMs[i] = c.jitterMs;
            driftMs[i] = c.driftMs;
        }
    };

    constexpr TapeDelay() = default;

    // The block's settings, and the ring they were sized for.
    void configure(const Settings& s, float* ring) {
        s_ = s;
        ring_ = ring;
        darkenCoef_ = Pair::splat(s.darkenCoef);
        feedback_ = Pair::splat(s.feedback);
        echoMix_ = Pair::splat(s.echoMix);
    }

    State& state() { return state_; }
    const State& state() const { return state_; }
    int32_t ringFrames() const { return s_.ringFrames; }

    // The warble phase moves on; the flutter offset is drawn on every frame
    // and a drift target whenever the drift counter runs out. Nothing here
    // depends on the audio.
    Control decide(Random& random) {
        State& t = state_;
        t.warblePhase = t.warblePhase + s_.warbleInc;
        if (t.warblePhase >= 1.0f) t.warblePhase = t.warblePhase - 1.0f;

        const float jitterMs = (random.nextBipolar() * s_.flutter) * kFlutterMs;

        t.driftCounter = t.driftCounter - 1;
        if (t.driftCounter <= 0) {
            t.driftCounter = s_.driftInterval;
            t.driftTarget = (random.nextBipolar() * s_.drift) * kDriftMs;
        }
        t.driftValue = t.driftValue + ((t.driftTarget - t.driftValue) * kDriftGlide);
        return {t.warblePhase, jitterMs, t.driftValue};
    }

    static float warbleArgument(float phase) { return (phase + phase) * kPi; }

    // The run's warble sines, read distances and all reads' places, for
    // the `count` frames that follow the block's frames already written,
    // with what moves frame by frame from the run's first frame on, the
    // many-frame runs in the lanes of L (engine/kernels.h).
    template <class L>
    void locate(Run& run, int32_t count) const {
        locate<L>(run, count, Moving{});
    }
    template <class L>
    void locate(Run& run, int32_t count, const Moving& moving) const {
        // A few frames take their sines and reads one by one, inline: setting
        // up the packed loops would cost them more than the loops save.
        constexpr int32_t kPackedFrom = 4;
        if (count >= kPackedFrom) return Kernels<L>::locate(*this, run, count, moving);
        int32_t write = state_.write;
        for (int32_t i = 0; i < count; ++i) {
            const float sine = fn::sin(warbleArgument(run.warble[i]));
            run.warble[i] = sine;
            locateFrame(run, i, write, moving);
            write = write + 1;
            if (write >= s_.ringFrames) write = 0;
        }
    }

    // The ring: the dry pair goes in, the tape signal comes out from the
    // frame's read, with the darkened echo fed back and mixed in.
    template <class M>
    Pair apply(Pair dry, const Run& run, int32_t i) {
        return apply<M>(dry, run, i, darkenCoef_, feedback_, echoMix_, nullptr);
    }
    // The same with what moves given frame by frame, at frame `at` of it.
    template <class M>
    Pair apply(Pair dry, const Run& run, int32_t i, const Moving& m, int32_t at) {
        return apply<M>(dry, run, i, m.darkenCoef != nullptr ? Pair::splat(m.darkenCoef[at]) : darkenCoef_,
                        m.feedback != nullptr ? Pair::splat(m.feedback[at]) : feedback_,
                        m.echoMix != nullptr ? Pair::splat(m.echoMix[at]) : echoMix_,
                        m.echoFade != nullptr ? m.echoFade + at : nullptr);
    }

    // The distance of an echo read for an echo time, as a block derives its own.
    float echoDistanceOf(float timeMs) const {
        return clampDistance((timeMs * kMsToSeconds) * s_.sr, s_.maxDelay);
    }
    // The darkening lowpass's coefficient for a "Ghost Echo Darken", as a block derives its own.
    static float darkenCoefficient(float darken, float sr);

    // Whether the echo, which the ring takes in, has decayed near the subnormal values.
    bool tiny() const { return isTiny(state_.echo); }

    // The ring's frames interpolated where read i falls.
    template <class M>
    Pair read(const Reads& reads, int32_t i) const {
        const Pair a = Pair::load(ring_ + 2 * static_cast<std::ptrdiff_t>(reads.at[i]));
        const Pair b = Pair::load(ring_ + 2 * static_cast<std::ptrdiff_t>(reads.next[i]));
        const Pair keep = Pair::load(reads.keep + 2 * static_cast<std::ptrdiff_t>(i));
        const Pair frac = Pair::load(reads.frac + 2 * static_cast<std::ptrdiff_t>(i));
        return M::mul(a, keep) + M::mul(b, frac);
    }

    // Frame i's reads, with the warble's sine in run.warble[i].
    void locateFrame(Run& run, int32_t i, int32_t write, const Moving& m) const {
        const float depth = m.warbleDepth != nullptr ? m.warbleDepth[i] : s_.warbleDepth;
        locateOne(run.tape, i, write, tapeDistance(depth, run.warble[i], run.jitterMs[i], run.driftMs[i]));
        locateOne(run.echo, i, write, s_.echoDistance);
        if (m.echoFade != nullptr) locateOne(run.echoFrom, i, write, m.echoFadeFrom);
    }

    // Where a read at a distance in [1, maxDelay] behind write falls, into read i.
    void locateOne(Reads& reads, int32_t i, int32_t write, float distance) const {
        float position = static_cast<float>(write) - distance;
        if (position < 0.0f) position = position + s_.ringFramesF;
        int32_t i0 = static_cast<int32_t>(position);
        const float frac = position - static_cast<float>(i0);
        // A wrapped position can round up to exactly the ring's length: that is frame 0.
        if (i0 >= s_.ringFrames) i0 = i0 - s_.ringFrames;
        int32_t i1 = i0 + 1;
        if (i1 >= s_.ringFrames) i1 = 0;
        const float keep = 1.0f - frac;
        reads.at[i] = i0;
        reads.next[i] = i1;
        reads.keep[2 * i] = reads.keep[2 * i + 1] = keep;
        reads.frac[2 * i] = reads.frac[2 * i + 1] = frac;
    }

    // The tape read's distance for a frame of the given warble depth and sine, flutter and drift.
    float tapeDistance(float depth, float sine, float jitterMs, float driftMs) const {
        const float delayMs = (((depth * sine) + kBaseDelayMs) + jitterMs) + driftMs;
        return clampDistance((delayMs * kMsToSeconds) * s_.sr, s_.maxDelay);
    }

    static float clampDistance(float distance, float maxDelay) {
        if (distance < 1.0f) return 1.0f;
        if (distance > maxDelay) return maxDelay;
        return distance;
    }

private:
    template <class L>
    friend struct Kernels;
    // One frame's audio, with its darkening, feedback and echo level, and,
    // while the echo time changes, the weight of the echo read at the new time.
    template <class M>
    Pair apply(Pair dry, const Run& run, int32_t i, Pair darkenCoef, Pair feedback, Pair echoMix,
               const float* fade) {
        const int32_t write = state_.write;
        float* const slot = ring_ + 2 * static_cast<std::ptrdiff_t>(write);
        // The reads below hear this frame's dry input; the feedback write replaces it afterwards.
        dry.store(slot);
        const Pair tape = read<M>(run.tape, i);

        Pair echo = read<M>(run.echo, i);
        if (fade != nullptr) {
            // Two reads crossfaded: a time that moves by frames would skip.
            const Pair from = read<M>(run.echoFrom, i);
            echo = M::mul(echo - from, Pair::splat(*fade)) + from;
        }
        const Pair darkened = M::mul(state_.echo - echo, darkenCoef) + echo;
        (M::mul(feedback, darkened) + dry).store(slot);
        state_.echo = darkened;
        state_.write = write + 1 < s_.ringFrames ? write + 1 : 0;

        return tape + M::mul(darkened, echoMix);
    }

    // locate()'s runs of many frames (engine/tape_locate.h).
    template <class L>
    void locatePacked(Run& run, int32_t count, const Moving& moving) const;
    // locate()'s frames from frame i on one by one, write the first one's write position.
    void locateRest(Run& run, int32_t i, int32_t count, int32_t write, const Moving& moving) const;

    Settings s_{};
    float* ring_ = nullptr;
    Pair darkenCoef_;
    Pair feedback_;
    Pair echoMix_;
    State state_;
};

}  // namespace quorv
