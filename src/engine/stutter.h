// Stutter: at a fixed cadence a random check may catch a slice of the tape
// signal, which passes live while it is recorded and is then replayed a set
// number of times in place of the live signal.
#pragma once

#include <cstdint>

#include "engine/frame.h"
#include "engine/random.h"
#include "engine/pair.h"

namespace quorv {

enum StutterState : int32_t { StutterIdle = 0, StutterCapture = 1, StutterRepeat = 2 };

// The capture buffer, sized and allocated by init: gStutterCap frames, left then right.
extern int32_t gStutterCap;
extern float* gStutterBuf;

extern int32_t gStutterState;
extern int32_t gStutterCheckCounter;
extern int32_t gStutterLenFrames;
extern int32_t gStutterWritePos;
extern int32_t gStutterReadPos;
extern int32_t gStutterRepeatsLeft;

void resetStutter();

// What the stutter does with one frame: record it into a buffer frame,
// replace it by a recorded one, or neither (-1).
struct StutterAction {
    int32_t record;
    int32_t replay;
};

class Stutter {
public:

    explicit Stutter(const BlockSetup& b)
        : buffer_(gStutterBuf),
          interval_(b.stutterInterval),
          amount_(b[kStutterAmount]),
          sliceFrames_(sliceLength(b[kStutterLength], b.sr, gStutterCap)),
          repeats_(b.stutterRepeats > 0 ? b.stutterRepeats : 1),
          state_(gStutterState),
          checkCounter_(gStutterCheckCounter),
          length_(gStutterLenFrames),
          writePos_(gStutterWritePos),
          readPos_(gStutterReadPos),
          repeatsLeft_(gStutterRepeatsLeft) {}

    void store() const {
        gStutterState = state_;
        gStutterCheckCounter = checkCounter_;
        gStutterLenFrames = length_;
        gStutterWritePos = writePos_;
        gStutterReadPos = readPos_;
        gStutterRepeatsLeft = repeatsLeft_;
    }

    // One frame on its own: the tape signal in, the stage's working pair out.
    Pair step(Pair in, Random& random) { return apply(in, decide(random)); }

    // The frame's action, from the check cadence and the state alone: what
    // the stutter does never depends on the audio. Draws only on a check
    // frame that finds the stage idle.
    StutterAction decide(Random& random) {
        checkCounter_ = checkCounter_ - 1;
        const bool checkDue = checkCounter_ <= 0;
        if (checkDue) checkCounter_ = interval_;

        StutterAction action{-1, -1};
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
    Pair apply(Pair in, StutterAction action) {
        if (action.record >= 0) in.store(buffer_ + 2 * static_cast<std::ptrdiff_t>(action.record));
        if (action.replay >= 0) return Pair::load(buffer_ + 2 * static_cast<std::ptrdiff_t>(action.replay));
        return in;
    }

    // Frames in a slice of lengthMs, kept within 1 and one less than the buffer holds.
    static int32_t sliceLength(float lengthMs, float sr, int32_t capacity) {
        const float frames = (kMsToSeconds * lengthMs) * sr;
        if (frames < 1.0f) return 1;
        if (frames > static_cast<float>(capacity - 1)) return capacity - 1;
        return static_cast<int32_t>(frames);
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
