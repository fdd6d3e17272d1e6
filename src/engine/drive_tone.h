// Drive and tone: a soft-clipping drive normalised so that 1 stays 1, a
// one-pole lowpass that muffles the top, and a one-pole one-zero highpass
// that removes rumble and offset. The highpass output is the wet signal.
#pragma once

#include "engine/frame.h"
#include "engine/math_functions.h"
#include "engine/pair.h"

namespace quorv {

extern float gLpStateL;
extern float gLpStateR;
extern float gHpStateL;
extern float gHpStateR;
extern float gHpPrevInL;
extern float gHpPrevInR;

void resetDriveTone();

class DriveTone {
public:
    static constexpr float kDriveOffUpTo = 0.001f;
    static constexpr float kDriveRange = 12.0f;

    explicit DriveTone(const BlockSetup& b)
        : driveOn_(b[kDistortionDrive] > kDriveOffUpTo),
          k_(Pair::splat((kDriveRange * b[kDistortionDrive]) + 1.0f)),
          // The same divisor for every frame of the block.
          tanhK_(Pair::splat(driveOn_ ? fn::tanh(k_.left()) : 1.0f)),
          lpCoef_(Pair::splat(b.lpCoef)),
          hpCoef_(Pair::splat(b.hpCoef)),
          lp_(Pair::of(gLpStateL, gLpStateR)),
          hp_(Pair::of(gHpStateL, gHpStateR)),
          prev_(Pair::of(gHpPrevInL, gHpPrevInR)) {}

    void store() const {
        gLpStateL = lp_.left();
        gLpStateR = lp_.right();
        gHpStateL = hp_.left();
        gHpStateR = hp_.right();
        gHpPrevInL = prev_.left();
        gHpPrevInR = prev_.right();
    }

    Pair step(Pair in) {
        Pair x = in;
        if (driveOn_) x = fn::tanh(x * k_) / tanhK_;
        lp_ = ((lp_ - x) * lpCoef_) + x;
        hp_ = ((hp_ + lp_) - prev_) * hpCoef_;
        prev_ = lp_;
        return hp_;
    }

private:
    const bool driveOn_;
    const Pair k_;
    const Pair tanhK_;
    const Pair lpCoef_;
    const Pair hpCoef_;

    Pair lp_;
    Pair hp_;
    Pair prev_;  // the highpass input of the previous frame
};

}  // namespace quorv
