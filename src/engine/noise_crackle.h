// Noise floor and crackle: a steady uniform hiss, independent per channel,
// and sparse impulses that replace any earlier one and die away by 0.9 per frame.
#pragma once

#include "engine/frame.h"
#include "engine/random.h"
#include "engine/stereo.h"

namespace quorv {

extern float gCrackleEnvL;
extern float gCrackleEnvR;

void resetNoiseCrackle();

class NoiseCrackle {
public:
    static constexpr float kNoiseScale = 0.06f;
    static constexpr float kCrackleDecay = 0.9f;

    explicit NoiseCrackle(const BlockSetup& b)
        : noise_(b[kNoiseFloor]),
          crackleProb_(b.crackleProb),
          crackleLevel_(b[kCrackleIntensity]),
          envL_(gCrackleEnvL),
          envR_(gCrackleEnvR) {}

    void store() const {
        gCrackleEnvL = envL_;
        gCrackleEnvR = envR_;
    }

    // Three draws on every frame, two more on a frame that starts a crackle.
    Stereo step(Stereo in, Random& random) {
        const float noiseL = (random.nextBipolar() * noise_) * kNoiseScale;
        const float noiseR = (random.nextBipolar() * noise_) * kNoiseScale;
        const float hissL = noiseL + in.l;
        const float hissR = noiseR + in.r;
        if (random.next() < crackleProb_) {
            envL_ = random.nextBipolar() * crackleLevel_;
            envR_ = random.nextBipolar() * crackleLevel_;
        }
        envL_ = envL_ * kCrackleDecay;
        envR_ = envR_ * kCrackleDecay;
        return {hissL + envL_, hissR + envR_};
    }

private:
    const float noise_;
    const float crackleProb_;
    const float crackleLevel_;

    float envL_;
    float envR_;
};

}  // namespace quorv
