// Pair arithmetic gives each lane the bits of the scalar float operation and
// rounds to integers with halves away from zero; the products and quotients worked out in
// double precision give the bits of the plain float ones, subnormal operands
// and results above all.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/lane_sets.h"
#include "engine/pair.h"

using quorv::Pair;

namespace {

float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }

// Every class of float an operation treats apart, both signs.
std::vector<float> edgeValues() {
    const uint32_t magnitudes[] = {
        0x00000000u,  // zero
        0x00000001u,  // the smallest subnormal
        0x00000004u,  // where the crackle envelope comes to rest
        0x00000003u, 0x00400000u,
        0x007fffffu,  // the largest subnormal
        0x00800000u,  // the smallest normal
        0x00800001u, 0x01000000u, 0x0c000000u,
        0x3f000000u,               // 0.5
        0x3f666666u,               // 0.9
        0x3f7ffff6u,               // 0.9999994
        0x3f800000u,               // 1
        0x40599999u,               // 3.4
        0x47800000u,               // 65536
        0x7f000000u, 0x7f7fffffu,  // the largest finite
        0x7f800000u,               // infinity
        0x7fc00000u,               // a quiet NaN
        0x7fa00001u,               // a signalling NaN with a payload
    };
    std::vector<float> values;
    for (uint32_t m : magnitudes) {
        values.push_back(fromBits(m));
        values.push_back(fromBits(m | 0x80000000u));
    }
    return values;
}

void expectWideMatchesPlain(float a, float b) {
    if (a != a && b != b) {
        // Which of two NaNs comes through depends on the operand order the
        // compiler picks, for the plain operation too; the chain never
        // multiplies or divides two NaNs, as its factors and divisors are
        // clamped parameters or derived from them.
        EXPECT_TRUE(std::isnan(quorv::mulWide(a, b)));
        EXPECT_TRUE(std::isnan(mulWide(Pair::of(a, b), Pair::of(b, a)).right()));
        EXPECT_TRUE(std::isnan(mulWide(Pair::of(a, b), b).left()));
        EXPECT_TRUE(std::isnan(divWide(Pair::of(a, b), Pair::of(b, a)).left()));
        return;
    }
    ASSERT_EQ(bitsOf(quorv::mulWide(a, b)), bitsOf(a * b)) << a << " * " << b;
    // Left and right lanes carry different operands, so a lane mix-up shows.
    const Pair x = Pair::of(a, b);
    const Pair y = Pair::of(b, a);
    const Pair product = mulWide(x, y);
    ASSERT_EQ(bitsOf(product.left()), bitsOf(a * b)) << a << " * " << b;
    ASSERT_EQ(bitsOf(product.right()), bitsOf(b * a)) << b << " * " << a;
    const Pair scaled = mulWide(x, b);
    ASSERT_EQ(bitsOf(scaled.left()), bitsOf(a * b)) << a << " * " << b;
    ASSERT_EQ(bitsOf(scaled.right()), bitsOf(b * b)) << b << " * " << b;
    const Pair quotient = divWide(x, y);
    ASSERT_EQ(bitsOf(quotient.left()), bitsOf(a / b)) << a << " / " << b;
    ASSERT_EQ(bitsOf(quotient.right()), bitsOf(b / a)) << b << " / " << a;
}

}  // namespace

TEST(PairArithmetic, LanesRoundAsTheScalarOperations) {
    const Pair x = Pair::of(0.1f, -3.0f);
    const Pair y = Pair::of(0.7f, 1e-40f);
    EXPECT_EQ(bitsOf((x + y).left()), bitsOf(0.1f + 0.7f));
    EXPECT_EQ(bitsOf((x - y).right()), bitsOf(-3.0f - 1e-40f));
    EXPECT_EQ(bitsOf((x * y).right()), bitsOf(-3.0f * 1e-40f));
    EXPECT_EQ(bitsOf((x / y).left()), bitsOf(0.1f / 0.7f));
}

TEST(PairArithmetic, WideProductsAndQuotientsMatchTheFloatOnesOnEveryEdgeClass) {
    const std::vector<float> values = edgeValues();
    for (float a : values)
        for (float b : values) expectWideMatchesPlain(a, b);
}

TEST(PairArithmetic, WideProductsAndQuotientsMatchTheFloatOnesOnRandomOperands) {
    std::mt19937 bits(20261222u);
    // Any bit patterns at all; then a subnormal against a factor of a few
    // binades either side of 1, the case the chain meets in every decaying
    // tail; then pairs whose products and quotients land near the smallest
    // normal, where the float result changes from one precision to the other.
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_int_distribution<uint32_t> subnormal(1u, 0x007fffffu);
    std::uniform_int_distribution<uint32_t> nearOne(0x3c000000u, 0x43000000u);
    std::uniform_int_distribution<uint32_t> lowBinades(0x00800000u, 0x20000000u);
    std::uniform_int_distribution<uint32_t> highBinades(0x1f000000u, 0x3f800000u);
    const uint32_t sign[] = {0u, 0x80000000u};
    for (int i = 0; i < 300000; ++i) {
        expectWideMatchesPlain(fromBits(any(bits)), fromBits(any(bits)));
        expectWideMatchesPlain(fromBits(subnormal(bits) | sign[i & 1]),
                               fromBits(nearOne(bits) | sign[(i >> 1) & 1]));
        expectWideMatchesPlain(fromBits(lowBinades(bits)), fromBits(highBinades(bits) | sign[i & 1]));
    }
}

TEST(PairArithmetic, RunsOfProductsAndQuotientsMatchTheFloatOnes) {
    // Runs of every length a group of lanes leaves over, in each lane set
    // this processor runs, every edge class and random bits as the samples,
    // against factors and divisors of every class but NaN (the drive's are
    // clamped parameters' derivations).
    std::mt19937 bits(7u);
    std::vector<float> samples = edgeValues();
    for (int i = 0; i < 2000; ++i) samples.push_back(fromBits(bits()));
    for (const quorv::lane_sets::LaneSet& lanes : quorv::lane_sets::onThisProcessor())
        for (float b : edgeValues()) {
            if (b != b) continue;
            for (std::size_t start = 0, run = 1; start < samples.size(); start += run, run = run % 17 + 1) {
                const auto count = static_cast<int32_t>(std::min(run, samples.size() - start));
                std::vector<float> plainProducts(samples.begin() + start, samples.begin() + start + count);
                std::vector<float> wideProducts = plainProducts, plainQuotients = plainProducts,
                                   wideQuotients = plainProducts;
                lanes.productPlain(plainProducts.data(), count, b);
                lanes.productWide(wideProducts.data(), count, b);
                lanes.quotientPlain(plainQuotients.data(), count, b);
                lanes.quotientWide(wideQuotients.data(), count, b);
                for (int32_t i = 0; i < count; ++i) {
                    const float a = samples[start + static_cast<std::size_t>(i)];
                    if (a != a) continue;  // which NaN comes through is the compiler's to pick
                    ASSERT_EQ(bitsOf(plainProducts[i]), bitsOf(a * b))
                        << a << " * " << b << " in " << lanes.name;
                    ASSERT_EQ(bitsOf(wideProducts[i]), bitsOf(a * b))
                        << a << " * " << b << " in " << lanes.name;
                    ASSERT_EQ(bitsOf(plainQuotients[i]), bitsOf(a / b))
                        << a << " / " << b << " in " << lanes.name;
                    ASSERT_EQ(bitsOf(wideQuotients[i]), bitsOf(a / b))
                        << a << " / " << b << " in " << lanes.name;
                }
            }
        }
}

// Halves away from zero, exactly: below 2^23 a float plus a half is exact in
// double precision, and so is its floor. Some C libraries' roundf get the
// float just below a half wrong, so the library is no reference here; a NaN
// comes out quiet with its payload.
float roundedHalfAway(float x) {
    if (x != x) return fromBits(bitsOf(x) | 0x00400000u);
    if (!(std::fabs(x) < 0x1p23f)) return x;
    const double magnitude = std::floor(std::fabs(static_cast<double>(x)) + 0.5);
    return static_cast<float>(std::copysign(magnitude, static_cast<double>(x)));
}

TEST(PairArithmetic, RoundGoesToTheNearestIntegerWithHalvesAwayFromZero) {
    const struct {
        float x, rounded;
    } known[] = {
        {0.49999997f, 0.0f},
        {-0.49999997f, -0.0f},
        {0.5f, 1.0f},
        {-0.5f, -1.0f},
        {1.5f, 2.0f},
        {2.5f, 3.0f},
        {-2.5f, -3.0f},
        {0.50000006f, 1.0f},
        {8388607.5f, 8388608.0f},
        {-8388606.5f, -8388607.0f},
        {-0.0f, -0.0f},
        {1e-40f, 0.0f},
    };
    for (const auto& k : known) {
        EXPECT_EQ(bitsOf(round(Pair::of(k.x, k.x)).left()), bitsOf(k.rounded)) << k.x;
        EXPECT_EQ(bitsOf(roundedHalfAway(k.x)), bitsOf(k.rounded)) << k.x;
    }

    std::vector<float> values = edgeValues();
    for (float x : {1.4999999f, 8388606.5f, 8388608.0f, 16777215.0f, 2147483648.0f, 3e9f, 65535.5f})
        for (float sign : {1.0f, -1.0f}) values.push_back(sign * x);
    std::mt19937 bits(7u);
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_int_distribution<uint32_t> upTo2To24(0u, 0x4b800000u);
    for (int i = 0; i < 500000; ++i) {
        values.push_back(fromBits(any(bits)));
        values.push_back(fromBits(upTo2To24(bits) | (i & 1 ? 0x80000000u : 0u)));
    }
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const float a = values[i], b = values[i + 1];
        const Pair r = round(Pair::of(a, b));
        ASSERT_EQ(bitsOf(r.left()), bitsOf(roundedHalfAway(a))) << a;
        ASSERT_EQ(bitsOf(r.right()), bitsOf(roundedHalfAway(b))) << b;
    }
}
