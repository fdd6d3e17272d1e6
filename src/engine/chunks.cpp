#include "engine/chunks.h"

#include <algorithm>
#include <limits>

namespace quorv {

namespace {

inline void runBlock(Chain& chain, float* frames, int32_t count, SubnormalPolicy& policy, Multiplies multiplies,
                     OutputRamp ramp) {
    chain.beginBlock(ramp);
    const int32_t wideSpan = static_cast<int32_t>(std::min<int64_t>(
        int64_t{chain.ringFrames()} + Chain::kChunkFrames, std::numeric_limits<int32_t>::max()));
    int32_t wideFramesLeft = policy.wideFramesLeft;
    const bool forced = multiplies != Multiplies::AsNeeded;
    const bool forcedWide = multiplies == Multiplies::AlwaysWide;
    // Each chunk's decisions after the first are made with the audio of the
    // one before it, so gainTiny() after a chunk's audio speaks of the next.
    int32_t frameCount = std::min(Chain::kChunkFrames, count);
    chain.decide(frameCount);
    // Stepping by the chunk just run never passes count, so no count can overflow it.
    for (int32_t first = 0; frameCount > 0;) {
        float* const chunk = frames + 2 * static_cast<std::ptrdiff_t>(first);
        const int32_t next = first + frameCount;
        const int32_t nextFrameCount = std::min(Chain::kChunkFrames, count - next);

        const bool wideToDrive = forced ? forcedWide : wideFramesLeft > 0 || chain.gainTiny();
        if (wideToDrive)
            chain.runToDrive<Wide>(chunk, frameCount);
        else
            chain.runToDrive<Plain>(chunk, frameCount);
        wideFramesLeft = chain.toDriveTiny() ? wideSpan : std::max(0, wideFramesLeft - frameCount);

        // From the drive on, only what reaches it and the filters' own
        // states matter: a held pair faded to nothing under hiss is not.
        const bool wideFromDrive = forced ? forcedWide : chain.fromDriveTiny(frameCount);
        if (wideFromDrive)
            chain.runFromDrive<Wide>(chunk, frameCount, nextFrameCount);
        else
            chain.runFromDrive<Plain>(chunk, frameCount, nextFrameCount);

        first = next;
        frameCount = nextFrameCount;
    }
    policy.wideFramesLeft = wideFramesLeft;
}

// The whole chain is inlined into each of two functions: one in the SSE2
// that every x86-64 processor has, one in AVX2, which the processor may
// lack, so init chooses. The instructions differ (AVX2's take three
// operands and spare copies), the operations and their order do not, and no
// fused multiply-add is enabled, so neither do the bits.
__attribute__((flatten)) void runBlockSse2(Chain& chain, float* frames, int32_t count, SubnormalPolicy& policy,
                                           Multiplies multiplies, OutputRamp ramp) {
    runBlock(chain, frames, count, policy, multiplies, ramp);
}

#if defined(__x86_64__) || defined(_M_X64)
__attribute__((target("avx2"), flatten)) void runBlockAvx2(Chain& chain, float* frames, int32_t count,
                                                           SubnormalPolicy& policy, Multiplies multiplies,
                                                           OutputRamp ramp) {
    runBlock(chain, frames, count, policy, multiplies, ramp);
}
#endif

}  // namespace

void processChunks(Chain& chain, float* frames, int32_t count, SubnormalPolicy& policy, Multiplies multiplies,
                   OutputRamp ramp) {
#if defined(__x86_64__) || defined(_M_X64)
    if (chain.simd() == Simd::Avx2) return runBlockAvx2(chain, frames, count, policy, multiplies, ramp);
#endif
    runBlockSse2(chain, frames, count, policy, multiplies, ramp);
}

}  // namespace quorv
