// The module's one source of chance: a 32-bit xorshift generator.
#pragma once

#include <cstdint>

namespace quorv {

inline constexpr uint32_t kRandomSeed = 0x9e3779b9u;

// The state a seed starts the source from. Seed 0 is the module's own seed;
// any other is scattered over the generator's cycle by a bijective integer
// mix, so that nearby seeds start far apart and their streams are
// uncorrelated. The mix yields 0, on which xorshift would stick, and the
// module's own seed for one seed each; those two take a state next to the
// module's seed instead.
constexpr uint32_t seededState(uint32_t seed) {
    if (seed == 0) return kRandomSeed;
    uint32_t x = seed;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x == 0 || x == kRandomSeed ? kRandomSeed ^ 1u : x;
}

// Carried in a local through a block and stored back at its end.
struct Random {
    uint32_t state;

    // u = k * 2^-24 for k in 0 .. 2^24 - 1, exactly.
    float next() {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return static_cast<float>(x & 0xFFFFFFu) * 5.9604645e-08f;
    }

    // In [-1, 1), exactly.
    float nextBipolar() {
        const float u = next();
        return (u + u) - 1.0f;
    }
};

}  // namespace quorv
