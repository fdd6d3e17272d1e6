// The module's own sin and tanh over runs of arguments, in packed double
// lanes: two with SSE2, which every x86-64 processor has, or four with AVX2
// (engine/lanes.h). Each lane runs the scalar function's double-precision
// operations (engine/precise_math.h) in the same order, with no fused
// multiply-add, so every result has the scalar function's bits; the lanes
// change the speed, never a bit. Arguments the scalar function sends its long
// way (sin of zeros and of |x| >= 2^13, infinities, NaN) take the scalar
// function itself.
#pragma once

#include <bit>
#include <cstdint>
#include <iterator>

#include "engine/lanes.h"
#include "engine/precise_math.h"

namespace quorv::precise {

namespace packed {

using namespace detail;

#if QUORVANELITH_LANES

constexpr int32_t kSinSteps = static_cast<int32_t>(std::size(kSinTable)) - 1;  // the table's index mask
constexpr int32_t kDoublesPerPiece = sizeof(TanhPiece) / sizeof(double);
constexpr int32_t kSinShortLimitBits = static_cast<int32_t>(std::bit_cast<uint32_t>(kShortReductionLimit));
// Runs of this many arguments find their tanh pieces first, ahead of the
// polynomials: the loads of coefficients then wait on a plain load of an
// offset rather than on the lanes' arithmetic, and more of them are under way at once.
constexpr int32_t kSinRun = 64;
constexpr int32_t kTanhRun = 128;

// sin from argument i on; returns the first argument not done. Runs of
// kSinRun arguments are reduced first, ahead of the polynomials, for the
// reason given at kTanhRun.
template <class L>
inline int32_t sinRun(const float* x, float* out, int32_t i, int32_t count) {
    alignas(32) double reduced[kSinRun];
    alignas(32) int32_t steps[kSinRun];
    while (count - i >= L::kDoubles) {
        const int32_t run = (count - i < kSinRun ? count - i : kSinRun) / L::kDoubles * L::kDoubles;
        for (int32_t k = 0; k < run; k += L::kDoubles) {
            typename L::D shifted, rounded;
            const typename L::D r = sinReduce(L::toDouble(L::loadFD(x + i + k)), shifted, rounded);
            // The step count sits in the low bits of the sum, whose constant has none there.
            L::lowWords(shifted, kSinSteps, steps + k);
            L::storeD(reduced + k, r);
        }
        for (int32_t k = 0; k < run; k += L::kDoubles, i += L::kDoubles) {
            const double* hiLo[L::kDoubles];
            const double* cos[L::kDoubles];
            for (int lane = 0; lane < L::kDoubles; ++lane) {
                const SinEntry& e = kSinTable[steps[k + lane]];
                hiLo[lane] = &e.sinHi;
                cos[lane] = &e.cos;
            }
            typename L::D sinHi, sinLo;
            L::gatherPairs(hiLo, sinHi, sinLo);
            const typename L::FD args = L::loadFD(x + i);
            const lanes::W absBits = lanes::wordsOf(args) & 0x7fffffff;
            // Lanes the scalar sin sends the long way: zeros, |x| >= 2^13, infinities, NaN.
            const int outside = L::lanesOf((absBits == 0) | (absBits > kSinShortLimitBits - 1));
            // Those lanes' arguments kept apart from out, which may be where they were.
            float kept[L::kDoubles];
            if (outside != 0) [[unlikely]]
                L::storeFD(kept, args);
            L::storeFD(out + i,
                       L::toFloat(sinFromEntry(L::loadD(reduced + k), sinHi, sinLo, L::gather(cos))));
            if (outside != 0) [[unlikely]]
                for (int lane = 0; lane < L::kDoubles; ++lane)
                    if ((outside >> lane) & 1) out[i + lane] = precise::sin(kept[lane]);
        }
    }
    return i;
}

// Each argument's tanh piece as an offset into the table, in doubles: 0
// below 2^-6, and 0 beyond the cut at 10, where the lanes take +-1 or NaN
// instead of a polynomial. count a multiple of L::kFloats.
template <class L>
inline void tanhOffsets(const float* x, int32_t* offsets, int32_t count) {
    for (int32_t i = 0; i < count; i += L::kFloats) {
        const typename L::I absBits = L::bits(L::load(x + i)) & static_cast<int32_t>(~kSignBit);
        const typename L::I beyond = absBits > static_cast<int32_t>(kTanhLimitBits);
        typename L::I piece = (absBits >> kTanhPieceShift) - kTanhPieceBase;  // the sign bit is clear
        piece = ~beyond & (~(piece >> 31) & piece);
        static_assert(kDoublesPerPiece == 10);
        L::store(offsets + i, (piece << 3) + (piece << 1));
    }
}

// The rest of tanh for the arguments at x, whose pieces start at p[lane].
template <class L>
inline void tanhFromPieces(const float* x, const double* const (&p)[L::kDoubles], float* out) {
    const typename L::FD v = L::loadFD(x);
    const lanes::W bits = lanes::wordsOf(v);
    const lanes::W sign = bits & static_cast<int32_t>(kSignBit);
    const lanes::W absBits = bits ^ sign;
    // The centre and the coefficients of every lane, two adjacent doubles of each lane at a time.
    typename L::D center, c[9];
    L::gatherPairs(p, center, c[0]);
    for (int j = 1; j < 9; j += 2) {
        const double* next[L::kDoubles];
        for (int lane = 0; lane < L::kDoubles; ++lane) next[lane] = p[lane] + j + 1;
        L::gatherPairs(next, c[j], c[j + 1]);
    }
    const typename L::D r = L::toDouble(lanes::floatsOf(absBits)) - center;
    const lanes::W y = lanes::wordsOf(L::toFloat(tanhPolynomial(r, c))) | sign;
    // Beyond the cut: +-1, and x + x for a NaN, as the scalar tanh gives.
    const lanes::W beyond = absBits > static_cast<int32_t>(kTanhLimitBits);
    const lanes::W isNan = absBits > static_cast<int32_t>(kInfinityBits);
    const lanes::W limit =
        (isNan & lanes::wordsOf(v + v)) | (~isNan & (sign | static_cast<int32_t>(kOneBits)));
    L::storeFD(out, lanes::floatsOf((beyond & limit) | (~beyond & y)));
}

// tanh from argument i on, L::kFloats at a time; returns the first argument not done.
template <class L>
inline int32_t tanhRun(const float* x, float* out, int32_t i, int32_t count) {
    alignas(32) int32_t offsets[kTanhRun];
    const double* const table = &kTanhPieces[0].center;
    while (count - i >= L::kFloats) {
        const int32_t run = (count - i < kTanhRun ? count - i : kTanhRun) / L::kFloats * L::kFloats;
        tanhOffsets<L>(x + i, offsets, run);
        for (int32_t k = 0; k < run; k += L::kDoubles, i += L::kDoubles) {
            const double* p[L::kDoubles];
            for (int lane = 0; lane < L::kDoubles; ++lane) p[lane] = table + offsets[k + lane];
            tanhFromPieces<L>(x + i, p, out + i);
        }
    }
    return i;
}

// tanh of a pair left over, a one-frame block's two channels above all,
// whose two pieces are found directly.
inline int32_t tanhPair(const float* x, float* out, int32_t i, int32_t count) {
    if (count - i < 2) return i;
    const double* const table = &kTanhPieces[0].center;
    const double* const p[2] = {table + tanhPieceOf(x[i]) * kDoublesPerPiece,
                                table + tanhPieceOf(x[i + 1]) * kDoublesPerPiece};
    tanhFromPieces<lanes::Sse2>(x + i, p, out + i);
    return i + 2;
}

#endif

}  // namespace packed

// out[i] = sin(x[i]) and tanh(x[i]) for i < count, to the bits of
// precise::sin and precise::tanh, in the lanes of L and then of SSE2; out may be x.
template <class L>
inline void sinEach(const float* x, float* out, int32_t count) {
    int32_t i = 0;
#if QUORVANELITH_LANES
    i = packed::sinRun<L>(x, out, i, count);
    if constexpr (L::kDoubles > lanes::Sse2::kDoubles) i = packed::sinRun<lanes::Sse2>(x, out, i, count);
#endif
    for (; i < count; ++i) out[i] = sin(x[i]);
}

template <class L>
inline void tanhEach(const float* x, float* out, int32_t count) {
    int32_t i = 0;
#if QUORVANELITH_LANES
    i = packed::tanhRun<L>(x, out, i, count);
    if constexpr (L::kFloats > lanes::Sse2::kFloats) i = packed::tanhRun<lanes::Sse2>(x, out, i, count);
    i = packed::tanhPair(x, out, i, count);
#endif
    for (; i < count; ++i) out[i] = tanh(x[i]);
}

}  // namespace quorv::precise
