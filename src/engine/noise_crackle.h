// Noise floor and crackle: a steady uniform hiss, independent per channel,
// and sparse impulses that replace any earlier one and die away by 0.9 per frame.
#pragma once

#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"

namespace quorv {

class NoiseCrackle {
public:
    static constexpr float kNoiseScale = 0.06f;
    static constexpr float kCrackleDecay = 0.9f;

    // What a block derives for the stage from its snapshot and the sample rate.
    struct Settings {
        float noiseLevel;
        float crackleProb;  // chance of a new crackle on any one frame
        float crackleLevel;

        static Settings derive(const ParamSnapshot& p, float sr);
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        float gCrackleEnvL = 0.0f;
        float gCrackleEnvR = 0.0f;
    };

    // The frame's noise samples and crackle impulses, which depend on the
    // random draws alone.
    struct Control {
        Pair noise;
        Pair crackle;
    };

    NoiseCrackle(const Settings& s, const State& state)
        : noise_(Pair::splat(s.noiseLevel)),
          crackleProb_(s.crackleProb),
          crackleLevel_(Pair::splat(s.crackleLevel)),
          env_(Pair::of(state.gCrackleEnvL, state.gCrackleEnvR)) {}

    void store(State& state) const {
        state.gCrackleEnvL = env_.left();
        state.gCrackleEnvR = env_.right();
    }

    // Three draws on every frame, two more on a frame that starts a crackle.
    Control decide(Random& random) {
        const float noiseL = random.nextBipolar();
        const float noiseR = random.nextBipolar();
        const Pair noise = (Pair::of(noiseL, noiseR) * noise_) * Pair::splat(kNoiseScale);
        if (random.next() < crackleProb_) {
            const float impulseL = random.nextBipolar();
            const float impulseR = random.nextBipolar();
            env_ = Pair::of(impulseL, impulseR) * crackleLevel_;
        }
        // The envelope comes to rest on subnormal values after every crackle.
        env_ = mulWide(env_, kCrackleDecay);
        return {noise, env_};
    }

    // The noise is added to the signal first, the crackle to that sum.
    template <bool kWide>
    Pair apply(Pair in, const Control& c) const {
        return (c.noise + in) + c.crackle;
    }

private:
    const Pair noise_;
    const float crackleProb_;
    const Pair crackleLevel_;

    Pair env_;  // the decaying impulses, left and right
};

}  // namespace quorv
