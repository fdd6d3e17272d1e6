// Sample hold and bit reduction: captures one frame in every holdPeriod,
// scaled by that frame's dropout gain, and repeats it in between; then, below
// 15.9 bits, rounds each held sample to a grid of crushLevels steps per unit.
#pragma once

#include <cstdint>

#include "engine/frame.h"
#include "engine/pair.h"

namespace quorv {

extern int32_t gHoldCounter;
extern float gHoldL;
extern float gHoldR;

void resetSampleHold();

class SampleHold {
public:
    static constexpr float kCrushBelowBits = 15.9f;

    explicit SampleHold(const BlockSetup& b)
        : period_(b.holdPeriod),
          crushOn_(b[kBitcrushBits] < kCrushBelowBits),
          levels_(Pair::splat(b.crushLevels)),
          counter_(gHoldCounter),
          hold_(Pair::of(gHoldL, gHoldR)) {}

    void store() const {
        gHoldCounter = counter_;
        gHoldL = hold_.left();
        gHoldR = hold_.right();
    }

    // One frame on its own.
    Pair step(Pair in, float dropoutGain) { return apply<true>(in, dropoutGain, captures()); }

    // Whether this frame is captured: the count alone decides.
    bool captures() {
        // Tested before the decrement, so captures fall on frames 0, P, 2P, ...
        const bool capture = counter_ <= 0;
        if (capture) counter_ = period_;
        counter_ = counter_ - 1;
        return capture;
    }

    template <bool kWide>
    Pair apply(Pair in, float dropoutGain, bool capture) {
        if (capture) hold_ = product<kWide>(in, dropoutGain);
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
