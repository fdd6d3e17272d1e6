// The packed lanes the chain's many-at-once loops run in: SSE2, which every
// x86-64 processor has, and AVX2, which init finds at run time. These two
// types are the only place (with the float pair, engine/pair.h) that names
// the processor's instructions. A kernel is one source over a lane type `L`
// (a `.inc` file), compiled once for each: plainly for SSE2, and between
// QUORVANELITH_BEGIN_AVX2 and QUORVANELITH_END_AVX2 for AVX2. Every lane of
// an operation is rounded exactly as the scalar operation, in the same
// order, so the choice changes the speed, never a bit.
//
// A lane type holds kFloats floats or 32-bit integers (F, I) and kDoubles
// doubles (D); FD holds the kDoubles floats of a D in the low lanes of a
// float register, and W their bits. F and D take + - * / as written, I and
// W the integer operators.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define QUORVANELITH_LANES 1
#include <immintrin.h>

#if defined(__clang__)
#define QUORVANELITH_BEGIN_AVX2 \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define QUORVANELITH_END_AVX2 _Pragma("clang attribute pop")
#else
#define QUORVANELITH_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define QUORVANELITH_END_AVX2 _Pragma("GCC pop_options")
#endif

namespace quorv::lanes {

// 32-bit integer lanes that take the operators as written.
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef int32_t Int8 __attribute__((vector_size(32)));

// The bits of an FD, four 32-bit words in one SSE register, in either lane type.
using W = Int4;
inline W wordsOf(__m128 x) { return reinterpret_cast<W>(x); }
inline __m128 floatsOf(W x) { return reinterpret_cast<__m128>(x); }

struct Sse2 {
    using F = __m128;
    using I = Int4;
    using D = __m128d;
    using FD = __m128;  // two floats in the low lanes

#include "engine/lane_ops.inc"

    static I iota() { return I{0, 1, 2, 3}; }
    // Each lane twice, in the lanes' order.
    static void storeTwice(float* p, F v) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v, v));
    }

    // The four floats as doubles, two and two, and back.
    static D lowHalf(F x) { return _mm_cvtps_pd(x); }
    static D highHalf(F x) { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); }
    static F join(D low, D high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
    static bool any(I mask) { return _mm_movemask_ps(reinterpret_cast<F>(mask)) != 0; }

    // Two floats, which need not lie on an 8-byte boundary.
    static FD loadFD(const float* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static void storeFD(float* p, FD v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    }
    static D toDouble(FD x) { return _mm_cvtps_pd(x); }
    static FD toFloat(D x) { return _mm_cvtpd_ps(x); }
    // One bit per lane of a D, set where the mask's lane is.
    static int lanesOf(W mask) { return _mm_movemask_ps(floatsOf(mask)) & 0x3; }
    // The low 32 bits of each lane of a D's bits, masked.
    static void lowWords(D x, int64_t mask, int32_t* out) {
        const __m128i v = _mm_and_si128(_mm_castpd_si128(x), _mm_set1_epi64x(mask));
        out[0] = _mm_cvtsi128_si32(v);
        out[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v));
    }
    // The double at each p[lane].
    static D gather(const double* const (&p)[kDoubles]) { return _mm_loadh_pd(_mm_load_sd(p[0]), p[1]); }
    // The two adjacent doubles at each p[lane], into first and second.
    static void gatherPairs(const double* const (&p)[kDoubles], D& first, D& second) {
        const __m128d a = _mm_loadu_pd(p[0]);
        const __m128d b = _mm_loadu_pd(p[1]);
        first = _mm_unpacklo_pd(a, b);
        second = _mm_unpackhi_pd(a, b);
    }
};

QUORVANELITH_BEGIN_AVX2

struct Avx2 {
    using F = __m256;
    using I = Int8;
    using D = __m256d;
    using FD = __m128;  // four floats

#include "engine/lane_ops.inc"

    static I iota() { return I{0, 1, 2, 3, 4, 5, 6, 7}; }
    static void storeTwice(float* p, F v) {
        const __m256 low = _mm256_unpacklo_ps(v, v);   // lanes 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(v, v);  // lanes 2, 3 | 6, 7
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }

    static FD loadFD(const float* p) { return _mm_loadu_ps(p); }
    static void storeFD(float* p, FD v) { _mm_storeu_ps(p, v); }
    static D toDouble(FD x) { return _mm256_cvtps_pd(x); }
    static FD toFloat(D x) { return _mm256_cvtpd_ps(x); }
    static int lanesOf(W mask) { return _mm_movemask_ps(floatsOf(mask)); }
    static void lowWords(D x, int64_t mask, int32_t* out) {
        const __m256i v = _mm256_and_si256(_mm256_castpd_si256(x), _mm256_set1_epi64x(mask));
        const __m256i evens = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(evens));
    }
    static D gather(const double* const (&p)[kDoubles]) {
        const __m128d low = _mm_loadh_pd(_mm_load_sd(p[0]), p[1]);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), _mm_loadh_pd(_mm_load_sd(p[2]), p[3]), 1);
    }
    static void gatherPairs(const double* const (&p)[kDoubles], D& first, D& second) {
        // Lanes 0 and 2 from p[0] and p[2], 1 and 3 from p[1] and p[3]:
        // unpacking the two gives each double of the pairs in all four lanes.
        const __m256d ac =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p[0])), _mm_loadu_pd(p[2]), 1);
        const __m256d bd =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p[1])), _mm_loadu_pd(p[3]), 1);
        first = _mm256_unpacklo_pd(ac, bd);
        second = _mm256_unpackhi_pd(ac, bd);
    }
};

QUORVANELITH_END_AVX2

}  // namespace quorv::lanes

#else
#define QUORVANELITH_LANES 0
#endif
