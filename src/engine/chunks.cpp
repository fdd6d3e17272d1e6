#include "engine/chunks.h"

#include <algorithm>
#include <limits>

namespace quorv {

void processChunks(float* frames, int32_t count, const BlockSetup& setup, ChainState& state,
                   const ChainBuffers& buffers, SubnormalPolicy& policy, Simd simd,
                   Multiplies multiplies) {
    Chain chain(setup, state, buffers, simd);
    const int32_t wideSpan = static_cast<int32_t>(std::min<int64_t>(
        int64_t{setup.tape.ringFrames} + Chain::kChunkFrames, std::numeric_limits<int32_t>::max()));
    int32_t wideFramesLeft = policy.gWideFramesLeft;
    // Stepping by the chunk just run never passes count, so no count can overflow it.
    for (int32_t first = 0, frameCount = 0; first < count; first += frameCount) {
        frameCount = std::min(Chain::kChunkFrames, count - first);
        float* const chunk = frames + 2 * static_cast<std::ptrdiff_t>(first);
        chain.decide(frameCount);

        bool wide = wideFramesLeft > 0 || chain.gainTiny();
        if (multiplies != Multiplies::AsNeeded) wide = multiplies == Multiplies::AlwaysWide;
        if (wide)
            chain.runAudio<true>(chunk, frameCount);
        else
            chain.runAudio<false>(chunk, frameCount);

        wideFramesLeft = chain.audioTiny() ? wideSpan : std::max(0, wideFramesLeft - frameCount);
    }
    policy.gWideFramesLeft = wideFramesLeft;
    chain.store(state);
}

}  // namespace quorv
