// Sample hold and bit reduction: captures one frame in every holdPeriod,
// scaled by that frame's dropout gain, and repeats it in between; then, below
// 15.9 bits, rounds each held sample to a grid of crushLevels steps per unit.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/frame.h"
#include "engine/stereo.h"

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
          levels_(b.crushLevels),
          counter_(gHoldCounter),
          holdL_(gHoldL),
          holdR_(gHoldR) {}

    void store() const {
        gHoldCounter = counter_;
        gHoldL = holdL_;
        gHoldR = holdR_;
    }

    Stereo step(Stereo in, float dropoutGain) {
        // Tested before the decrement, so captures fall on frames 0, P, 2P, ...
        if (counter_ <= 0) {
            holdL_ = in.l * dropoutGain;
            holdR_ = in.r * dropoutGain;
            counter_ = period_;
        }
        counter_ = counter_ - 1;
        if (!crushOn_) return {holdL_, holdR_};
        // The held values stay unquantised; the grid is applied afresh each frame.
        return {crush(holdL_), crush(holdR_)};
    }

private:
    float crush(float x) const { return std::round(x * levels_) / levels_; }

    const int32_t period_;
    const bool crushOn_;
    const float levels_;

    int32_t counter_;
    float holdL_;
    float holdR_;
};

}  // namespace quorv
