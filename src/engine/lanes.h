// The packed lanes the chain's many-at-once loops run in: SSE2, which every
// x86-64 processor has, and AVX2, which init finds at run time. The block
// loop and every kernel are templates over a lane set `L`, built once per
// lane set: the block (engine/chunks.cpp) and the kernels it calls
// (engine/kernels.h), the AVX2 ones built for AVX2 (QUORVANELITH_AVX2) with
// everything they call inlined into them. Nothing else of the engine takes AVX2
// instructions, and nothing picks a lane set but the block's one choice.
// The AVX2 set is written in the compiler's own vector operations, which
// compile anywhere and become AVX2 instructions where they are inlined into
// a function built for AVX2. Every lane of an operation is rounded exactly
// as the scalar operation, in the same order, so the choice changes the
// speed, never a bit.
//
// A lane set holds kFloats floats or 32-bit integers (F, I) and kDoubles
// doubles (D); FD holds the kDoubles floats of a D in the low lanes of a
// float register, and W their bits. F and D take + - * / as written, I and
// W the integer operators.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define QUORVANELITH_LANES 1
#include <emmintrin.h>

// A function built for AVX2. It may run only where widestSimd() is
// Simd::Avx2; a function so built inlines what it calls that is built for
// less, never the other way round.
#define QUORVANELITH_AVX2 __attribute__((target("avx2")))

// Lane values never cross a call: whatever takes or returns them is inlined
// into its caller, so that a function built for AVX2 and one built without
// never hand them over by their differing conventions.
#define QUORVANELITH_LANE_INLINE [[gnu::always_inline]] inline

namespace quorv::lanes {

typedef int32_t Int4 __attribute__((vector_size(16)));
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int64_t Long4 __attribute__((vector_size(32)));

// The bits of an FD, four 32-bit words in one SSE register, in either lane set.
using W = Int4;
QUORVANELITH_LANE_INLINE W wordsOf(Float4 x) { return reinterpret_cast<W>(x); }
QUORVANELITH_LANE_INLINE Float4 floatsOf(W x) { return reinterpret_cast<Float4>(x); }

// The operations every lane set has in the same form, over its own F, I and D.
template <class FloatLanes, class IntLanes, class DoubleLanes>
struct LaneOps {
    using F = FloatLanes;
    using I = IntLanes;
    using D = DoubleLanes;
    static constexpr int kFloats = sizeof(F) / sizeof(float);
    static constexpr int kDoubles = sizeof(D) / sizeof(double);

    QUORVANELITH_LANE_INLINE static F splat(float x) { return F{} + x; }
    QUORVANELITH_LANE_INLINE static I splat(int32_t x) { return I{} + x; }
    // Loads and stores that promise no alignment beyond the element's.
    QUORVANELITH_LANE_INLINE static F load(const float* p) {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    QUORVANELITH_LANE_INLINE static D loadD(const double* p) {
        D v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    QUORVANELITH_LANE_INLINE static void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
    QUORVANELITH_LANE_INLINE static void store(int32_t* p, I v) { std::memcpy(p, &v, sizeof v); }
    QUORVANELITH_LANE_INLINE static void storeD(double* p, D v) { std::memcpy(p, &v, sizeof v); }

    QUORVANELITH_LANE_INLINE static I less(F a, F b) { return a < b; }
    QUORVANELITH_LANE_INLINE static I greater(F a, F b) { return a > b; }
    // The lanes of `mask` (all bits set or none) from ifSet, the others from otherwise.
    QUORVANELITH_LANE_INLINE static F select(I mask, F ifSet, F otherwise) {
        return reinterpret_cast<F>((mask & reinterpret_cast<I>(ifSet)) |
                                   (~mask & reinterpret_cast<I>(otherwise)));
    }
    // Toward zero, as a cast (for values in the range of int32).
    QUORVANELITH_LANE_INLINE static I truncate(F x) { return __builtin_convertvector(x, I); }
    QUORVANELITH_LANE_INLINE static F toFloat(I x) { return __builtin_convertvector(x, F); }
    QUORVANELITH_LANE_INLINE static I bits(F x) { return reinterpret_cast<I>(x); }
};

struct Sse2 : LaneOps<Float4, Int4, Double2> {
    using FD = Float4;  // two floats in the low lanes

    QUORVANELITH_LANE_INLINE static I iota() { return I{0, 1, 2, 3}; }
    // Each lane twice, in the lanes' order.
    QUORVANELITH_LANE_INLINE static void storeTwice(float* p, F v) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v, v));
    }

    // The four floats as doubles, two and two, and back.
    QUORVANELITH_LANE_INLINE static D lowHalf(F x) { return _mm_cvtps_pd(x); }
    QUORVANELITH_LANE_INLINE static D highHalf(F x) { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); }
    QUORVANELITH_LANE_INLINE static F join(D low, D high) {
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    }
    QUORVANELITH_LANE_INLINE static bool any(I mask) { return _mm_movemask_ps(floatsOf(mask)) != 0; }

    // Two floats, which need not lie on an 8-byte boundary.
    QUORVANELITH_LANE_INLINE static FD loadFD(const float* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    QUORVANELITH_LANE_INLINE static void storeFD(float* p, FD v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    }
    QUORVANELITH_LANE_INLINE static D toDouble(FD x) { return _mm_cvtps_pd(x); }
    QUORVANELITH_LANE_INLINE static FD toFloat(D x) { return _mm_cvtpd_ps(x); }
    using LaneOps::toFloat;
    // One bit per lane of a D, set where the mask's lane is.
    QUORVANELITH_LANE_INLINE static int lanesOf(W mask) { return _mm_movemask_ps(floatsOf(mask)) & 0x3; }
    // The low 32 bits of each lane of a D's bits, masked.
    QUORVANELITH_LANE_INLINE static void lowWords(D x, int64_t mask, int32_t* out) {
        const __m128i v = _mm_and_si128(_mm_castpd_si128(x), _mm_set1_epi64x(mask));
        out[0] = _mm_cvtsi128_si32(v);
        out[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v));
    }
    // The double at each p[lane].
    QUORVANELITH_LANE_INLINE static D gather(const double* const (&p)[kDoubles]) {
        return _mm_loadh_pd(_mm_load_sd(p[0]), p[1]);
    }
    // The two adjacent doubles at each p[lane], into first and second.
    QUORVANELITH_LANE_INLINE static void gatherPairs(const double* const (&p)[kDoubles], D& first,
                                                     D& second) {
        const __m128d a = _mm_loadu_pd(p[0]);
        const __m128d b = _mm_loadu_pd(p[1]);
        first = _mm_unpacklo_pd(a, b);
        second = _mm_unpackhi_pd(a, b);
    }
};

// Conversions are written lane by lane: the compiler makes each one
// instruction, where a whole-vector conversion from four floats would be
// split in two.
struct Avx2 : LaneOps<Float8, Int8, Double4> {
    using FD = Float4;  // four floats

    QUORVANELITH_LANE_INLINE static I iota() { return I{0, 1, 2, 3, 4, 5, 6, 7}; }
    QUORVANELITH_LANE_INLINE static void storeTwice(float* p, F v) {
        store(p, __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
        store(p + 8, __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
    }

    QUORVANELITH_LANE_INLINE static D lowHalf(F x) { return D{x[0], x[1], x[2], x[3]}; }
    QUORVANELITH_LANE_INLINE static D highHalf(F x) { return D{x[4], x[5], x[6], x[7]}; }
    QUORVANELITH_LANE_INLINE static F join(D low, D high) {
        return __builtin_shufflevector(toFloat(low), toFloat(high), 0, 1, 2, 3, 4, 5, 6, 7);
    }
    QUORVANELITH_LANE_INLINE static bool any(I mask) {
        const Int4 either =
            __builtin_shufflevector(mask, mask, 0, 1, 2, 3) | __builtin_shufflevector(mask, mask, 4, 5, 6, 7);
        return _mm_movemask_ps(floatsOf(either)) != 0;
    }

    QUORVANELITH_LANE_INLINE static FD loadFD(const float* p) {
        FD v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    QUORVANELITH_LANE_INLINE static void storeFD(float* p, FD v) { std::memcpy(p, &v, sizeof v); }
    QUORVANELITH_LANE_INLINE static D toDouble(FD x) { return D{x[0], x[1], x[2], x[3]}; }
    QUORVANELITH_LANE_INLINE static FD toFloat(D x) { return __builtin_convertvector(x, FD); }
    using LaneOps::toFloat;
    QUORVANELITH_LANE_INLINE static int lanesOf(W mask) { return _mm_movemask_ps(floatsOf(mask)); }
    QUORVANELITH_LANE_INLINE static void lowWords(D x, int64_t mask, int32_t* out) {
        const Int8 words = reinterpret_cast<Int8>(reinterpret_cast<Long4>(x) & mask);
        const Int4 low = __builtin_shufflevector(words, words, 0, 2, 4, 6);
        std::memcpy(out, &low, sizeof low);
    }
    QUORVANELITH_LANE_INLINE static D gather(const double* const (&p)[kDoubles]) {
        return D{*p[0], *p[1], *p[2], *p[3]};
    }
    QUORVANELITH_LANE_INLINE static void gatherPairs(const double* const (&p)[kDoubles], D& first,
                                                     D& second) {
        Double2 pairs[kDoubles];
        for (int lane = 0; lane < kDoubles; ++lane) std::memcpy(&pairs[lane], p[lane], sizeof pairs[lane]);
        // Lanes 0 and 2 from p[0] and p[2], 1 and 3 from p[1] and p[3]:
        // unpacking the two gives each double of the pairs in all four lanes.
        const D ac = __builtin_shufflevector(pairs[0], pairs[2], 0, 1, 2, 3);
        const D bd = __builtin_shufflevector(pairs[1], pairs[3], 0, 1, 2, 3);
        first = __builtin_shufflevector(ac, bd, 0, 4, 2, 6);
        second = __builtin_shufflevector(ac, bd, 1, 5, 3, 7);
    }
};

// The lanes every processor the module runs on has.
using Baseline = Sse2;

}  // namespace quorv::lanes

#else
#define QUORVANELITH_LANES 0
#define QUORVANELITH_LANE_INLINE inline

namespace quorv::lanes {
// Without packed lanes the loops run one by one.
struct Baseline {};
}  // namespace quorv::lanes
#endif

namespace quorv {
// The chain's many-at-once loops for the lane set L (engine/kernels.h).
template <class L>
struct Kernels;
}  // namespace quorv
