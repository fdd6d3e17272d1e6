// Sample hold and bit reduction: captures one frame in every holdPeriod,
// scaled by that frame's dropout gain, and repeats it in between; then, below
// 15.9 bits, rounds each held sample to a grid of crushLevels steps per unit.
#pragma once

#include <cstdint>

#include "engine/dropout.h"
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
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        int32_t gHoldCounter = 0;
        float gHoldL = 0.0f;
        float gHoldR = 0.0f;
    };

    // Whether the frame is captured.
    struct Control {
        bool capture;
    };

    SampleHold(const Settings& s, const State& state)
        : period_(s.holdPeriod),
          crushOn_(s.crushOn),
          levels_(Pair::splat(s.crushLevels)),
          counter_(state.gHoldCounter),
          hold_(Pair::of(state.gHoldL, state.gHoldR)) {}

    void store(State& state) const {
        state.gHoldCounter = counter_;
        state.gHoldL = hold_.left();
        state.gHoldR = hold_.right();
    }

    // The count alone decides; the stage draws nothing.
    Control decide(Random&) {
        // Tested before the decrement, so captures fall on frames 0, P, 2P, ...
        const bool capture = counter_ <= 0;
        if (capture) counter_ = period_;
        counter_ = counter_ - 1;
        return {capture};
    }

    // A capture takes the frame scaled by the dropout's gain of the same frame.
    template <bool kWide>
    Pair apply(Pair in, const Control& c, const Dropout::Control& dropout) {
        if (c.capture) hold_ = product<kWide>(in, dropout.gain);
        if (!crushOn_) return hold_;
        // The held values stay unquantised; the grid is applied afresh each frame.
        const Pair scaled = product<kWide>(hold_, levels_);
        return round(scaled) / levels_;
    }

    // Whether the held pair has decayed near the subnormal values.
    bool tiny() const { return isTiny(hold_); }

private:
    const int32_t period_;
    const bool crushOn_;
    const Pair levels_;

    int32_t counter_;
    Pair hold_;
};

}  // namespace quorv
