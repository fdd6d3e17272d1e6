#include "engine/simd.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

namespace quorv {

#if defined(__x86_64__) || defined(_M_X64)

namespace {

// XGETBV 0: the register states the operating system saves on a switch.
uint64_t savedRegisterStates() {
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

}  // namespace

Simd widestSimd() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return Simd::Sse2;
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((c & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return Simd::Sse2;
    // Without the upper halves of the YMM registers saved, AVX2 code would lose them.
    constexpr uint64_t kSseAndAvxState = 0x6;
    if ((savedRegisterStates() & kSseAndAvxState) != kSseAndAvxState) return Simd::Sse2;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return Simd::Sse2;
    constexpr unsigned kAvx2 = 1u << 5;
    return (b & kAvx2) != 0 ? Simd::Avx2 : Simd::Sse2;
}

#else

Simd widestSimd() { return Simd::Sse2; }

#endif

}  // namespace quorv
