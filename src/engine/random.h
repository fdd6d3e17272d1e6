// The module's one source of chance: a 32-bit xorshift generator.
#pragma once

#include <cstdint>

namespace quorv {

inline constexpr uint32_t kRandomSeed = 0x9e3779b9u;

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
