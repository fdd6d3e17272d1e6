// Dropout: at a fixed cadence a random check may start a loss of signal of a
// set length; a smoothed gain envelope fades the signal out and back in, so
// that a dropout never switches the signal hard. The stage leaves the audio
// as it is: its gain reaches the signal through the sample hold.
#pragma once

#include <cstdint>

#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"

namespace quorv {

class Dropout {
public:
    static constexpr float kEnvelopeStep = 0.05f;  // share of the distance to the target per frame
    static constexpr float kLongestSeconds = 2.0f;

    // What a block derives for the stage from its snapshot and the sample rate.
    struct Settings {
        int32_t dropoutInterval;  // frames between checks
        float amount;             // chance that a check starts a dropout
        int32_t dropoutFrames;    // frames of target 0 in one dropout

        static Settings derive(const ParamSnapshot& p, float sr);
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        int32_t gDropoutCheckCounter = 0;
        bool gDropoutActive = false;
        int32_t gDropoutFramesLeft = 0;
        float gDropoutEnv = 1.0f;  // full gain before the first init too
    };

    // The frame's dropout gain.
    struct Control {
        float gain;
    };

    Dropout(const Settings& s, const State& state)
        : interval_(s.dropoutInterval),
          amount_(s.amount),
          dropoutFrames_(s.dropoutFrames),
          checkCounter_(state.gDropoutCheckCounter),
          active_(state.gDropoutActive),
          framesLeft_(state.gDropoutFramesLeft),
          env_(state.gDropoutEnv) {}

    void store(State& state) const {
        state.gDropoutCheckCounter = checkCounter_;
        state.gDropoutActive = active_;
        state.gDropoutFramesLeft = framesLeft_;
        state.gDropoutEnv = env_;
    }

    // Draws only on a check frame that finds no dropout running.
    Control decide(Random& random) {
        checkCounter_ = checkCounter_ - 1;
        const bool checkDue = checkCounter_ <= 0;
        if (checkDue) checkCounter_ = interval_;

        float target = 1.0f;
        if (active_) {
            framesLeft_ = framesLeft_ - 1;
            active_ = framesLeft_ > 0;
            target = 0.0f;
        } else if (checkDue && random.next() < amount_) {
            // The trigger frame is the dropout's first frame: the ones that follow it are left.
            framesLeft_ = dropoutFrames_ - 1;
            active_ = framesLeft_ > 0;
            target = 0.0f;
        }
        // The envelope comes to rest on subnormal values in a long dropout.
        env_ = mulWide(target - env_, kEnvelopeStep) + env_;
        return {env_};
    }

    // Whether the gain has faded near the subnormal values, as it does in a long dropout.
    bool tiny() const { return isTiny(env_); }

private:
    const int32_t interval_;
    const float amount_;
    const int32_t dropoutFrames_;

    int32_t checkCounter_;
    bool active_;
    int32_t framesLeft_;
    float env_;
};

}  // namespace quorv
