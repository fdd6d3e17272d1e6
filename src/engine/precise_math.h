// The module's own single-precision sine, exponential, power of two and
// hyperbolic tangent. Each is evaluated in double precision with a relative
// error of a few double ulps and rounded once to float. Only plain double
// arithmetic is used, with no platform math library and no fused multiply-add,
// so the same source gives the same bits with every compiler and platform.
//
// That one rounding gives the correctly rounded result (to nearest, ties to
// even) for every float argument of every function, bar three whose double
// result lands too close to a halfway point between two floats; those take
// their result from a list. None of the three is an argument the chain can
// pass (sin of the warble arguments in [0, 2*pi], exp on [-64, 0], pow2 on
// [1, 16], tanh of any float). tools/mathcheck shows it argument by argument
// against MPFR.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/lanes.h"
#include "engine/precise_math_tables.h"

namespace quorv::precise {

namespace detail {

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51
// to an integer, which then sits in the low bits of the sum.
inline constexpr double kRoundingShifter = 0x1.8p52;

inline int64_t nearestInteger(double z, double& rounded) {
    const double shifted = z + kRoundingShifter;
    rounded = shifted - kRoundingShifter;
    return static_cast<int64_t>(std::bit_cast<uint64_t>(shifted) - std::bit_cast<uint64_t>(kRoundingShifter));
}

inline double powerOfTwo(int64_t k) {  // 2^k for -1022 <= k <= 1023
    return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

inline constexpr double k128OverLn2 = 0x1.71547652b82fep+7;
// ln2/128 in two parts; the first has 37 bits, so its product with any step
// count below 2^16 is exact.
inline constexpr double kLn2Over128Hi = 0x1.62e42fefa0000p-8;
inline constexpr double kLn2Over128Lo = 0x1.cf79abc9e3b3ap-47;
inline constexpr double kLn2Over128 = 0x1.62e42fefa39efp-8;

// e^r - 1 for |r| <= ln2/256: Taylor to r^5 (truncation below 2^-60), in two
// halves that run side by side.
inline double expm1Small(double r) {
    constexpr double c3 = 0x1.5555555555555p-3;
    constexpr double c4 = 0x1.5555555555555p-5;
    constexpr double c5 = 0x1.1111111111111p-7;
    const double r2 = r * r;
    return (r + r2 * (0.5 + r * c3)) + (r2 * r2) * (c4 + r * c5);
}

// 2^(steps/128) * (1 + p), the table's two parts kept apart until the end.
inline double exp2Steps(int64_t steps, double p) {
    const Exp2Entry& t = kExp2Table[steps & 127];
    return (t.hi + (t.lo + t.hi * p)) * powerOfTwo(steps >> 7);
}

// pi/256 in two parts, together to 2^-94; the first has 33 bits, so its
// product with any step count below 2^20 is exact.
inline constexpr double k256OverPi = 0x1.45f306dc9c883p+6;
inline constexpr double kPiOver256Hi = 0x1.921fb54400000p-7;
inline constexpr double kPiOver256Lo = 0x1.0b4611a626331p-41;
inline constexpr float kShortReductionLimit = 0x1p13f;

#include "engine/precise_polynomials.inc"

inline double sinReduced(int64_t steps, double r) {
    const SinEntry& e = kSinTable[steps & 511];
    return sinFromEntry(r, e.sinHi, e.sinLo, e.cos);
}

inline float sinShortRange(float x) {  // 0 < |x| < 2^13
    double shifted, rounded;
    const double r = sinReduce(static_cast<double>(x), shifted, rounded);
    const auto steps =
        static_cast<int64_t>(std::bit_cast<uint64_t>(shifted) - std::bit_cast<uint64_t>(kRoundingShifter));
    return static_cast<float>(sinReduced(steps, r));
}

// sin for zeros, |x| >= 2^13, infinities and NaN, out of line.
float sinOutsideShortRange(float x);

// Floats of magnitude 2^-6 and above fall into pieces of 1/16 of their
// binade, counted from the piece above [0, 2^-6).
inline constexpr int32_t kTanhPieceShift = 19;
inline constexpr int32_t kTanhPieceBase = (0x3c800000 >> kTanhPieceShift) - 1;  // 2^-6

struct KnownResult {
    uint32_t arg, result;  // float bits
};

// Sorted by argument; sin by |x|, its sign applied after.
inline constexpr KnownResult kSinKnown[] = {{0x46199998u, 0xbeb1fa5du}};  // 9830.3984
inline constexpr KnownResult kPow2Known[] = {
    {0x3b429d37u, 0x3f804385u},  // 0.0029695758
    {0xbcf3a937u, 0x3f7ac6b1u},  // -0.029743774
};

inline constexpr uint32_t kSignBit = 0x80000000u;
inline constexpr uint32_t kOneBits = 0x3f800000u;
inline constexpr uint32_t kInfinityBits = 0x7f800000u;
inline constexpr uint32_t kTanhLimitBits = 0x41200000u;  // 10

// The piece that holds |x|: 0 below 2^-6, and 0 beyond the cut, where no
// polynomial is taken.
inline int32_t tanhPieceWithinCut(uint32_t absBits) {
    const int32_t piece = static_cast<int32_t>(absBits >> kTanhPieceShift) - kTanhPieceBase;
    return piece > 0 ? piece : 0;
}
inline int32_t tanhPieceOf(float x) {
    const uint32_t absBits = std::bit_cast<uint32_t>(x) & ~kSignBit;
    return absBits > kTanhLimitBits ? 0 : tanhPieceWithinCut(absBits);
}

}  // namespace detail

// sin(x); NaN for infinities and NaN. Every step is odd in x, so
// sin(-x) = -sin(x) to the bit.
inline float sin(float x) {
    using namespace detail;
    // One unsigned comparison sends zeros (the sum below would lose the sign
    // of -0), |x| >= 2^13, infinities and NaN the long way.
    const uint32_t absBits = std::bit_cast<uint32_t>(x) & ~kSignBit;
    if (absBits - 1 >= std::bit_cast<uint32_t>(kShortReductionLimit) - 1) [[unlikely]]
        return sinOutsideShortRange(x);
    return sinShortRange(x);
}

// e^x; 0 below -104 and infinity above 89, where it rounds to those anyway.
inline float exp(float x) {
    using namespace detail;
    if (!(x > -104.0f)) return x != x ? x + x : 0.0f;
    if (x > 89.0f) return std::bit_cast<float>(kInfinityBits);
    const double xd = x;
    double stepsD;
    const int64_t steps = nearestInteger(xd * k128OverLn2, stepsD);
    const double r = (xd - stepsD * kLn2Over128Hi) - stepsD * kLn2Over128Lo;
    return static_cast<float>(exp2Steps(steps, expm1Small(r)));
}

// 2^b; 0 below -151 and infinity from 128 on.
inline float pow2(float b) {
    using namespace detail;
    if (!(b > -151.0f)) return b != b ? b + b : 0.0f;
    if (b >= 128.0f) return std::bit_cast<float>(kInfinityBits);
    for (const KnownResult& k : kPow2Known)
        if (std::bit_cast<uint32_t>(b) == k.arg) return std::bit_cast<float>(k.result);
    const double z = static_cast<double>(b) * 128.0;  // exact, as is z - stepsD
    double stepsD;
    const int64_t steps = nearestInteger(z, stepsD);
    const double r = (z - stepsD) * kLn2Over128;
    return static_cast<float>(exp2Steps(steps, expm1Small(r)));
}

// tanh(x) from the polynomial of the piece that holds |x|, with the sign of
// x; +-1 beyond 10, where it rounds to +-1 anyway.
inline float tanh(float x) {
    using namespace detail;
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t sign = bits & kSignBit;
    const uint32_t absBits = bits ^ sign;
    const float a = std::bit_cast<float>(absBits);
    if (absBits > kTanhLimitBits) [[unlikely]]
        return absBits > kInfinityBits ? x + x : std::bit_cast<float>(sign | kOneBits);
    const TanhPiece& p = kTanhPieces[tanhPieceWithinCut(absBits)];
    const double r = static_cast<double>(a) - p.center;  // exact: both lie in one binade, or the centre is 0
    const double y = tanhPolynomial(r, p.coef);
    return std::bit_cast<float>(std::bit_cast<uint32_t>(static_cast<float>(y)) | sign);
}

}  // namespace quorv::precise
