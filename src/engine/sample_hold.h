// Sample hold and bit reduction: captures one frame in every holdPeriod,
// scaled by the gain it is given with it (the dropout's), and repeats it in between; then, below
// 15.9 bits, rounds each held sample to a grid of crushLevels steps per unit.
#pragma once

#include <cstdint>

#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"

namespace quorv {

class SampleHold {
public:
    static constexpr float kCrushBelowBits = 15.9f;

    // What a block derives for the stage from its snapshot.
    struct Settings {
        int32_t holdPeriod;  // frames, at least 1
        bool crushOn;
        float crushLevels;  // steps per unit of the grid

        static Settings derive(const ParamSnapshot& p);
        // What it is derived from, and what of that its decisions read.
        static constexpr ParamMask kReads = paramMask({kSampleHold, kBitcrushBits});
        static constexpr ParamMask kDecides = paramMask({kSampleHold});
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        int32_t counter = 0;
        Pair held;  // left and right
    };

    // Whether the frame is captured.
    struct Control {
        bool capture;
    };

    // The bit reduction of a "Bitcrush Bits", as a block derives its own.
    struct Crush {
        bool on;
        float levels;
    };
    static Crush crushOf(float bits);

    constexpr SampleHold() = default;

    void configure(const Settings& s) {
        s_ = s;
        levels_ = Pair::splat(s.crushLevels);
    }

    State& state() { return state_; }
    const State& state() const { return state_; }

    // The count alone decides; the stage draws nothing.
    Control decide(Random&) {
        // Tested before the decrement, so captures fall on frames 0, P, 2P, ...
        const bool capture = state_.counter <= 0;
        if (capture) state_.counter = s_.holdPeriod;
        state_.counter = state_.counter - 1;
        return {capture};
    }

    // A capture takes the frame scaled by the gain of the same frame.
    template <class M>
    Pair apply(Pair in, const Control& c, float gain) {
        if (c.capture) state_.held = M::mul(in, gain);
        return crushed<M>(s_.crushOn, levels_);
    }
    // The same while the word length changes: the held pair on the grid
    // before, and on the block's, crossfaded with the new one's weight, so
    // that the change is not heard as a step of the grid of its own.
    template <class M>
    Pair apply(Pair in, const Control& c, float gain, const Crush& from, float weight) {
        if (c.capture) state_.held = M::mul(in, gain);
        const Pair before = crushed<M>(from.on, Pair::splat(from.levels));
        return M::mul(crushed<M>(s_.crushOn, levels_) - before, Pair::splat(weight)) + before;
    }

    // Whether the held pair has decayed near the subnormal values.
    bool tiny() const { return isTiny(state_.held); }

private:
    template <class M>
    Pair crushed(bool on, Pair levels) const {
        if (!on) return state_.held;
        // The held values stay unquantised; the grid is applied afresh each frame.
        const Pair scaled = M::mul(state_.held, levels);
        return round(scaled) / levels;
    }

    Settings s_{};
    Pair levels_;
    State state_;
};

}  // namespace quorv
