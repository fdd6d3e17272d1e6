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
    };

    explicit Drive(const Settings& s)
        : on_(s.on), k_(Pair::splat(s.factor)), tangent_(Pair::splat(s.tangent)) {}

    bool on() const { return on_; }

    template <bool kWide>
    Pair apply(Pair x) const {
        return on_ ? quotient<kWide>(fn::tanh(product<kWide>(x, k_)), tangent_) : x;
    }

    // apply() over a run of interleaved frames in place, the tangents of the
    // whole run side by side in the given lanes (the same bits).
    template <bool kWide>
    void applyEach(float* frames, int32_t count, Simd simd) const {
        if (!on_) return;
        // A single frame's two tangents are cheaper inline than through the lanes.
        if (count == 1) {
            apply<kWide>(Pair::load(frames)).store(frames);
            return;
        }
        // Both channels take the same factor and divisor, so the run's
        // samples pass them four at a time.
        productEach<kWide>(frames, 2 * count, k_.left());
        fn::tanhEach(frames, frames, 2 * count, simd);
        quotientEach<kWide>(frames, 2 * count, tangent_.left());
    }

private:
    const bool on_;
    const Pair k_;
    const Pair tangent_;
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
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        float gLpStateL = 0.0f;
        float gLpStateR = 0.0f;
        float gHpStateL = 0.0f;
        float gHpStateR = 0.0f;
        float gHpPrevInL = 0.0f;  // the highpass input of the previous frame
        float gHpPrevInR = 0.0f;
    };

    Tone(const Settings& s, const State& state)
        : lpCoef_(Pair::splat(s.lpCoef)),
          hpCoef_(Pair::splat(s.hpCoef)),
          lp_(Pair::of(state.gLpStateL, state.gLpStateR)),
          hp_(Pair::of(state.gHpStateL, state.gHpStateR)),
          prev_(Pair::of(state.gHpPrevInL, state.gHpPrevInR)) {}

    void store(State& state) const {
        state.gLpStateL = lp_.left();
        state.gLpStateR = lp_.right();
        state.gHpStateL = hp_.left();
        state.gHpStateR = hp_.right();
        state.gHpPrevInL = prev_.left();
        state.gHpPrevInR = prev_.right();
    }

    template <bool kWide>
    Pair apply(Pair x) {
        lp_ = product<kWide>(lp_ - x, lpCoef_) + x;
        hp_ = product<kWide>((hp_ + lp_) - prev_, hpCoef_);
        prev_ = lp_;
        return hp_;
    }

    // Whether the filters have decayed near the subnormal values; the
    // highpass may rest on one for good.
    bool tiny() const { return isTiny(lp_) || isTiny(hp_); }

private:
    const Pair lpCoef_;
    const Pair hpCoef_;

    Pair lp_;
    Pair hp_;
    Pair prev_;
};

}  // namespace quorv
