// Noise floor and crackle: a steady uniform hiss, independent per channel,
// and sparse impulses that replace any earlier one and die away by 0.9 per frame.
#pragma once

#include "engine/frame.h"
#include "engine/random.h"
#include "engine/pair.h"

namespace quorv {

extern float gCrackleEnvL;
extern float gCrackleEnvR;

void resetNoiseCrackle();

class NoiseCrackle {
public:
    static constexpr float kNoiseScale = 0.06f;
    static constexpr float kCrackleDecay = 0.9f;

    explicit NoiseCrackle(const BlockSetup& b)
        : noise_(Pair::splat(b[kNoiseFloor])),
          crackleProb_(b.crackleProb),
          crackleLevel_(Pair::splat(b[kCrackleIntensity])),
          env_(Pair::of(gCrackleEnvL, gCrackleEnvR)) {}

    void store() const {
        gCrackleEnvL = env_.left();
        gCrackleEnvR = env_.right();
    }

    // Three draws on every frame, two more on a frame that starts a crackle.
    Pair step(Pair in, Random& random) {
        const float noiseL = random.nextBipolar();
        const float noiseR = random.nextBipolar();
        const Pair hiss = ((Pair::of(noiseL, noiseR) * noise_) * Pair::splat(kNoiseScale)) + in;
        if (random.next() < crackleProb_) {
            const float impulseL = random.nextBipolar();
            const float impulseR = random.nextBipolar();
            env_ = Pair::of(impulseL, impulseR) * crackleLevel_;
        }
        env_ = env_ * Pair::splat(kCrackleDecay);
        return hiss + env_;
    }

private:
    const Pair noise_;
    const float crackleProb_;
    const Pair crackleLevel_;

    Pair env_;  // the decaying impulses, left and right
};

}  // namespace quorv
