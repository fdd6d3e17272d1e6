// The lane sets side by side, for the programs that compare them with one
// another and with the scalar operations (tests, benchmarks, the math
// check): each one's kernels (engine/kernels.h), the very functions its block calls.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernels.h"
#include "engine/lanes.h"
#include "engine/pair.h"
#include "engine/simd.h"
#include "engine/tape_delay.h"

namespace quorv::lane_sets {

struct LaneSet {
    const char* name;
    void (*sinEach)(const float* x, float* out, int32_t count);
    void (*tanhEach)(const float* x, float* out, int32_t count);
    // The products and quotients with the plain and with the wide multiplies.
    void (*productPlain)(float* x, int32_t count, float b);
    void (*productWide)(float* x, int32_t count, float b);
    void (*quotientPlain)(float* x, int32_t count, float b);
    void (*quotientWide)(float* x, int32_t count, float b);
    void (*locate)(const TapeDelay& tape, TapeDelay::Run& run, int32_t count,
                   const TapeDelay::Moving& moving);
};

template <class L>
LaneSet setOf(const char* name) {
    using K = Kernels<L>;
    return {name,
            K::sinEach,
            K::tanhEach,
            K::template productEach<Plain>,
            K::template productEach<Wide>,
            K::template quotientEach<Plain>,
            K::template quotientEach<Wide>,
            K::locate};
}

// The lane sets this processor runs: the baseline, and AVX2 where it has it.
inline std::vector<LaneSet> onThisProcessor() {
#if QUORVANELITH_LANES
    std::vector<LaneSet> sets{setOf<lanes::Baseline>("SSE2")};
    if (widestSimd() == Simd::Avx2) sets.push_back(setOf<lanes::Avx2>("AVX2"));
#else
    std::vector<LaneSet> sets{setOf<lanes::Baseline>("scalar")};
#endif
    return sets;
}

}  // namespace quorv::lane_sets
