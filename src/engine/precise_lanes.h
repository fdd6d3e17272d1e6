// The module's own sin and tanh over runs of arguments, in packed double
// lanes: two with SSE2, which every x86-64 processor has, or four with AVX2,
// chosen at run time. Each lane runs the scalar function's double-precision
// operations (engine/precise_math.h) in the same order, with no fused
// multiply-add, so every result has the scalar function's bits; the lanes
// change the speed, never a bit. Arguments the scalar function sends its long
// way (sin of zeros and of |x| >= 2^13, infinities, NaN) take the scalar
// function itself.
#pragma once

#include <cstdint>

#include "engine/simd.h"

namespace quorv::precise {

// out[i] = sin(x[i]) and tanh(x[i]) for i < count, to the bits of
// precise::sin and precise::tanh. out may be x.
void sinEach(const float* x, float* out, int32_t count, Simd simd);
void tanhEach(const float* x, float* out, int32_t count, Simd simd);

}  // namespace quorv::precise
