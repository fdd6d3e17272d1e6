// Left and right, computed side by side. Both channels of a stereo stage run
// the same operations in the same order, so a pair does them in one
// instruction each; every lane is rounded exactly as the scalar float
// operation would round it, so pairing changes the speed, never a bit.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/lanes.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUORVANELITH_PAIR_SSE2 1
#else
#define QUORVANELITH_PAIR_SSE2 0
#endif

namespace quorv {

// Below 2^-100 a value, or its product with any coefficient of the chain, may
// be subnormal; the chunks that follow take the wide operations.
inline constexpr uint32_t kTinyBelowBits = 0x0d800000u;  // 2^-100

// a * b to the bit, worked out in double precision: a double holds the
// product of two floats exactly, and rounding it once to float gives the
// float product, overflow and subnormal results included. The same holds for
// a / b, whose double quotient is fine enough that its one rounding to float
// lands where the float division would. For signals that decay through the
// subnormal floats (echoes, envelopes, filter tails) this costs a few
// conversions instead of the processor's slow path for a subnormal operand,
// which is many times slower than the plain operation.
#if QUORVANELITH_PAIR_SSE2
// In SSE2 instructions the compiler passes as written: it knows that the
// double product of two floats rounds to their float product, and would
// turn the plain C++ form back into a float multiply, slow path and all.
inline float mulWide(float a, float b) {
    return _mm_cvtss_f32(
        _mm_cvtsd_ss(_mm_setzero_ps(), _mm_mul_sd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(a)),
                                                  _mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(b)))));
}
#else
inline float mulWide(float a, float b) {
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b));
}
#endif

#if QUORVANELITH_PAIR_SSE2

// Lanes 0 and 1 hold left and right; lanes 2 and 3 stay zero, so they never
// hold a subnormal or a NaN that could slow an operation down.
class Pair {
public:
    // Zero in both lanes, so that a stage's state starts cleared and an
    // engine with its chain is constant-initialised.
    constexpr Pair() : v_{} {}
    static Pair of(float left, float right) { return Pair(_mm_setr_ps(left, right, 0.0f, 0.0f)); }
    static Pair splat(float x) { return Pair(_mm_setr_ps(x, x, 0.0f, 0.0f)); }
    // A frame of two interleaved floats, left then right, moved as one
    // 8-byte value: a host's block need only be aligned for floats, and
    // these forms make no other promise.
    static Pair load(const float* frame) {
        return Pair(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame))));
    }
    void store(float* frame) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(v_));
    }

    float left() const { return _mm_cvtss_f32(v_); }
    float right() const { return _mm_cvtss_f32(_mm_shuffle_ps(v_, v_, _MM_SHUFFLE(3, 2, 0, 1))); }

    friend Pair operator+(Pair a, Pair b) { return Pair(_mm_add_ps(a.v_, b.v_)); }
    friend Pair operator-(Pair a, Pair b) { return Pair(_mm_sub_ps(a.v_, b.v_)); }
    friend Pair operator*(Pair a, Pair b) { return Pair(_mm_mul_ps(a.v_, b.v_)); }
    friend Pair operator/(Pair a, Pair b) { return Pair(_mm_div_ps(a.v_, b.v_)); }

    // Both lanes as the scalar mulWide; divWide likewise for a / b.
    friend Pair mulWide(Pair a, Pair b) {
        return Pair(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(a.v_), _mm_cvtps_pd(b.v_))));
    }
    friend Pair divWide(Pair a, Pair b) {
        return Pair(_mm_cvtpd_ps(_mm_div_pd(_mm_cvtps_pd(a.v_), _mm_cvtps_pd(b.v_))));
    }
    // Both lanes times one factor.
    friend Pair mulWide(Pair a, float b) {
        return Pair(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(a.v_), _mm_set1_pd(b))));
    }

    // -bound if -bound > x, else bound if x > bound, else x: both tests strict,
    // and a NaN fails both and passes unchanged.
    friend Pair limit(Pair x, Pair bound) {
        const __m128 low = _mm_sub_ps(_mm_setzero_ps(), bound.v_);
        // max and min return their second operand when a comparison fails.
        return Pair(_mm_min_ps(bound.v_, _mm_max_ps(low, x.v_)));
    }

    // One bit per lane, left first, set for a value that isTiny(float) finds
    // tiny; the two lanes beyond them are zero and never are.
    friend int tinyLanes(Pair x) {
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x.v_), _mm_set1_epi32(0x7fffffff));
        const __m128i tiny = _mm_and_si128(_mm_cmpgt_epi32(magnitude, _mm_setzero_si128()),
                                           _mm_cmplt_epi32(magnitude, _mm_set1_epi32(kTinyBelowBits)));
        return _mm_movemask_ps(_mm_castsi128_ps(tiny));
    }

    // Each lane to the nearest integer with halves away from zero, as
    // std::round should: without a call into the C library for every sample,
    // and the same on every platform (not every roundf gets the float just
    // below a half right).
    friend Pair round(Pair x) {
        const __m128 signBit = _mm_set1_ps(-0.0f);
        const __m128 magnitude = _mm_andnot_ps(signBit, x.v_);
        // Below 2^23 the truncation through int32 is exact and so is the
        // remainder; from 2^23 on every float is an integer and stays as it
        // is, infinity too; adding zero quiets a signalling NaN.
        const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(magnitude));
        const __m128 halfOrMore = _mm_cmpge_ps(_mm_sub_ps(magnitude, truncated), _mm_set1_ps(0.5f));
        const __m128 rounded = _mm_add_ps(truncated, _mm_and_ps(halfOrMore, _mm_set1_ps(1.0f)));
        const __m128 fractional = _mm_cmplt_ps(magnitude, _mm_set1_ps(0x1p23f));
        const __m128 result = _mm_or_ps(_mm_and_ps(fractional, rounded),
                                        _mm_andnot_ps(fractional, _mm_add_ps(magnitude, _mm_setzero_ps())));
        return Pair(_mm_or_ps(result, _mm_and_ps(signBit, x.v_)));
    }

private:
    explicit Pair(__m128 v) : v_(v) {}
    __m128 v_;
};

#else

#include <cmath>

class Pair {
public:
    constexpr Pair() = default;
    static Pair of(float left, float right) { return Pair(left, right); }
    static Pair splat(float x) { return Pair(x, x); }
    static Pair load(const float* frame) { return Pair(frame[0], frame[1]); }
    void store(float* frame) const {
        frame[0] = l_;
        frame[1] = r_;
    }
    float left() const { return l_; }
    float right() const { return r_; }

    friend Pair operator+(Pair a, Pair b) { return Pair(a.l_ + b.l_, a.r_ + b.r_); }
    friend Pair operator-(Pair a, Pair b) { return Pair(a.l_ - b.l_, a.r_ - b.r_); }
    friend Pair operator*(Pair a, Pair b) { return Pair(a.l_ * b.l_, a.r_ * b.r_); }
    friend Pair operator/(Pair a, Pair b) { return Pair(a.l_ / b.l_, a.r_ / b.r_); }
    // The plain operations: the same bits, by the argument above.
    friend Pair mulWide(Pair a, Pair b) { return a * b; }
    friend Pair divWide(Pair a, Pair b) { return a / b; }
    friend Pair mulWide(Pair a, float b) { return a * Pair::splat(b); }
    friend Pair limit(Pair x, Pair bound) { return Pair(limit1(x.l_, bound.l_), limit1(x.r_, bound.r_)); }
    friend Pair round(Pair x) { return Pair(std::round(x.l_), std::round(x.r_)); }

private:
    Pair(float l, float r) : l_(l), r_(r) {}
    static float limit1(float x, float bound) {
        if (-bound > x) return -bound;
        if (x > bound) return bound;
        return x;
    }
    float l_ = 0.0f;
    float r_ = 0.0f;
};

#endif

// The two ways a chunk works out the audio's products and quotients, as
// types the stages are written over: the plain float operations, and the
// wide ones while subnormal values may be about. The two give the same bits;
// the plain one is cheaper on normal values. Each also takes the floats of
// a lane set's F (engine/lanes.h) by one factor, as `M::template mul<L>`.
struct Plain {
    static Pair mul(Pair a, Pair b) { return a * b; }
    static Pair mul(Pair a, float b) { return a * Pair::splat(b); }
    static Pair div(Pair a, Pair b) { return a / b; }
    static float mul(float a, float b) { return a * b; }
    static float div(float a, float b) { return a / b; }
    template <class L>
    QUORVANELITH_LANE_INLINE static typename L::F mul(typename L::F a, float b) {
        return a * b;
    }
    template <class L>
    QUORVANELITH_LANE_INLINE static typename L::F div(typename L::F a, float b) {
        return a / b;
    }
};
struct Wide {
    static Pair mul(Pair a, Pair b) { return mulWide(a, b); }
    static Pair mul(Pair a, float b) { return mulWide(a, b); }
    static Pair div(Pair a, Pair b) { return divWide(a, b); }
    static float mul(float a, float b) { return mulWide(a, b); }
    static float div(float a, float b) { return divWide(Pair::splat(a), Pair::splat(b)).left(); }
    template <class L>
    QUORVANELITH_LANE_INLINE static typename L::F mul(typename L::F a, float b) {
        return L::join(L::lowHalf(a) * static_cast<double>(b), L::highHalf(a) * static_cast<double>(b));
    }
    template <class L>
    QUORVANELITH_LANE_INLINE static typename L::F div(typename L::F a, float b) {
        return L::join(L::lowHalf(a) / static_cast<double>(b), L::highHalf(a) / static_cast<double>(b));
    }
};

// productEach and quotientEach: x[i] * b and x[i] / b for a run of floats,
// each rounded as M::mul and M::div round it, L::kFloats to an instruction
// where they can be.
template <class L, class M, bool kDivide>
inline void eachBy(float* x, int32_t count, float b) {
    int32_t i = 0;
#if QUORVANELITH_LANES
    for (; i + L::kFloats <= count; i += L::kFloats) {
        const typename L::F a = L::load(x + i);
        L::store(x + i, kDivide ? M::template div<L>(a, b) : M::template mul<L>(a, b));
    }
#endif
    for (; i < count; ++i) x[i] = kDivide ? M::div(x[i], b) : M::mul(x[i], b);
}
template <class L, class M>
void productEach(float* x, int32_t count, float b) {
    eachBy<L, M, false>(x, count, b);
}
template <class L, class M>
void quotientEach(float* x, int32_t count, float b) {
    eachBy<L, M, true>(x, count, b);
}

inline bool isTiny(float x) {
    const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7fffffffu;
    return magnitude != 0 && magnitude < kTinyBelowBits;
}
#if !QUORVANELITH_PAIR_SSE2
inline int tinyLanes(Pair x) { return (isTiny(x.left()) ? 1 : 0) | (isTiny(x.right()) ? 2 : 0); }
#endif
inline bool isTiny(Pair x) { return tinyLanes(x) != 0; }

// Whether any of a run of floats is tiny, L::kFloats at a time.
template <class L>
inline bool anyTiny(const float* x, int32_t count) {
    int32_t i = 0;
#if QUORVANELITH_LANES
    typename L::I tiny{};
    for (; i + L::kFloats <= count; i += L::kFloats) {
        const typename L::I magnitude = L::bits(L::load(x + i)) & 0x7fffffff;
        tiny |= (magnitude > 0) & (magnitude < static_cast<int32_t>(kTinyBelowBits));
    }
    if (L::any(tiny)) return true;
#endif
    // The frames left over, two floats each: the run is of interleaved frames.
    for (; i + 2 <= count; i += 2)
        if (isTiny(Pair::load(x + i))) return true;
    return i < count && isTiny(x[i]);
}

}  // namespace quorv
