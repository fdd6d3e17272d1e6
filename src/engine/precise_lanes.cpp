#include "engine/precise_lanes.h"

#include <bit>
#include <iterator>

#include "engine/precise_math.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define QUORVANELITH_LANES_X86 1
#else
#define QUORVANELITH_LANES_X86 0
#endif

namespace quorv::precise {

namespace {

using namespace detail;

// The scalar functions for the arguments no group of lanes covers.
void sinScalar(const float* x, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = precise::sin(x[i]);
}
void tanhScalar(const float* x, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = precise::tanh(x[i]);
}

}  // namespace

#if QUORVANELITH_LANES_X86

namespace {

// Two adjacent floats, which need not lie on an 8-byte boundary, as the low
// lanes of a register and back.
inline __m128 loadTwo(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
inline void storeTwo(float* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }

constexpr uint32_t kSinShortLimitBits = std::bit_cast<uint32_t>(kShortReductionLimit);
constexpr int32_t kSinSteps = static_cast<int32_t>(std::size(kSinTable)) - 1;  // the table's index mask

// The lanes of `mask` (one bit per lane) take the scalar function of their
// argument, kept apart from out, which may be where the arguments were.
template <float (*F)(float)>
void redoLanes(int mask, __m128 args, float* out) {
    alignas(16) float x[4];
    _mm_storeu_ps(x, args);
    for (int lane = 0; mask != 0; ++lane, mask >>= 1)
        if (mask & 1) out[lane] = F(x[lane]);
}

// ---- Two lanes, SSE2 ----

// sinShortRange in both lanes; xd holds the arguments as doubles.
inline __m128d sinShort2(__m128d xd) {
    const __m128d shifter = _mm_set1_pd(kRoundingShifter);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(xd, _mm_set1_pd(k256OverPi)), shifter);
    const __m128d stepsD = _mm_sub_pd(shifted, shifter);
    // The step count sits in the low bits of the sum, whose constant has none there.
    const __m128i steps = _mm_and_si128(_mm_castpd_si128(shifted), _mm_set1_epi64x(kSinSteps));
    const __m128d r = _mm_sub_pd(_mm_sub_pd(xd, _mm_mul_pd(stepsD, _mm_set1_pd(kPiOver256Hi))),
                                 _mm_mul_pd(stepsD, _mm_set1_pd(kPiOver256Lo)));

    const SinEntry& e0 = kSinTable[_mm_cvtsi128_si32(steps)];
    const SinEntry& e1 = kSinTable[_mm_cvtsi128_si32(_mm_unpackhi_epi64(steps, steps))];
    const __m128d hiLo0 = _mm_loadu_pd(&e0.sinHi);
    const __m128d hiLo1 = _mm_loadu_pd(&e1.sinHi);
    const __m128d sinHi = _mm_unpacklo_pd(hiLo0, hiLo1);
    const __m128d sinLo = _mm_unpackhi_pd(hiLo0, hiLo1);
    const __m128d cosJ = _mm_loadh_pd(_mm_load_sd(&e0.cos), &e1.cos);

    constexpr double s3 = -0x1.5555555555555p-3;
    constexpr double s5 = 0x1.1111111111111p-7;
    constexpr double c4 = 0x1.55553c3b87a1dp-5;
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d sinR = _mm_add_pd(
        r, _mm_mul_pd(_mm_mul_pd(r, r2), _mm_add_pd(_mm_set1_pd(s3), _mm_mul_pd(r2, _mm_set1_pd(s5)))));
    const __m128d cosRm1 = _mm_mul_pd(r2, _mm_add_pd(_mm_set1_pd(-0.5), _mm_mul_pd(r2, _mm_set1_pd(c4))));
    return _mm_add_pd(sinHi, _mm_add_pd(_mm_add_pd(sinLo, _mm_mul_pd(sinHi, cosRm1)), _mm_mul_pd(cosJ, sinR)));
}

// Lanes whose argument the scalar sin sends the long way: zeros, |x| >= 2^13, infinities, NaN.
inline __m128i sinOutside(__m128i absBits) {
    return _mm_or_si128(_mm_cmpeq_epi32(absBits, _mm_setzero_si128()),
                        _mm_cmpgt_epi32(absBits, _mm_set1_epi32(static_cast<int32_t>(kSinShortLimitBits - 1))));
}

void sinTwo(const float* x, float* out, int32_t count) {
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128 v = loadTwo(x + i);
        const __m128i absBits = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
        const int outside = _mm_movemask_ps(_mm_castsi128_ps(sinOutside(absBits))) & 0x3;
        const __m128 y = _mm_cvtpd_ps(sinShort2(_mm_cvtps_pd(v)));
        storeTwo(out + i, y);
        if (outside != 0) [[unlikely]]
            redoLanes<precise::sin>(outside, v, out + i);
    }
    sinScalar(x + i, out + i, count - i);
}

// The piece of each lane's |x| (piece 0 below 2^-6), and 0 for lanes beyond
// the cut at 10, which take +-1 or NaN instead of a polynomial.
inline __m128i tanhPiece(__m128i absBits, __m128i beyond) {
    __m128i piece = _mm_sub_epi32(_mm_srli_epi32(absBits, kTanhPieceShift), _mm_set1_epi32(kTanhPieceBase));
    piece = _mm_andnot_si128(_mm_srai_epi32(piece, 31), piece);
    return _mm_andnot_si128(beyond, piece);
}

// What the scalar tanh gives beyond the cut: +-1, and x + x for a NaN.
inline __m128 tanhBeyond(__m128 x, __m128i absBits, __m128i sign) {
    const __m128i isNan = _mm_cmpgt_epi32(absBits, _mm_set1_epi32(static_cast<int32_t>(kInfinityBits)));
    const __m128i one = _mm_or_si128(sign, _mm_set1_epi32(static_cast<int32_t>(kOneBits)));
    const __m128i nan = _mm_castps_si128(_mm_add_ps(x, x));
    return _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(isNan, nan), _mm_andnot_si128(isNan, one)));
}

inline __m128 select(__m128i mask, __m128 ifSet, __m128 otherwise) {
    const __m128 m = _mm_castsi128_ps(mask);
    return _mm_or_ps(_mm_and_ps(m, ifSet), _mm_andnot_ps(m, otherwise));
}

constexpr int32_t kDoublesPerPiece = sizeof(TanhPiece) / sizeof(double);
// Runs of this many arguments find their pieces first, ahead of the
// polynomials: the loads of coefficients then wait on a plain load of an
// offset rather than on the lanes' arithmetic, and more of them are under way at once.
constexpr int32_t kTanhRun = 128;

// Each argument's piece as an offset into the table, in doubles; count a multiple of 4.
void tanhOffsets4(const float* x, int32_t* offsets, int32_t count) {
    for (int32_t i = 0; i < count; i += 4) {
        const __m128i absBits = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                              _mm_set1_epi32(static_cast<int32_t>(~kSignBit)));
        const __m128i beyond = _mm_cmpgt_epi32(absBits, _mm_set1_epi32(static_cast<int32_t>(kTanhLimitBits)));
        const __m128i piece = tanhPiece(absBits, beyond);
        static_assert(kDoublesPerPiece == 10);
        const __m128i offset = _mm_add_epi32(_mm_slli_epi32(piece, 3), _mm_slli_epi32(piece, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + i), offset);
    }
}

// The rest of tanh in two lanes, with the pieces' coefficients at p0 and p1.
inline __m128 tanhTwoLanes(__m128 v, const double* p0, const double* p1) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i sign = _mm_and_si128(bits, _mm_set1_epi32(static_cast<int32_t>(kSignBit)));
    const __m128i absBits = _mm_xor_si128(bits, sign);
    const __m128i beyond = _mm_cmpgt_epi32(absBits, _mm_set1_epi32(static_cast<int32_t>(kTanhLimitBits)));
    // Coefficients j and j + 1 of both lanes, from one load per lane.
    auto pair = [&](int j, __m128d& first, __m128d& second) {
        const __m128d a = _mm_loadu_pd(p0 + j);
        const __m128d b = _mm_loadu_pd(p1 + j);
        first = _mm_unpacklo_pd(a, b);
        second = _mm_unpackhi_pd(a, b);
    };
    __m128d center, c0, c1, c2, c3, c4, c5, c6, c7, c8;
    pair(0, center, c0);
    pair(2, c1, c2);
    pair(4, c3, c4);
    pair(6, c5, c6);
    pair(8, c7, c8);
    const __m128d r = _mm_sub_pd(_mm_cvtps_pd(_mm_castsi128_ps(absBits)), center);
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d low =
        _mm_add_pd(_mm_add_pd(c0, _mm_mul_pd(r, c1)), _mm_mul_pd(r2, _mm_add_pd(c2, _mm_mul_pd(r, c3))));
    const __m128d high = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(c4, _mm_mul_pd(r, c5)), _mm_mul_pd(r2, _mm_add_pd(c6, _mm_mul_pd(r, c7)))),
        _mm_mul_pd(r4, c8));
    const __m128d y = _mm_add_pd(low, _mm_mul_pd(r4, high));
    const __m128 signed_ = _mm_castsi128_ps(_mm_or_si128(_mm_castps_si128(_mm_cvtpd_ps(y)), sign));
    return select(beyond, tanhBeyond(v, absBits, sign), signed_);
}

void tanhTwo(const float* x, float* out, int32_t count) {
    alignas(16) int32_t offsets[kTanhRun];
    const double* const table = &kTanhPieces[0].center;
    int32_t i = 0;
    while (count - i >= 4) {
        const int32_t run = (count - i < kTanhRun ? count - i : kTanhRun) & ~3;
        tanhOffsets4(x + i, offsets, run);
        for (int32_t k = 0; k < run; k += 2, i += 2) {
            const __m128 v = loadTwo(x + i);
            const __m128 y = tanhTwoLanes(v, table + offsets[k], table + offsets[k + 1]);
            storeTwo(out + i, y);
        }
    }
    // A pair left over, a one-frame block's two channels above all, finds its
    // two pieces directly.
    if (count - i >= 2) {
        const __m128 v = loadTwo(x + i);
        const __m128i absBits = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(static_cast<int32_t>(~kSignBit)));
        const __m128i piece = tanhPiece(absBits, _mm_cmpgt_epi32(absBits, _mm_set1_epi32(static_cast<int32_t>(kTanhLimitBits))));
        const TanhPiece& p0 = kTanhPieces[_mm_cvtsi128_si32(piece)];
        const TanhPiece& p1 = kTanhPieces[_mm_cvtsi128_si32(_mm_srli_si128(piece, 4))];
        storeTwo(out + i, tanhTwoLanes(v, &p0.center, &p1.center));
        i += 2;
    }
    tanhScalar(x + i, out + i, count - i);
}

// ---- Four lanes, AVX2 ----

#define QUORVANELITH_AVX2 __attribute__((target("avx2")))

// Lanes 0 and 2 of a pair of adjacent doubles from a and c, 1 and 3 from b
// and d: unpacking the two gives each double of the pair in all four lanes.
QUORVANELITH_AVX2 inline void pairOfFour(const double* a, const double* b, const double* c, const double* d,
                                         __m256d& first, __m256d& second) {
    const __m256d ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a)), _mm_loadu_pd(c), 1);
    const __m256d bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b)), _mm_loadu_pd(d), 1);
    first = _mm256_unpacklo_pd(ac, bd);
    second = _mm256_unpackhi_pd(ac, bd);
}

// The low 32 bits of each 64-bit lane, in order.
QUORVANELITH_AVX2 inline __m128i lowHalves(__m256i v) {
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// Runs of this many arguments are reduced first, ahead of the polynomials,
// for the same reason as the tanh runs.
constexpr int32_t kSinRun = 64;

QUORVANELITH_AVX2 void sinFour(const float* x, float* out, int32_t count) {
    alignas(32) double reduced[kSinRun];
    alignas(16) int32_t steps[kSinRun];
    const __m256d shifter = _mm256_set1_pd(kRoundingShifter);
    int32_t i = 0;
    while (count - i >= 4) {
        const int32_t run = (count - i < kSinRun ? count - i : kSinRun) & ~3;
        for (int32_t k = 0; k < run; k += 4) {
            const __m256d xd = _mm256_cvtps_pd(_mm_loadu_ps(x + i + k));
            const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(xd, _mm256_set1_pd(k256OverPi)), shifter);
            const __m256d stepsD = _mm256_sub_pd(shifted, shifter);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + k),
                            _mm_and_si128(lowHalves(_mm256_castpd_si256(shifted)), _mm_set1_epi32(kSinSteps)));
            _mm256_storeu_pd(reduced + k,
                            _mm256_sub_pd(_mm256_sub_pd(xd, _mm256_mul_pd(stepsD, _mm256_set1_pd(kPiOver256Hi))),
                                          _mm256_mul_pd(stepsD, _mm256_set1_pd(kPiOver256Lo))));
        }
        for (int32_t k = 0; k < run; k += 4, i += 4) {
            const SinEntry& e0 = kSinTable[steps[k]];
            const SinEntry& e1 = kSinTable[steps[k + 1]];
            const SinEntry& e2 = kSinTable[steps[k + 2]];
            const SinEntry& e3 = kSinTable[steps[k + 3]];
            __m256d sinHi, sinLo;
            pairOfFour(&e0.sinHi, &e1.sinHi, &e2.sinHi, &e3.sinHi, sinHi, sinLo);
            const __m256d cosJ =
                _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(&e0.cos), &e1.cos)),
                                     _mm_loadh_pd(_mm_load_sd(&e2.cos), &e3.cos), 1);
            constexpr double s3 = -0x1.5555555555555p-3;
            constexpr double s5 = 0x1.1111111111111p-7;
            constexpr double c4 = 0x1.55553c3b87a1dp-5;
            const __m256d r = _mm256_loadu_pd(reduced + k);
            const __m256d r2 = _mm256_mul_pd(r, r);
            const __m256d sinR = _mm256_add_pd(
                r, _mm256_mul_pd(_mm256_mul_pd(r, r2),
                                 _mm256_add_pd(_mm256_set1_pd(s3), _mm256_mul_pd(r2, _mm256_set1_pd(s5)))));
            const __m256d cosRm1 =
                _mm256_mul_pd(r2, _mm256_add_pd(_mm256_set1_pd(-0.5), _mm256_mul_pd(r2, _mm256_set1_pd(c4))));
            const __m256d y = _mm256_add_pd(sinHi, _mm256_add_pd(_mm256_add_pd(sinLo, _mm256_mul_pd(sinHi, cosRm1)),
                                                                 _mm256_mul_pd(cosJ, sinR)));
            const __m128 v = _mm_loadu_ps(x + i);
            const __m128i absBits = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
            const int outside = _mm_movemask_ps(_mm_castsi128_ps(sinOutside(absBits)));
            _mm_storeu_ps(out + i, _mm256_cvtpd_ps(y));
            if (outside != 0) [[unlikely]]
                redoLanes<precise::sin>(outside, v, out + i);
        }
    }
    sinTwo(x + i, out + i, count - i);
}

// tanhOffsets4 eight at a time; count a multiple of 8.
QUORVANELITH_AVX2 void tanhOffsets8(const float* x, int32_t* offsets, int32_t count) {
    for (int32_t i = 0; i < count; i += 8) {
        const __m256i absBits = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)),
                                                 _mm256_set1_epi32(static_cast<int32_t>(~kSignBit)));
        const __m256i beyond = _mm256_cmpgt_epi32(absBits, _mm256_set1_epi32(static_cast<int32_t>(kTanhLimitBits)));
        __m256i piece = _mm256_sub_epi32(_mm256_srli_epi32(absBits, kTanhPieceShift), _mm256_set1_epi32(kTanhPieceBase));
        piece = _mm256_andnot_si256(beyond, _mm256_max_epi32(piece, _mm256_setzero_si256()));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + i),
                            _mm256_mullo_epi32(piece, _mm256_set1_epi32(kDoublesPerPiece)));
    }
}

QUORVANELITH_AVX2 void tanhFour(const float* x, float* out, int32_t count) {
    alignas(32) int32_t offsets[kTanhRun];
    const double* const table = &kTanhPieces[0].center;
    int32_t i = 0;
    while (count - i >= 8) {
        const int32_t run = (count - i < kTanhRun ? count - i : kTanhRun) & ~7;
        tanhOffsets8(x + i, offsets, run);
        for (int32_t k = 0; k < run; k += 4, i += 4) {
            const __m128 v = _mm_loadu_ps(x + i);
            const __m128i bits = _mm_castps_si128(v);
            const __m128i sign = _mm_and_si128(bits, _mm_set1_epi32(static_cast<int32_t>(kSignBit)));
            const __m128i absBits = _mm_xor_si128(bits, sign);
            const __m128i beyond = _mm_cmpgt_epi32(absBits, _mm_set1_epi32(static_cast<int32_t>(kTanhLimitBits)));
            const double* p0 = table + offsets[k];
            const double* p1 = table + offsets[k + 1];
            const double* p2 = table + offsets[k + 2];
            const double* p3 = table + offsets[k + 3];
            __m256d center, c0, c1, c2, c3, c4, c5, c6, c7, c8;
            pairOfFour(p0, p1, p2, p3, center, c0);
            pairOfFour(p0 + 2, p1 + 2, p2 + 2, p3 + 2, c1, c2);
            pairOfFour(p0 + 4, p1 + 4, p2 + 4, p3 + 4, c3, c4);
            pairOfFour(p0 + 6, p1 + 6, p2 + 6, p3 + 6, c5, c6);
            pairOfFour(p0 + 8, p1 + 8, p2 + 8, p3 + 8, c7, c8);
            const __m256d r = _mm256_sub_pd(_mm256_cvtps_pd(_mm_castsi128_ps(absBits)), center);
            const __m256d r2 = _mm256_mul_pd(r, r);
            const __m256d r4 = _mm256_mul_pd(r2, r2);
            const __m256d low = _mm256_add_pd(_mm256_add_pd(c0, _mm256_mul_pd(r, c1)),
                                              _mm256_mul_pd(r2, _mm256_add_pd(c2, _mm256_mul_pd(r, c3))));
            const __m256d high =
                _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(c4, _mm256_mul_pd(r, c5)),
                                            _mm256_mul_pd(r2, _mm256_add_pd(c6, _mm256_mul_pd(r, c7)))),
                              _mm256_mul_pd(r4, c8));
            const __m256d y = _mm256_add_pd(low, _mm256_mul_pd(r4, high));
            const __m128 signed_ = _mm_castsi128_ps(_mm_or_si128(_mm_castps_si128(_mm256_cvtpd_ps(y)), sign));
            _mm_storeu_ps(out + i, _mm_blendv_ps(signed_, tanhBeyond(v, absBits, sign), _mm_castsi128_ps(beyond)));
        }
    }
    tanhTwo(x + i, out + i, count - i);
}

}  // namespace

void sinEach(const float* x, float* out, int32_t count, Simd simd) {
    if (simd == Simd::Avx2)
        sinFour(x, out, count);
    else
        sinTwo(x, out, count);
}

void tanhEach(const float* x, float* out, int32_t count, Simd simd) {
    if (simd == Simd::Avx2 && count >= 8)
        tanhFour(x, out, count);
    else
        tanhTwo(x, out, count);
}

#else

void sinEach(const float* x, float* out, int32_t count, Simd) { sinScalar(x, out, count); }
void tanhEach(const float* x, float* out, int32_t count, Simd) { tanhScalar(x, out, count); }

#endif

}  // namespace quorv::precise
