// The chain's many-at-once loops, each a function of its own for each lane
// set (engine/lanes.h): a block calls those of its own lane set, built as it
// is, the AVX2 ones for AVX2 with everything inlined into them. Each keeps
// its frame and its wide registers to itself, so that a block of one frame,
// which runs them once a chunk, pays nothing for them on the other frames.
// The tests, the benchmarks and the math check compare these same functions.
#pragma once

#include <cstdint>

#include "engine/lanes.h"
#include "engine/math_functions.h"
#include "engine/pair.h"
#include "engine/tape_delay.h"
#include "engine/tape_locate.h"

namespace quorv {

// Each kernel over the lane set L, built with the attributes that follow it.
#define QUORVANELITH_KERNELS_OF(L, ...)                                                       \
    /* out[i] = sin(x[i]) and tanh(x[i]); out may be x. */                                    \
    __VA_ARGS__ static void sinEach(const float* x, float* out, int32_t count) {              \
        fn::sinEach<L>(x, out, count);                                                        \
    }                                                                                         \
    __VA_ARGS__ static void tanhEach(const float* x, float* out, int32_t count) {             \
        fn::tanhEach<L>(x, out, count);                                                       \
    }                                                                                         \
    /* x[i] * b and x[i] / b, each rounded as M::mul and M::div round it. */                  \
    template <class M>                                                                        \
    __VA_ARGS__ static void productEach(float* x, int32_t count, float b) {                   \
        quorv::productEach<L, M>(x, count, b);                                                \
    }                                                                                         \
    template <class M>                                                                        \
    __VA_ARGS__ static void quotientEach(float* x, int32_t count, float b) {                  \
        quorv::quotientEach<L, M>(x, count, b);                                               \
    }                                                                                         \
    /* The tape's runs of many frames: TapeDelay::locate(). */                                \
    __VA_ARGS__ static void locate(const TapeDelay& tape, TapeDelay::Run& run, int32_t count, \
                                   const TapeDelay::Moving& moving) {                         \
        tape.locatePacked<L>(run, count, moving);                                             \
    }

template <>
struct Kernels<lanes::Baseline> {
    QUORVANELITH_KERNELS_OF(lanes::Baseline, [[gnu::noinline, gnu::flatten]])
};

#if QUORVANELITH_LANES
template <>
struct Kernels<lanes::Avx2> {
    QUORVANELITH_KERNELS_OF(lanes::Avx2, [[gnu::noinline, gnu::flatten]] QUORVANELITH_AVX2)
};
#endif

#undef QUORVANELITH_KERNELS_OF

}  // namespace quorv
