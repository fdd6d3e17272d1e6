// Stutter: at a fixed cadence a random check may catch a slice of the tape
// signal, which passes live while it is recorded and is then replayed a set
// number of times in place of the live signal.
#pragma once

#include <cstdint>

#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"

namespace quorv {

enum StutterState : int32_t { StutterIdle = 0, StutterCapture = 1, StutterRepeat = 2 };

class Stutter {
public:
    // What a block derives for the stage from its snapshot, the sample rate
    // and the capture buffer's capacity.
    struct Settings {
        int32_t stutterInterval;  // frames between checks
        int32_t stutterRepeats;   // replays of a slice, as rounded
        float amount;             // chance that a check starts a stutter
        int32_t sliceFrames;      // the slice a stutter starting in this block records

        static Settings derive(const ParamSnapshot& p, float sr, int32_t capacity);
    };

    // Kept from frame to frame; init resets it to these values and clears the buffer.
    struct State {
        int32_t gStutterState = StutterIdle;
        int32_t gStutterCheckCounter = 0;
        int32_t gStutterLenFrames = 0;  // set whenever a stutter starts
        int32_t gStutterWritePos = 0;
        int32_t gStutterReadPos = 0;
        int32_t gStutterRepeatsLeft = 0;
    };

    // What the stutter does with one frame: record it into a buffer frame,
    // replace it by a recorded one, or neither (-1).
    struct Control {
        int32_t record;
        int32_t replay;
    };

    Stutter(const Settings& s, const State& state, float* buffer)
        : buffer_(buffer),
          interval_(s.stutterInterval),
          amount_(s.amount),
          sliceFrames_(s.sliceFrames),
          repeats_(s.stutterRepeats > 0 ? s.stutterRepeats : 1),
          state_(state.gStutterState),
          checkCounter_(state.gStutterCheckCounter),
          length_(state.gStutterLenFrames),
          writePos_(state.gStutterWritePos),
          readPos_(state.gStutterReadPos),
          repeatsLeft_(state.gStutterRepeatsLeft) {}

    void store(State& state) const {
        state.gStutterState = state_;
        state.gStutterCheckCounter = checkCounter_;
        state.gStutterLenFrames = length_;
        state.gStutterWritePos = writePos_;
        state.gStutterReadPos = readPos_;
        state.gStutterRepeatsLeft = repeatsLeft_;
    }

    // The frame's action, from the check cadence and the state alone: what
    // the stutter does never depends on the audio. Draws only on a check
    // frame that finds the stage idle.
    Control decide(Random& random) {
        checkCounter_ = checkCounter_ - 1;
        const bool checkDue = checkCounter_ <= 0;
        if (checkDue) checkCounter_ = interval_;

        Control action{-1, -1};
        if (checkDue && state_ == StutterIdle) {
            if (random.next() < amount_) action.record = start();
            return action;
        }
        switch (state_) {
            case StutterCapture:
                action.record = writePos_;
                writePos_ = writePos_ + 1;
                if (writePos_ >= length_) beginReplay();
                break;
            case StutterRepeat:
                action.replay = readPos_;
                readPos_ = readPos_ + 1;
                if (readPos_ >= length_) {
                    repeatsLeft_ = repeatsLeft_ - 1;
                    readPos_ = 0;
                    if (repeatsLeft_ <= 0) state_ = StutterIdle;
                }
                break;
            default:
                break;
        }
        return action;
    }

    // Records the tape signal, or replaces it by a recorded frame.
    template <bool kWide>
    Pair apply(Pair in, const Control& c) {
        if (c.record >= 0) in.store(buffer_ + 2 * static_cast<std::ptrdiff_t>(c.record));
        if (c.replay >= 0) return Pair::load(buffer_ + 2 * static_cast<std::ptrdiff_t>(c.replay));
        return in;
    }

private:
    // The frame on which a stutter starts is the first frame of its slice: it
    // is recorded into buffer frame 0.
    int32_t start() {
        length_ = sliceFrames_;
        writePos_ = 1;
        state_ = StutterCapture;
        if (writePos_ >= length_) beginReplay();
        return 0;
    }

    // The replay count is the one of the block in which the replay begins.
    void beginReplay() {
        repeatsLeft_ = repeats_;
        readPos_ = 0;
        state_ = StutterRepeat;
    }

    float* const buffer_;
    const int32_t interval_;
    const float amount_;
    const int32_t sliceFrames_;
    const int32_t repeats_;

    int32_t state_;
    int32_t checkCounter_;
    int32_t length_;
    int32_t writePos_;
    int32_t readPos_;
    int32_t repeatsLeft_;
};

}  // namespace quorv
