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

    // The frame's noise samples and crackle impulses, which depend on the
    // random draws alone.
    struct Dirt {
        Pair noise;
        Pair crackle;
    };

    // One frame on its own.
    Pair step(Pair in, Random& random) { return apply(in, draw(random)); }

    // Three draws on every frame, two more on a frame that starts a crackle.
    Dirt draw(Random& random) {
        const float noiseL = random.nextBipolar();
        const float noiseR = random.nextBipolar();
        const Pair noise = (Pair::of(noiseL, noiseR) * noise_) * Pair::splat(kNoiseScale);
        if (random.next() < crackleProb_) {
            const float impulseL = random.nextBipolar();
            const float impulseR = random.nextBipolar();
            env_ = Pair::of(impulseL, impulseR) * crackleLevel_;
        }
        env_ = mulWide(env_, kCrackleDecay);
        return {noise, env_};
    }

    // The noise is added to the signal first, the crackle to that sum.
    static Pair apply(Pair in, const Dirt& dirt) { return (dirt.noise + in) + dirt.crackle; }

private:
    const Pair noise_;
    const float crackleProb_;
    const Pair crackleLevel_;

    Pair env_;  // the decaying impulses, left and right
};

}  // namespace quorv
