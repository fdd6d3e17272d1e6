// Stutter: at a fixed cadence a random check may catch a slice of the tape
// signal, which passes live while it is recorded and is then replayed a set
// number of times in place of the live signal.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"
#include "engine/units.h"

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
        int32_t largestSlice;     // the slice of the longest "Stutter Length"

        static Settings derive(const ParamSnapshot& p, float sr, int32_t capacity);
        // What it is derived from, all of it read by the decisions.
        static constexpr ParamMask kReads =
            paramMask({kStutterAmount, kStutterRate, kStutterLength, kStutterRepeats});
        static constexpr ParamMask kDecides = kReads;
    };

    // Kept from frame to frame; init resets it to these values and clears the buffer.
    struct State {
        int32_t mode = StutterIdle;  // a StutterState
        int32_t checkCounter = 0;
        int32_t sliceFrames = 0;  // set whenever a stutter starts
        int32_t writePos = 0;
        int32_t readPos = 0;
        int32_t repeatsLeft = 0;
        // On a grid: the grid the stage last anchored, and the index of its
        // next point.
        uint32_t gridGeneration = 0;
        int64_t gridPoint = 0;
    };

    // Checks on a song's grid in place of the stage's own cadence, for a
    // plugin that follows its host's tempo; the library never gives one.
    // The grid is anchored on the first frame decided with a generation it
    // has not seen: grid point k lies (k - phase) * stepFrames frames after
    // that frame, and its check falls on the frame nearest to it. Each
    // point's frame is worked out from k alone, in double precision, so
    // that a step that is not a whole number of frames never drifts. A
    // slice is one grid step long, at most largestSlice.
    struct Grid {
        bool on = false;
        double stepFrames = 1.0;  // at least 1
        double phase = 0.0;       // the anchor's position, in grid steps
        uint32_t generation = 0;  // new whenever the grid is given anew
    };

    // What the stutter does with one frame: record it into a buffer frame,
    // replace it by a recorded one, or neither (-1).
    struct Control {
        int32_t record;
        int32_t replay;
    };

    constexpr Stutter() = default;

    // The block's settings, and the capture buffer they were sized for.
    void configure(const Settings& s, float* buffer) {
        s_ = s;
        if (s_.stutterRepeats <= 0) s_.stutterRepeats = 1;
        buffer_ = buffer;
    }

    // A grid, or none (on false): the cadence of "Stutter Rate" again.
    void useGrid(const Grid& grid) { grid_ = grid; }
    const Grid& grid() const { return grid_; }

    State& state() { return state_; }
    const State& state() const { return state_; }

    // Whether the frame after the last decided replays a slice.
    bool replaying() const { return state_.mode == StutterRepeat; }
    // Frames from the last decided to the next on which the stutter may
    // change what it does: its next check, or, while a slice records, the
    // frame that ends the recording and begins the replay. kNeverFrames
    // while no check can start a stutter and none records.
    int32_t framesToNextTurn() const {
        const int32_t check = s_.amount > 0.0f ? framesToCheck(state_.checkCounter) : kNeverFrames;
        if (state_.mode != StutterCapture) return check;
        const int32_t replay = state_.sliceFrames - state_.writePos;
        return replay < check ? replay : check;
    }

    // The frame's action, from the check cadence and the state alone: what
    // the stutter does never depends on the audio. Draws only on a check
    // frame that finds the stage idle.
    Control decide(Random& random) {
        if (grid_.on) [[unlikely]]
            return decideOnGrid(random);
        const bool due = checkDue(state_.checkCounter, s_.stutterInterval);
        return act(due, s_.sliceFrames, random);
    }

    // Records the tape signal, or replaces it by a recorded frame.
    Pair apply(Pair in, const Control& c) {
        if (c.record >= 0) in.store(buffer_ + 2 * static_cast<std::ptrdiff_t>(c.record));
        if (c.replay >= 0) return Pair::load(buffer_ + 2 * static_cast<std::ptrdiff_t>(c.replay));
        return in;
    }

private:
    Control act(bool due, int32_t sliceFrames, Random& random) {
        State& t = state_;
        Control action{-1, -1};
        if (due && t.mode == StutterIdle) {
            if (random.next() < s_.amount) action.record = start(sliceFrames);
            return action;
        }
        switch (t.mode) {
            case StutterCapture:
                action.record = t.writePos;
                t.writePos = t.writePos + 1;
                if (t.writePos >= t.sliceFrames) beginReplay();
                break;
            case StutterRepeat:
                action.replay = t.readPos;
                t.readPos = t.readPos + 1;
                if (t.readPos >= t.sliceFrames) {
                    t.repeatsLeft = t.repeatsLeft - 1;
                    t.readPos = 0;
                    if (t.repeatsLeft <= 0) t.mode = StutterIdle;
                }
                break;
            default:
                break;
        }
        return action;
    }

    // The frame of grid point k, counted from the anchor: the nearest, halves up.
    int64_t gridFrame(int64_t k) const {
        return static_cast<int64_t>(
            std::floor((static_cast<double>(k) - grid_.phase) * grid_.stepFrames + 0.5));
    }

    Control decideOnGrid(Random& random) {
        State& t = state_;
        if (t.gridGeneration != grid_.generation) {
            // The anchor is this frame: the next point is the first not
            // before it, whose check the counter's decrease below brings.
            t.gridGeneration = grid_.generation;
            t.gridPoint = static_cast<int64_t>(std::ceil(grid_.phase));
            t.checkCounter = static_cast<int32_t>(gridFrame(t.gridPoint)) + 1;
        }
        t.checkCounter = t.checkCounter - 1;
        const bool due = t.checkCounter <= 0;
        int32_t step = 0;
        if (due) {
            step = static_cast<int32_t>(gridFrame(t.gridPoint + 1) - gridFrame(t.gridPoint));
            t.gridPoint = t.gridPoint + 1;
            t.checkCounter = step;
        }
        return act(due, step < 1 ? 1 : step < s_.largestSlice ? step : s_.largestSlice, random);
    }

    // The frame on which a stutter starts is the first frame of its slice: it
    // is recorded into buffer frame 0.
    int32_t start(int32_t sliceFrames) {
        state_.sliceFrames = sliceFrames;
        state_.writePos = 1;
        state_.mode = StutterCapture;
        if (state_.writePos >= state_.sliceFrames) beginReplay();
        return 0;
    }

    // The replay count is the one of the block in which the replay begins.
    void beginReplay() {
        state_.repeatsLeft = s_.stutterRepeats;
        state_.readPos = 0;
        state_.mode = StutterRepeat;
    }

    Settings s_{};  // stutterRepeats at least 1
    Grid grid_{};
    float* buffer_ = nullptr;
    State state_;
};

}  // namespace quorv
