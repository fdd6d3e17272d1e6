// The single-precision functions the chain calls, in one place so that every
// stage uses the same ones: the module's own, correctly rounded and identical
// on every platform (engine/precise_math.h), or, when built with
// QUORVANELITH_PLATFORM_MATH for comparison, the platform's.
#pragma once

#include <cstdint>

#include "engine/pair.h"
#include "engine/precise_lanes.h"

#if QUORVANELITH_PLATFORM_MATH
#include <cmath>
#else
#include "engine/precise_math.h"
#endif

namespace quorv::fn {

#if QUORVANELITH_PLATFORM_MATH
inline float sin(float x) { return std::sin(x); }
inline float exp(float x) { return std::exp(x); }
// Only ever 2 raised to a power in [1, 16].
inline float pow2(float b) { return std::pow(2.0f, b); }
inline float tanh(float x) { return std::tanh(x); }
inline Pair tanh(Pair x) { return Pair::of(std::tanh(x.left()), std::tanh(x.right())); }
template <class L>
inline void sinEach(const float* x, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = std::sin(x[i]);
}
template <class L>
inline void tanhEach(const float* x, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = std::tanh(x[i]);
}
#else
inline float sin(float x) { return precise::sin(x); }
inline float exp(float x) { return precise::exp(x); }
// Only ever 2 raised to a power in [1, 16].
inline float pow2(float b) { return precise::pow2(b); }
inline float tanh(float x) { return precise::tanh(x); }
inline Pair tanh(Pair x) { return Pair::of(precise::tanh(x.left()), precise::tanh(x.right())); }
// out[i] = sin(x[i]) and tanh(x[i]) for i < count, many side by side in the lanes of L.
template <class L>
inline void sinEach(const float* x, float* out, int32_t count) {
    precise::sinEach<L>(x, out, count);
}
template <class L>
inline void tanhEach(const float* x, float* out, int32_t count) {
    precise::tanhEach<L>(x, out, count);
}
#endif

}  // namespace quorv::fn
