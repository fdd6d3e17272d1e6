#include "engine/chunks.h"

#include <algorithm>
#include <limits>

#include "engine/lanes.h"

namespace quorv {

namespace {

// The runs of many frames at once take the lanes of L. kFrames, when not 0,
// is count known at compile time: a one-frame block then runs as straight
// code, with nothing set up for loops it does not run.
template <class L, int32_t kFrames>
inline void runBlock(Chain& chain, float* frames, int32_t count, SubnormalPolicy& policy,
                     Multiplies multiplies) {
    if constexpr (kFrames != 0) count = kFrames;
    const int32_t wideSpan = static_cast<int32_t>(std::min<int64_t>(
        int64_t{chain.ringFrames()} + Chain::kChunkFrames, std::numeric_limits<int32_t>::max()));
    int32_t wideFramesLeft = policy.wideFramesLeft;
    const bool forced = multiplies != Multiplies::AsNeeded;
    const bool forcedWide = multiplies == Multiplies::AlwaysWide;
    // Each chunk's decisions after the first are made with the audio of the
    // one before it, so gainTiny() after a chunk's audio speaks of the next.
    // The first chunk's are those decided ahead, or made now.
    const Chain::Ahead::Plan ahead = chain.hearAhead(count);
    if (!ahead.heard) chain.decide<L>(ahead.firstFrames);
    int32_t frameCount = ahead.firstFrames;
    int32_t fromSlot = ahead.fromSlot;
    // Stepping by the chunk just run never passes count, so no count can overflow it.
    for (int32_t first = 0; frameCount > 0;) {
        float* const chunk = frames + 2 * static_cast<std::ptrdiff_t>(first);
        const int32_t next = first + frameCount;
        const int32_t rest = std::min(Chain::kChunkFrames, count - next);
        const bool last = rest == 0;
        // After the block's last chunk, the next chunk is decided ahead.
        const int32_t nextFrameCount = !last ? rest : ahead.aheadFrames;

        const bool wideToDrive = forced ? forcedWide : wideFramesLeft > 0 || chain.gainTiny();
        if (wideToDrive)
            chain.runToDrive<Wide>(chunk, frameCount, fromSlot);
        else
            chain.runToDrive<Plain>(chunk, frameCount, fromSlot);
        fromSlot = 0;
        wideFramesLeft = chain.toDriveTiny() ? wideSpan : std::max(0, wideFramesLeft - frameCount);

        if (last) chain.beginAhead(ahead);

        // From the drive on, only what reaches it and the filters' own
        // states matter: a held pair faded to nothing under hiss is not.
        const bool wideFromDrive = forced ? forcedWide : chain.fromDriveTiny<L>(frameCount);
        if (wideFromDrive)
            chain.runFromDrive<L, Wide>(chunk, frameCount, nextFrameCount);
        else
            chain.runFromDrive<L, Plain>(chunk, frameCount, nextFrameCount);

        if (last) chain.commitAhead(ahead);
        first = next;
        frameCount = rest;
    }
    policy.wideFramesLeft = wideFramesLeft;
}

// The whole chain is inlined into each of two functions: one in the SSE2
// that every x86-64 processor has, one in AVX2, which the processor may
// lack, so init chooses. The instructions differ (AVX2's are wider, take
// three operands and spare copies), the operations and their order do not,
// and no fused multiply-add is enabled, so neither do the bits. Each calls
// the kernels of its own lane set (engine/kernels.h). A one-frame block has
// functions of its own, which set up nothing for the packed loops.
template <int32_t kFrames>
[[gnu::flatten, gnu::noinline]] void runBlockBaseline(Chain& chain, float* frames, int32_t count,
                                                      SubnormalPolicy& policy, Multiplies multiplies) {
    runBlock<lanes::Baseline, kFrames>(chain, frames, count, policy, multiplies);
}

#if QUORVANELITH_LANES
template <int32_t kFrames>
[[gnu::flatten, gnu::noinline]] QUORVANELITH_AVX2 void runBlockAvx2(Chain& chain, float* frames,
                                                                    int32_t count, SubnormalPolicy& policy,
                                                                    Multiplies multiplies) {
    runBlock<lanes::Avx2, kFrames>(chain, frames, count, policy, multiplies);
}
#endif

}  // namespace

void processChunks(Chain& chain, float* frames, int32_t count, SubnormalPolicy& policy,
                   Multiplies multiplies) {
#if QUORVANELITH_LANES
    if (chain.simd() == Simd::Avx2) {
        if (count == 1) return runBlockAvx2<1>(chain, frames, count, policy, multiplies);
        return runBlockAvx2<0>(chain, frames, count, policy, multiplies);
    }
#endif
    if (count == 1) return runBlockBaseline<1>(chain, frames, count, policy, multiplies);
    runBlockBaseline<0>(chain, frames, count, policy, multiplies);
}

}  // namespace quorv
