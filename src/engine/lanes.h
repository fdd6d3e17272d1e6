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
// float register, and ID their bits. D takes + - * / as written.
#pragma once

#include <cstdint>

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

// Four 32-bit words in one SSE register: the bits of an FD, the same in both
// lane types (VEX-encoded where they are inlined into AVX2 code).
struct Words {
    using W = __m128i;
    static W splat(int32_t x) { return _mm_set1_epi32(x); }
    static W of(__m128 x) { return _mm_castps_si128(x); }
    static __m128 asFloats(W x) { return _mm_castsi128_ps(x); }
    static W bitAnd(W a, W b) { return _mm_and_si128(a, b); }
    static W bitOr(W a, W b) { return _mm_or_si128(a, b); }
    static W bitXor(W a, W b) { return _mm_xor_si128(a, b); }
    static W equal(W a, W b) { return _mm_cmpeq_epi32(a, b); }
    static W greater(W a, W b) { return _mm_cmpgt_epi32(a, b); }
    static W select(W mask, W ifSet, W otherwise) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
    }
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
};

struct Sse2 {
    static constexpr int kFloats = 4;
    static constexpr int kDoubles = 2;
    using F = __m128;
    using I = __m128i;
    using D = __m128d;
    using FD = __m128;
    using ID = __m128i;

    static F splat(float x) { return _mm_set1_ps(x); }
    static I splat(int32_t x) { return _mm_set1_epi32(x); }
    static I iota() { return _mm_setr_epi32(0, 1, 2, 3); }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Each lane twice, in the lanes' order.
    static void storeTwice(float* p, F v) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v, v));
    }

    static F less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F select(F mask, F ifSet, F otherwise) {
        return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
    }
    static I add(I a, I b) { return _mm_add_epi32(a, b); }
    static I sub(I a, I b) { return _mm_sub_epi32(a, b); }
    static I greater(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static I bitAnd(I a, I b) { return _mm_and_si128(a, b); }
    static I andNot(I mask, I b) { return _mm_andnot_si128(mask, b); }  // ~mask & b
    static I shiftRight(I a, int n) { return _mm_srli_epi32(a, n); }
    static I shiftLeft(I a, int n) { return _mm_slli_epi32(a, n); }
    static I signs(I a) { return _mm_srai_epi32(a, 31); }  // all bits of each lane's sign
    static I truncate(F x) { return _mm_cvttps_epi32(x); }
    static F toFloat(I x) { return _mm_cvtepi32_ps(x); }
    static I bits(F x) { return _mm_castps_si128(x); }

    // The floats of a D: two, which need not lie on an 8-byte boundary.
    static FD loadFD(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static void storeFD(float* p, FD v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
    static D toDouble(FD x) { return _mm_cvtps_pd(x); }
    static FD toFloat(D x) { return _mm_cvtpd_ps(x); }
    // One bit per lane of a D, set where the mask's lane is.
    static int lanesOf(ID mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)) & 0x3; }
    // The low 32 bits of each lane of a D's bits, masked.
    static void lowWords(D x, int64_t mask, int32_t* out) {
        const __m128i v = _mm_and_si128(_mm_castpd_si128(x), _mm_set1_epi64x(mask));
        out[0] = _mm_cvtsi128_si32(v);
        out[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v));
    }
    static void storeD(double* p, D v) { _mm_storeu_pd(p, v); }
    static D loadD(const double* p) { return _mm_loadu_pd(p); }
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
    static constexpr int kFloats = 8;
    static constexpr int kDoubles = 4;
    using F = __m256;
    using I = __m256i;
    using D = __m256d;
    using FD = __m128;
    using ID = __m128i;

    static F splat(float x) { return _mm256_set1_ps(x); }
    static I splat(int32_t x) { return _mm256_set1_epi32(x); }
    static I iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void storeTwice(float* p, F v) {
        const __m256 low = _mm256_unpacklo_ps(v, v);   // lanes 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(v, v);  // lanes 2, 3 | 6, 7
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }

    static F less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static F select(F mask, F ifSet, F otherwise) { return _mm256_blendv_ps(otherwise, ifSet, mask); }
    static I add(I a, I b) { return _mm256_add_epi32(a, b); }
    static I sub(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I greater(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    static I bitAnd(I a, I b) { return _mm256_and_si256(a, b); }
    static I andNot(I mask, I b) { return _mm256_andnot_si256(mask, b); }
    static I shiftRight(I a, int n) { return _mm256_srli_epi32(a, n); }
    static I shiftLeft(I a, int n) { return _mm256_slli_epi32(a, n); }
    static I signs(I a) { return _mm256_srai_epi32(a, 31); }
    static I truncate(F x) { return _mm256_cvttps_epi32(x); }
    static F toFloat(I x) { return _mm256_cvtepi32_ps(x); }
    static I bits(F x) { return _mm256_castps_si256(x); }

    static FD loadFD(const float* p) { return _mm_loadu_ps(p); }
    static void storeFD(float* p, FD v) { _mm_storeu_ps(p, v); }
    static D toDouble(FD x) { return _mm256_cvtps_pd(x); }
    static FD toFloat(D x) { return _mm256_cvtpd_ps(x); }
    static int lanesOf(ID mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }
    static void lowWords(D x, int64_t mask, int32_t* out) {
        const __m256i v = _mm256_and_si256(_mm256_castpd_si256(x), _mm256_set1_epi64x(mask));
        const __m256i low = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
    }
    static void storeD(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D loadD(const double* p) { return _mm256_loadu_pd(p); }
    static D gather(const double* const (&p)[kDoubles]) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(p[0]), p[1])),
                                    _mm_loadh_pd(_mm_load_sd(p[2]), p[3]), 1);
    }
    static void gatherPairs(const double* const (&p)[kDoubles], D& first, D& second) {
        // Lanes 0 and 2 from p[0] and p[2], 1 and 3 from p[1] and p[3]:
        // unpacking the two gives each double of the pairs in all four lanes.
        const __m256d ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p[0])), _mm_loadu_pd(p[2]), 1);
        const __m256d bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p[1])), _mm_loadu_pd(p[3]), 1);
        first = _mm256_unpacklo_pd(ac, bd);
        second = _mm256_unpackhi_pd(ac, bd);
    }
};

QUORVANELITH_END_AVX2

}  // namespace quorv::lanes

#else
#define QUORVANELITH_LANES 0
#endif
