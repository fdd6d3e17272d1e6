// The module's own sin, exp, pow2 and tanh against MPFR, bit for bit: a fixed
// sample of a million arguments per function from the ranges the chain uses,
// a sample of all floats, the arguments with known results, the edges of the
// ranges and the special values. The exhaustive check over every argument is
// tools/mathcheck.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/precise_math.h"
#include "mpfr_reference.h"

using quorv::mathref::Reference;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kSample = 1000000;

float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// A xorshift generator with a fixed seed: the sample is the same on every run.
struct Xorshift {
    uint32_t state = 0x2545f491u;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // A float in [lo, hi], alternately uniform in value and uniform in bit
    // pattern, so that tiny magnitudes and subnormals are drawn as well.
    float in(float lo, float hi, bool byBits) {
        if (!byBits) return lo + (hi - lo) * (static_cast<float>(next() & 0xffffffu) * 0x1p-24f);
        const uint32_t a = bitsOf(lo), b = bitsOf(hi);  // lo and hi of one sign
        const uint32_t first = a < b ? a : b, span = (a < b ? b - a : a - b) + 1;
        return fromBits(first + static_cast<uint32_t>((static_cast<uint64_t>(next()) * span) >> 32));
    }
};

struct Subject {
    const char* name;
    float (*ours)(float);
    quorv::mathref::MpfrFunction reference;
};

const Subject kSin{"sin", quorv::precise::sin, mpfr_sin};
const Subject kExp{"exp", quorv::precise::exp, mpfr_exp};
const Subject kPow2{"pow2", quorv::precise::pow2, mpfr_exp2};
const Subject kTanh{"tanh", quorv::precise::tanh, mpfr_tanh};

// Counts the arguments whose result differs from the correctly rounded one
// and reports the first few.
int mismatches(const Subject& s, const std::vector<float>& args) {
    Reference reference(s.reference);
    int wrong = 0;
    for (float x : args) {
        const float ours = s.ours(x);
        const float expected = reference(x);
        if (bitsOf(ours) == bitsOf(expected) || (std::isnan(ours) && std::isnan(expected))) continue;
        if (++wrong <= 5)
            ADD_FAILURE() << s.name << "(" << std::hexfloat << x << ") = " << ours << ", correctly rounded "
                          << expected;
    }
    return wrong;
}

std::vector<float> sample(float lo, float hi) {
    Xorshift rng;
    std::vector<float> v(kSample);
    for (int i = 0; i < kSample; ++i) v[i] = rng.in(lo, hi, i % 2 == 1);
    return v;
}

// Every float of both signs, drawn by bit pattern.
std::vector<float> anyFloats(int count) {
    Xorshift rng;
    std::vector<float> v(count);
    for (float& x : v) x = fromBits(rng.next());
    return v;
}

}  // namespace

TEST(OwnSin, CorrectlyRoundedOnWarbleArguments) {
    // The arguments as the tape delay forms them, (p + p) * pi for p in [0, 1),
    // then floats of [0, 2pi] at large.
    Xorshift rng;
    std::vector<float> args(kSample);
    for (int i = 0; i < kSample; ++i) {
        const float p = rng.in(0.0f, 0x1.fffffep-1f, i % 4 == 1);
        args[i] = i % 2 == 0 ? (p + p) * kPi : rng.in(0.0f, kPi + kPi, true);
    }
    EXPECT_EQ(mismatches(kSin, args), 0);
}

TEST(OwnExp, CorrectlyRoundedOnMinusSixtyFourToZero) {
    EXPECT_EQ(mismatches(kExp, sample(-0.0f, -64.0f)), 0);
}

TEST(OwnPow2, CorrectlyRoundedOnOneToSixteen) {
    EXPECT_EQ(mismatches(kPow2, sample(1.0f, 16.0f)), 0);
    std::vector<float> whole;  // exact results
    for (int b = 1; b <= 16; ++b) whole.push_back(static_cast<float>(b));
    EXPECT_EQ(mismatches(kPow2, whole), 0);
}

TEST(OwnTanh, CorrectlyRoundedOnAnyFloat) {
    std::vector<float> args = anyFloats(kSample / 2);
    const std::vector<float> audio = sample(-10.0f, 10.0f);
    args.insert(args.end(), audio.begin(), audio.begin() + kSample / 2);
    EXPECT_EQ(mismatches(kTanh, args), 0);
}

TEST(OwnMath, EdgesOfTheRangesAndSpecialValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float minNormal = std::numeric_limits<float>::min();
    const float maxFloat = std::numeric_limits<float>::max();
    const std::vector<float> common = {
        0.0f, -0.0f, tiny, -tiny, minNormal, -minNormal, 0x1.fffffcp-127f, maxFloat, -maxFloat,
        kInf, -kInf, nan,  -nan,  1.0f,      -1.0f};
    auto with = [&](std::vector<float> more) {
        more.insert(more.end(), common.begin(), common.end());
        return more;
    };
    // The warble range ends at 2pi; sin vanishes near pi and 2pi, and large
    // arguments take the long reduction.
    EXPECT_EQ(
        mismatches(kSin, with({kPi, std::nextafter(kPi, 0.0f), kPi + kPi, std::nextafter(kPi + kPi, 0.0f),
                               kPi / 2, 0x1p13f, std::nextafter(0x1p13f, 0.0f), 0x1p-6f, 1e30f, -1e30f,
                               16367173.0f * 0x1p72f, 0x1.921fb6p+0f})),
        0);
    // exp: the range ends, where the result overflows (above 88.72284) and
    // where it goes subnormal and then to zero (near -87.34 and -103.97).
    EXPECT_EQ(mismatches(kExp, with({-64.0f, std::nextafter(-64.0f, 0.0f), -0x1p-30f, 88.72283f, 88.72284f,
                                     88.72285f, 89.0f, -87.33654f, -87.33655f, -103.9720f, -103.9721f,
                                     -104.0f, -150.0f})),
              0);
    // pow2: exact at whole numbers; overflow at 128, zero from -150 down.
    EXPECT_EQ(mismatches(kPow2, with({16.0f, std::nextafter(16.0f, 0.0f), std::nextafter(1.0f, 2.0f), 0.5f,
                                      127.0f, std::nextafter(128.0f, 0.0f), 128.0f, -126.0f, -149.0f, -149.5f,
                                      -150.0f, -151.0f})),
              0);
    // tanh: the piece edges, where it starts to round to 1 (near 9.0109), and
    // the cut at 10.
    EXPECT_EQ(
        mismatches(kTanh, with({0x1p-6f, std::nextafter(0x1p-6f, 0.0f), 0x1p-12f, 0.5f, 2.0f, 4.0f, 8.0f,
                                9.0109f, 9.011f, 10.0f, std::nextafter(10.0f, 11.0f), -10.0f, 13.0f})),
        0);
    // Drive 1 gives k = 13, whose tanh is 1.
    EXPECT_EQ(quorv::precise::tanh(13.0f), 1.0f);
    EXPECT_EQ(bitsOf(quorv::precise::tanh(-0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(quorv::precise::sin(-0.0f)), bitsOf(-0.0f));
    EXPECT_TRUE(std::isnan(quorv::precise::sin(kInf)));
}

TEST(OwnMath, CorrectlyRoundedOutsideTheChainsRanges) {
    const std::vector<float> args = anyFloats(kSample / 4);
    EXPECT_EQ(mismatches(kSin, args), 0);
    EXPECT_EQ(mismatches(kExp, args), 0);
    EXPECT_EQ(mismatches(kPow2, args), 0);
}

TEST(OwnMath, ArgumentsWithKnownResults) {
    std::vector<float> sinArgs, pow2Args;
    for (const auto& k : quorv::precise::detail::kSinKnown) {
        sinArgs.push_back(fromBits(k.arg));
        sinArgs.push_back(-fromBits(k.arg));
    }
    for (const auto& k : quorv::precise::detail::kPow2Known) pow2Args.push_back(fromBits(k.arg));
    EXPECT_EQ(mismatches(kSin, sinArgs), 0);
    EXPECT_EQ(mismatches(kPow2, pow2Args), 0);
    EXPECT_EQ(quorv::precise::sin(9830.3984375f), -0x1.63f4bap-2f);
    EXPECT_EQ(quorv::precise::pow2(0x1.853a6ep-9f), 0x1.00870ap+0f);
}

TEST(OwnMath, SinAndTanhAreOdd) {
    for (float x : anyFloats(kSample / 4)) {
        if (std::isnan(x)) continue;
        ASSERT_EQ(bitsOf(quorv::precise::sin(-x)), bitsOf(quorv::precise::sin(x)) ^ 0x80000000u) << x;
        ASSERT_EQ(bitsOf(quorv::precise::tanh(-x)), bitsOf(quorv::precise::tanh(x)) ^ 0x80000000u) << x;
    }
}
