// The packed sin and tanh (engine/precise_lanes.h) give the scalar
// functions' bits, on every path this processor runs: the chain's arguments
// densely, floats of every kind by bit pattern, the special values and the
// arguments the scalar functions send their long way, in runs of every
// length a group of lanes can leave over, in place and apart. The exhaustive
// check over every float is `mathcheck --lanes`.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/lane_sets.h"
#include "engine/precise_math.h"

using quorv::lane_sets::LaneSet;

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kSample = 1 << 21;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

struct Xorshift {
    uint32_t state = 0x6c8e9cf5u;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() & 0xffffffu) * 0x1p-24f; }
};

struct Function {
    const char* name;
    float (*scalar)(float);
    void (*LaneSet::*each)(const float*, float*, int32_t);
};
const Function kSin{"sin", quorv::precise::sin, &LaneSet::sinEach};
const Function kTanh{"tanh", quorv::precise::tanh, &LaneSet::tanhEach};

// The arguments whose packed result differs from the scalar one, the first
// few reported. Runs start at every offset and end at every length modulo
// the widest group, so each lane position and each left-over count is met.
int mismatches(const Function& f, const std::vector<float>& args, const LaneSet& lanes) {
    int wrong = 0;
    std::vector<float> out(args.size()), inPlace;
    for (std::size_t start = 0, run = 1; start < args.size(); start += run, run = run % 37 + 1) {
        const auto count = static_cast<int32_t>(std::min(run, args.size() - start));
        (lanes.*f.each)(args.data() + start, out.data() + start, count);
        inPlace.assign(args.begin() + static_cast<std::ptrdiff_t>(start),
                       args.begin() + static_cast<std::ptrdiff_t>(start) + count);
        (lanes.*f.each)(inPlace.data(), inPlace.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            const float x = args[start + static_cast<std::size_t>(i)];
            const uint32_t expected = bitsOf(f.scalar(x));
            const uint32_t apart = bitsOf(out[start + static_cast<std::size_t>(i)]);
            const uint32_t here = bitsOf(inPlace[static_cast<std::size_t>(i)]);
            if (apart == expected && here == expected) continue;
            if (++wrong <= 5)
                ADD_FAILURE() << f.name << " on " << lanes.name << "(" << std::hexfloat << x << "): scalar "
                              << std::hex << expected << ", packed " << apart << ", in place " << here;
        }
    }
    return wrong;
}

std::vector<float> specialValues() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    return {0.0f,
            -0.0f,
            tiny,
            -tiny,
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            inf,
            -inf,
            nan,
            -nan,
            std::bit_cast<float>(0x7f800001u),
            std::bit_cast<float>(0xffbfffffu),
            1.0f,
            -1.0f,
            kPi,
            kPi + kPi,
            0x1p13f,
            std::nextafter(0x1p13f, 0.0f),
            -0x1p13f,
            9830.3984375f,
            0x1p-6f,
            std::nextafter(0x1p-6f, 0.0f),
            10.0f,
            std::nextafter(10.0f, 11.0f),
            -10.0f,
            13.0f,
            1e30f};
}

std::vector<float> anyFloats(int count) {
    Xorshift rng;
    std::vector<float> v(static_cast<std::size_t>(count));
    for (float& x : v) x = std::bit_cast<float>(rng.next());
    return v;
}

// Arguments of every kind mixed within runs, so that lanes taking the scalar
// function's long way sit beside lanes that do not.
std::vector<float> mixed(std::vector<float> common) {
    const std::vector<float> special = specialValues();
    for (std::size_t i = 0; i < common.size(); i += 7) common[i] = special[(i / 7) % special.size()];
    return common;
}

}  // namespace

TEST(PackedSin, GivesTheScalarBitsOnTheWarbleArguments) {
    // (p + p) * pi as the tape delay forms it, for phases spread over [0, 1).
    Xorshift rng;
    std::vector<float> args(kSample);
    for (float& x : args) {
        const float p = rng.unit();
        x = (p + p) * kPi;
    }
    for (const LaneSet& lanes : quorv::lane_sets::onThisProcessor())
        EXPECT_EQ(mismatches(kSin, args, lanes), 0) << lanes.name;
}

TEST(PackedTanh, GivesTheScalarBitsOnDriveArguments) {
    // Audio-level samples times every drive factor, 1 to 13.
    Xorshift rng;
    std::vector<float> args(kSample);
    for (float& x : args) x = (rng.unit() * 2.4f - 1.2f) * (1.0f + 12.0f * rng.unit());
    for (const LaneSet& lanes : quorv::lane_sets::onThisProcessor())
        EXPECT_EQ(mismatches(kTanh, args, lanes), 0) << lanes.name;
}

TEST(PackedMath, GivesTheScalarBitsOnFloatsOfEveryKind) {
    const std::vector<float> args = mixed(anyFloats(kSample));
    for (const LaneSet& lanes : quorv::lane_sets::onThisProcessor()) {
        EXPECT_EQ(mismatches(kSin, args, lanes), 0) << lanes.name;
        EXPECT_EQ(mismatches(kTanh, args, lanes), 0) << lanes.name;
    }
}

TEST(PackedMath, GivesTheScalarBitsOnSpecialValuesAndTheRangesEdges) {
    std::vector<float> args = specialValues();
    // Every float near the edges where the scalar functions change their way:
    // sin's short reduction (2^13), tanh's pieces (2^-6) and its cut at 10.
    for (float edge : {0x1p13f, 0x1p-6f, 10.0f, 1.0f})
        for (uint32_t d = 0; d < 512; ++d)
            for (float sign : {1.0f, -1.0f}) {
                args.push_back(sign * std::bit_cast<float>(bitsOf(edge) - d));
                args.push_back(sign * std::bit_cast<float>(bitsOf(edge) + d));
            }
    for (const LaneSet& lanes : quorv::lane_sets::onThisProcessor()) {
        EXPECT_EQ(mismatches(kSin, args, lanes), 0) << lanes.name;
        EXPECT_EQ(mismatches(kTanh, args, lanes), 0) << lanes.name;
    }
}
