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
        // What it is derived from, all of it read by the decisions.
        static constexpr ParamMask kReads = paramMask({kNoiseFloor, kCrackleDensity, kCrackleIntensity});
        static constexpr ParamMask kDecides = kReads;
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        Pair env;  // the decaying impulses, left and right
    };

    // The frame's noise samples and crackle impulses, which depend on the
    // random draws alone.
    struct Control {
        Pair noise;
        Pair crackle;
    };

    constexpr NoiseCrackle() = default;

    void configure(const Settings& s) {
        s_ = s;
        noise_ = Pair::splat(s.noiseLevel);
        crackleLevel_ = Pair::splat(s.crackleLevel);
    }

    State& state() { return state_; }
    const State& state() const { return state_; }

    // Three draws on every frame, two more on a frame that starts a crackle.
    Control decide(Random& random) {
        const float noiseL = random.nextBipolar();
        const float noiseR = random.nextBipolar();
        const Pair noise = (Pair::of(noiseL, noiseR) * noise_) * Pair::splat(kNoiseScale);
        Pair env = state_.env;
        if (random.next() < s_.crackleProb) {
            const float impulseL = random.nextBipolar();
            const float impulseR = random.nextBipolar();
            env = Pair::of(impulseL, impulseR) * crackleLevel_;
        }
        // The envelope comes to rest on subnormal values after every crackle.
        env = Wide::mul(env, kCrackleDecay);
        state_.env = env;
        return {noise, env};
    }

    // The noise is added to the signal first, the crackle to that sum.
    static Pair apply(Pair in, const Control& c) { return (c.noise + in) + c.crackle; }

private:
    Settings s_{};
    Pair noise_;
    Pair crackleLevel_;
    State state_;
};

}  // namespace quorv
