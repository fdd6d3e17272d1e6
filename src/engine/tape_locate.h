// Where the tape delay's reads fall, for many frames at once: its
// tapeDistance() and locateOne() in the lanes of a lane set (engine/lanes.h),
// each lane rounded exactly as the scalar operations.
#pragma once

#include <cstdint>

#include "engine/lanes.h"
#include "engine/math_functions.h"
#include "engine/tape_delay.h"

namespace quorv {

namespace tape_lanes {

#if QUORVANELITH_LANES

// Where a read at each lane's distance behind its write position w falls, into frames i on.
template <class L>
QUORVANELITH_LANE_INLINE void locateReads(TapeDelay::Reads& reads, int32_t i, typename L::I w,
                                          typename L::F distance, typename L::I frames, typename L::I last,
                                          typename L::F framesF) {
    typename L::F position = L::toFloat(w) - distance;
    position = L::select(L::less(position, L::splat(0.0f)), position + framesF, position);
    typename L::I i0 = L::truncate(position);
    const typename L::F frac = position - L::toFloat(i0);
    i0 = i0 - ((i0 > last) & frames);
    typename L::I i1 = i0 + 1;
    i1 = ~(i1 > last) & i1;
    L::store(reads.at + i, i0);
    L::store(reads.next + i, i1);
    L::storeTwice(reads.keep + 2 * i, L::splat(1.0f) - frac);
    L::storeTwice(reads.frac + 2 * i, frac);
}

// The run's frames from frame i on, write the first one's write position;
// returns the first frame not done, with write moved on to it. kMoves: the
// reads move frame by frame, as `moving` gives them.
template <class L, bool kMoves>
inline int32_t locateRun(const TapeDelay::Settings& s, TapeDelay::Run& run, int32_t i, int32_t count,
                         int32_t& write, const TapeDelay::Moving& moving) {
    const typename L::I frames = L::splat(s.ringFrames);
    const typename L::I last = L::splat(s.ringFrames - 1);
    const typename L::F framesF = L::splat(s.ringFramesF);
    const typename L::F one = L::splat(1.0f);
    const typename L::F maxDelay = L::splat(s.maxDelay);
    for (; i + L::kFloats <= count; i += L::kFloats) {
        // The frames' write positions, each wrapped as apply() wraps it.
        typename L::I w = L::splat(write) + L::iota();
        w = w - ((w > last) & frames);
        write = write + L::kFloats;
        if (write >= s.ringFrames) write = write - s.ringFrames;

        const typename L::F sine = L::load(run.warble + i);
        const typename L::F depth = kMoves && moving.warbleDepth != nullptr ? L::load(moving.warbleDepth + i)
                                                                            : L::splat(s.warbleDepth);
        const typename L::F delayMs =
            (((depth * sine) + L::splat(TapeDelay::kBaseDelayMs)) + L::load(run.jitterMs + i)) +
            L::load(run.driftMs + i);
        typename L::F distance = (delayMs * L::splat(kMsToSeconds)) * L::splat(s.sr);
        distance = L::select(L::less(distance, one), one,
                             L::select(L::greater(distance, maxDelay), maxDelay, distance));

        locateReads<L>(run.tape, i, w, distance, frames, last, framesF);
        locateReads<L>(run.echo, i, w, L::splat(s.echoDistance), frames, last, framesF);
        if (kMoves && moving.echoFade != nullptr)
            locateReads<L>(run.echoFrom, i, w, L::splat(moving.echoFadeFrom), frames, last, framesF);
    }
    return i;
}

template <class L>
inline int32_t locateLanes(const TapeDelay::Settings& s, TapeDelay::Run& run, int32_t i, int32_t count,
                           int32_t& write, const TapeDelay::Moving& moving) {
    return moving.movesReads() ? locateRun<L, true>(s, run, i, count, write, moving)
                               : locateRun<L, false>(s, run, i, count, write, moving);
}

#endif

}  // namespace tape_lanes

template <class L>
void TapeDelay::locatePacked(Run& run, int32_t count, const Moving& moving) const {
    for (int32_t k = 0; k < count; ++k) run.warble[k] = warbleArgument(run.warble[k]);
    fn::sinEach<L>(run.warble, run.warble, count);
    int32_t write = state_.write;
    int32_t i = 0;
#if QUORVANELITH_LANES
    // The frames in lanes of L, then of SSE2, then one by one.
    i = tape_lanes::locateLanes<L>(s_, run, i, count, write, moving);
    if constexpr (L::kFloats > lanes::Sse2::kFloats)
        i = tape_lanes::locateLanes<lanes::Sse2>(s_, run, i, count, write, moving);
#endif
    locateRest(run, i, count, write, moving);
}

}  // namespace quorv
