// How a block is run: cut into chunks of the chain's length, each chunk's
// decisions made before its audio, and the multiplies of each chunk's two
// parts, up to the drive and from it on, chosen plain or wide by the
// subnormal policy below.
#pragma once

#include <cstdint>

#include "engine/frame.h"

namespace quorv {

// How the audio's multiplies and divides are worked out: each way gives the
// same bits. AsNeeded takes the plain float operations, and the wide ones
// (engine/pair.h) while subnormal values may be about.
enum class Multiplies { AsNeeded, AlwaysPlain, AlwaysWide };

// Frames for which the wide operations up to the drive stay on, counted down
// as frames pass. Once the echo or the held pair has decayed near the
// subnormal values, the ring holds such values for as long as it takes to
// come round, so the wide operations stay on for a ring's length after the
// last such state. From the drive on, a chunk takes them when a sample
// reaching the drive or a filter state is near those values: with both
// normal at its start, nothing in the chunk can become subnormal there.
struct SubnormalPolicy {
    int32_t wideFramesLeft = 0;
};

// Runs count (> 0) frames through the configured chain in place, from the
// ramp the chain's block began with.
void processChunks(Chain& chain, float* frames, int32_t count, SubnormalPolicy& policy,
                   Multiplies multiplies = Multiplies::AsNeeded);

}  // namespace quorv
