// Drive and tone: a soft-clipping drive normalised so that 1 stays 1, a
// one-pole lowpass that muffles the top, and a one-pole one-zero highpass
// that removes rumble and offset. The highpass output is the wet signal.
#pragma once

#include "engine/frame.h"
#include "engine/math_functions.h"
#include "engine/stereo.h"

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
          k_((kDriveRange * b[kDistortionDrive]) + 1.0f),
          // The same divisor for every frame of the block.
          tanhK_(driveOn_ ? fn::tanh(k_) : 1.0f),
          lpCoef_(b.lpCoef),
          hpCoef_(b.hpCoef),
          lpL_(gLpStateL),
          lpR_(gLpStateR),
          hpL_(gHpStateL),
          hpR_(gHpStateR),
          prevL_(gHpPrevInL),
          prevR_(gHpPrevInR) {}

    void store() const {
        gLpStateL = lpL_;
        gLpStateR = lpR_;
        gHpStateL = hpL_;
        gHpStateR = hpR_;
        gHpPrevInL = prevL_;
        gHpPrevInR = prevR_;
    }

    Stereo step(Stereo in) {
        float l = in.l;
        float r = in.r;
        if (driveOn_) {
            l = fn::tanh(l * k_) / tanhK_;
            r = fn::tanh(r * k_) / tanhK_;
        }
        return {channel(l, lpL_, hpL_, prevL_), channel(r, lpR_, hpR_, prevR_)};
    }

private:
    float channel(float x, float& lp, float& hp, float& prev) const {
        lp = ((lp - x) * lpCoef_) + x;
        hp = ((hp + lp) - prev) * hpCoef_;
        prev = lp;
        return hp;
    }

    const bool driveOn_;
    const float k_;
    const float tanhK_;
    const float lpCoef_;
    const float hpCoef_;

    float lpL_;
    float lpR_;
    float hpL_;
    float hpR_;
    float prevL_;
    float prevR_;
};

}  // namespace quorv
