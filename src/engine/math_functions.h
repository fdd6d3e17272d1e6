// The single-precision functions the chain calls, in one place so that every
// stage uses the same ones.
#pragma once

#include <cmath>

namespace quorv::fn {

inline float sin(float x) { return std::sin(x); }
inline float exp(float x) { return std::exp(x); }
// Only ever 2 raised to a power in [1, 16].
inline float pow2(float b) { return std::pow(2.0f, b); }
inline float tanh(float x) { return std::tanh(x); }

}  // namespace quorv::fn
