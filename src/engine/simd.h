// The packed instructions the chain's many-at-once loops use: SSE2, which
// every x86-64 processor has, or AVX2, found at run time, never assumed at
// build time. Every choice gives the same bits: each lane of a packed
// operation is rounded exactly as the scalar operation, in the same order.
#pragma once

#include <cstdint>

namespace quorv {

enum class Simd : uint8_t {
    Sse2,  // two double or four 32-bit lanes
    Avx2,  // four double or eight 32-bit lanes
};

// The widest that this processor and the operating system's saving of its
// registers support (CPUID and XGETBV); Sse2 on processors other than x86-64,
// where the loops fall back to scalar code.
Simd widestSimd();

}  // namespace quorv
