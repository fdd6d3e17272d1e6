// The frames decided ahead. At the end of a block, beside its filters, the
// chain decides the next chunk's frames: the blocks that follow hear them
// first, as many as each has frames, and their decisions then no longer wait
// on the random source's chain of steps. A block that hears the last of them
// decides the next chunk's. Those not yet heard are taken back when the
// set-up changes, on a new seed and at init.
#pragma once

#include <cstdint>

namespace quorv {

// States: the states that deciding changes, as the chain keeps them.
template <class States>
class DecideAhead {
public:
    // What a block does with the frames ahead.
    struct Plan {
        int32_t firstFrames;  // the block's first chunk
        int32_t fromSlot;     // where its decisions lie in the chunk's slots
        bool heard;           // they were decided ahead; otherwise the block decides them now
        int32_t aheadFrames;  // the next chunk's frames the block decides at its end; 0: none
    };

    // The block of count (> 0) frames hears the frames ahead, as many as it
    // has, or, when none are, decides its first chunk now. A block shorter
    // than the frames ahead decides none of its own. The one that hears the
    // last of them decides as many as it has, when mayDecide() (asked only
    // then); a one-frame
    // block a whole chunk, which the one-frame blocks after it then only hear.
    template <class MayDecide>
    Plan hear(int32_t count, int32_t chunkFrames, MayDecide mayDecide) {
        const int32_t chunk = count < chunkFrames ? count : chunkFrames;
        Plan plan{chunk, 0, false, 0};
        if (frames_ > 0) {
            plan.firstFrames = frames_ < count ? frames_ : count;
            plan.fromSlot = from_;
            plan.heard = true;
            frames_ -= plan.firstFrames;
            from_ += plan.firstFrames;
        }
        if (frames_ == 0 && mayDecide()) plan.aheadFrames = count == 1 ? chunkFrames : chunk;
        return plan;
    }
    // Keeps what the decisions start from, before the frames ahead are decided.
    void begin(const States& before) { before_ = before; }
    // The frames ahead, decided, into the chunk's slots from 0.
    void commit(int32_t frames) {
        frames_ = frames;
        from_ = 0;
    }

    // Frames decided ahead and not yet heard.
    int32_t frames() const { return frames_; }
    // The states as the frames heard so far left them: now while none wait;
    // otherwise replay(before, heard) decides those heard again from where
    // the frames ahead began.
    template <class Replay>
    States heard(const States& now, Replay replay) const {
        return frames_ > 0 ? replay(before_, from_) : now;
    }
    // Takes back those not yet heard: restore(states) puts the chain's
    // states back as the heard ones left them.
    template <class Replay, class Restore>
    void takeBack(Replay replay, Restore restore) {
        if (frames_ == 0) return;
        restore(replay(before_, from_));
        clear();
    }
    void clear() { commit(0); }

private:
    int32_t frames_ = 0;
    int32_t from_ = 0;
    States before_{};
};

}  // namespace quorv
