// Drive and tone: a soft-clipping drive normalised so that 1 stays 1, a
// one-pole lowpass that muffles the top, and a one-pole one-zero highpass
// that removes rumble and offset. The highpass output is the wet signal.
// Neither draws nor counts, so each has only its audio step; the drive has
// no memory either, so a run of frames can pass it apart from the filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math_functions.h"
#include "engine/pair.h"
#include "engine/params.h"
#include "engine/precise_lanes.h"

namespace quorv {

class Drive {
public:
    static constexpr float kOffUpTo = 0.001f;
    static constexpr float kRange = 12.0f;

    // What a block derives for the stage from its snapshot.
    struct Settings {
        bool on;
        float factor;   // k
        float tangent;  // tanh(k): the divisor that makes an input of 1 come out as 1

        static Settings derive(const ParamSnapshot& p);
        static constexpr ParamMask kReads = paramMask({kDistortionDrive});
        static constexpr ParamMask kDecides = 0;
    };

    constexpr Drive() = default;

    void configure(const Settings& s) {
        on_ = s.on;
        k_ = Pair::splat(s.factor);
        tangent_ = Pair::splat(s.tangent);
    }

    bool on() const { return on_; }

    template <class M>
    Pair apply(Pair x) const {
        return on_ ? M::div(fn::tanh(M::mul(x, k_)), tangent_) : x;
    }

    // apply() over a run of interleaved frames in place, the tangents of the
    // whole run side by side in the lanes of L (the same bits).
    template <class L, class M>
    void applyEach(float* frames, int32_t count) const {
        if (!on_) return;
        // A single frame's two tangents are cheaper inline than through the lanes.
        if (count == 1) {
            apply<M>(Pair::load(frames)).store(frames);
            return;
        }
        // Both channels take the same factor and divisor, so the run's
        // samples pass them many at a time.
        Kernels<L>::template productEach<M>(frames, 2 * count, k_.left());
        Kernels<L>::tanhEach(frames, frames, 2 * count);
        Kernels<L>::template quotientEach<M>(frames, 2 * count, tangent_.left());
    }

private:
    bool on_ = false;
    Pair k_;
    Pair tangent_;
};

class Tone {
public:
    static constexpr float kMinLowpassHz = 20.0f;
    static constexpr float kMinHighpassHz = 5.0f;
    static constexpr float kMaxCutoffShare = 0.49f;  // of the sample rate

    // What a block derives for the stage from its snapshot and the sample rate.
    struct Settings {
        float lpCoef;
        float hpCoef;

        static Settings derive(const ParamSnapshot& p, float sr);
        static constexpr ParamMask kReads = paramMask({kLowpassMuffle, kHighpassRumble});
        static constexpr ParamMask kDecides = 0;
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        Pair lp;      // the lowpass output
        Pair hp;      // the highpass output
        Pair prevIn;  // the highpass input of the previous frame
    };

    constexpr Tone() = default;

    void configure(const Settings& s) {
        lpCoef_ = Pair::splat(s.lpCoef);
        hpCoef_ = Pair::splat(s.hpCoef);
    }

    State& state() { return state_; }
    const State& state() const { return state_; }
    Pair lpCoef() const { return lpCoef_; }
    Pair hpCoef() const { return hpCoef_; }

    // The coefficients for cutoffs in Hz, as a block derives its own.
    static float lowpassCoefficient(float hz, float sr);
    static float highpassCoefficient(float hz, float sr);

    template <class M>
    Pair apply(Pair x) {
        return apply<M>(x, lpCoef_, hpCoef_);
    }
    // The same with coefficients of the frame's own, for a host that glides the cutoffs.
    template <class M>
    Pair apply(Pair x, Pair lpCoef, Pair hpCoef) {
        State& t = state_;
        const Pair lp = M::mul(t.lp - x, lpCoef) + x;
        const Pair hp = M::mul((t.hp + lp) - t.prevIn, hpCoef);
        t.lp = lp;
        t.hp = hp;
        t.prevIn = lp;
        return hp;
    }

    // Whether the filters have decayed near the subnormal values; the
    // highpass may rest on one for good.
    bool tiny() const { return isTiny(state_.lp) || isTiny(state_.hp); }

private:
    Pair lpCoef_;
    Pair hpCoef_;
    State state_;
};

}  // namespace quorv
