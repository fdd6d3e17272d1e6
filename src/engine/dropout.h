// Dropout: at a fixed cadence a random check may start a loss of signal of a
// set length; a smoothed gain envelope fades the signal out and back in, so
// that a dropout never switches the signal hard. The gain reaches the audio
// through the sample hold.
#pragma once

#include <cstdint>

#include "engine/frame.h"
#include "engine/pair.h"
#include "engine/random.h"

namespace quorv {

extern int32_t gDropoutCheckCounter;
extern bool gDropoutActive;
extern int32_t gDropoutFramesLeft;
extern float gDropoutEnv;

void resetDropout();

class Dropout {
public:
    static constexpr float kEnvelopeStep = 0.05f;  // share of the distance to the target per frame
    static constexpr float kLongestSeconds = 2.0f;

    explicit Dropout(const BlockSetup& b)
        : interval_(b.dropoutInterval),
          amount_(b[kDropoutAmount]),
          dropoutFrames_(b.dropoutFrames),
          checkCounter_(gDropoutCheckCounter),
          active_(gDropoutActive),
          framesLeft_(gDropoutFramesLeft),
          env_(gDropoutEnv) {}

    void store() const {
        gDropoutCheckCounter = checkCounter_;
        gDropoutActive = active_;
        gDropoutFramesLeft = framesLeft_;
        gDropoutEnv = env_;
    }

    // The frame's dropout gain. Draws only on a check frame that finds no dropout running.
    float step(Random& random) {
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
        env_ = mulWide(target - env_, kEnvelopeStep) + env_;
        return env_;
    }

    // Whether the gain has faded near the subnormal values, as it does in a long dropout.
    bool tiny() const { return isTiny(env_); }

    // Frames of target 0 in one dropout: at least 1, at most two seconds.
    static int32_t dropoutLength(float lengthMs, float sr) {
        const float frames = (kMsToSeconds * lengthMs) * sr;
        if (frames < 1.0f) return 1;
        const float longest = kLongestSeconds * sr;
        return truncToInt(frames <= longest ? frames : longest);
    }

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
