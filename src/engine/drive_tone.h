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
        : driveOn_(isOn(b[kDistortionDrive])),
          k_(Pair::splat(factor(b[kDistortionDrive]))),
          tanhK_(Pair::splat(b.driveTangent)),
          lpCoef_(Pair::splat(b.lpCoef)),
          hpCoef_(Pair::splat(b.hpCoef)),
          lp_(Pair::of(gLpStateL, gLpStateR)),
          hp_(Pair::of(gHpStateL, gHpStateR)),
          prev_(Pair::of(gHpPrevInL, gHpPrevInR)) {}

    static bool isOn(float drive) { return drive > kDriveOffUpTo; }
    static float factor(float drive) { return (kDriveRange * drive) + 1.0f; }
    // The divisor that makes an input of 1 come out as 1: the same for every
    // frame of a block, so the block set-up works it out once.
    static float tangentOf(float drive) { return isOn(drive) ? fn::tanh(factor(drive)) : 1.0f; }

    void store() const {
        gLpStateL = lp_.left();
        gLpStateR = lp_.right();
        gHpStateL = hp_.left();
        gHpStateR = hp_.right();
        gHpPrevInL = prev_.left();
        gHpPrevInR = prev_.right();
    }

    // One frame on its own.
    Pair step(Pair in) { return filter<true>(drive<true>(in)); }

    // The drive has no memory, so a run of frames can go through it apart
    // from the filters, which do.
    bool driveOn() const { return driveOn_; }
    template <bool kWide>
    Pair drive(Pair x) const {
        return driveOn_ ? quotient<kWide>(fn::tanh(product<kWide>(x, k_)), tanhK_) : x;
    }

    template <bool kWide>
    Pair filter(Pair x) {
        lp_ = product<kWide>(lp_ - x, lpCoef_) + x;
        hp_ = product<kWide>((hp_ + lp_) - prev_, hpCoef_);
        prev_ = lp_;
        return hp_;
    }

    // Whether the filters have decayed near the subnormal values; the
    // highpass may rest on one for good.
    bool tiny() const { return isTiny(lp_) || isTiny(hp_); }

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
