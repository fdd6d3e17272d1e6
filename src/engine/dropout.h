// Dropout: at a fixed cadence a random check may start a loss of signal of a
// set length; a smoothed gain envelope fades the signal out and back in, so
// that a dropout never switches the signal hard. The stage leaves the audio
// as it is: its gain reaches the signal through the sample hold.
#pragma once

#include <cstdint>

#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"
#include "engine/units.h"

namespace quorv {

class Dropout {
public:
    static constexpr float kEnvelopeStep = 0.05f;  // share of the distance to the target per frame
    static constexpr float kLongestSeconds = 2.0f;
    // The gain a dropout has come back to, as far as anyone can tell.
    static constexpr float kBackGain = 0.999f;

    // What a block derives for the stage from its snapshot and the sample rate.
    struct Settings {
        int32_t dropoutInterval;  // frames between checks
        float amount;             // chance that a check starts a dropout
        int32_t dropoutFrames;    // frames of target 0 in one dropout

        static Settings derive(const ParamSnapshot& p, float sr);
        // What it is derived from, all of it read by the decisions.
        static constexpr ParamMask kReads = paramMask({kDropoutAmount, kDropoutRate, kDropoutLength});
        static constexpr ParamMask kDecides = kReads;
    };

    // Kept from frame to frame; init resets it to these values.
    struct State {
        int32_t checkCounter = 0;
        bool active = false;
        int32_t framesLeft = 0;
        float env = 1.0f;  // full gain before the first init too
    };

    // The frame's dropout gain.
    struct Control {
        float gain;
    };

    constexpr Dropout() = default;

    void configure(const Settings& s) { s_ = s; }

    State& state() { return state_; }
    const State& state() const { return state_; }

    // Draws only on a check frame that finds no dropout running.
    Control decide(Random& random) {
        State& t = state_;
        const bool due = checkDue(t.checkCounter, s_.dropoutInterval);

        float target = 1.0f;
        if (t.active) {
            t.framesLeft = t.framesLeft - 1;
            t.active = t.framesLeft > 0;
            target = 0.0f;
        } else if (due && random.next() < s_.amount) {
            // The trigger frame is the dropout's first frame: the ones that follow it are left.
            t.framesLeft = s_.dropoutFrames - 1;
            t.active = t.framesLeft > 0;
            target = 0.0f;
        }
        // The envelope comes to rest on subnormal values in a long dropout.
        t.env = Wide::mul(target - t.env, kEnvelopeStep) + t.env;
        return {t.env};
    }

    // Whether a dropout runs, or its gain has yet to come back within
    // 0.01 dB: for 76 frames after a dropout of a single frame too. Before
    // the first dropout the gain is exactly 1.
    bool dropping() const { return state_.active || state_.env < kBackGain; }
    // Frames from the last decided to the next check that may start a
    // dropout; kNeverFrames while none can.
    int32_t framesToNextCheck() const {
        return s_.amount > 0.0f ? framesToCheck(state_.checkCounter) : kNeverFrames;
    }

    // Whether the gain has faded near the subnormal values, as it does in a long dropout.
    bool tiny() const { return isTiny(state_.env); }

private:
    Settings s_{};
    State state_;
};

}  // namespace quorv
