// The block frame: the per-block derivations, the output step and the
// guarantees around a processing call.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/frame.h"
#include "engine/math_functions.h"
#include "engine/random.h"
#include "engine/params.h"
#include "quorvanelith.h"
#include "support/streams.h"

using namespace quorv;
using quorv::test::firstDifference;
using quorv::test::processInBlocks;
using quorv::test::testSignal;

namespace {

// The stutter buffer's size matters only to slices longer than any here.
constexpr int32_t kStutterCap = 29376;

ParamSnapshot defaults() { return defaultSnapshot(); }

// The value goes straight into the snapshot, not through wexo_mod_set_param, so the tests can hand
// deriveBlock settings beyond a control's range.
ParamSnapshot with(ParamId id, float value) {
    ParamSnapshot s = defaults();
    s[id] = value;
    return s;
}

// The wexo_mod functions take no instance, so these tests share one module, and each test runs
// between its own init and shutdown.
class Module : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(wexo_mod_init(48000.0, 512), 1); }
    void TearDown() override { wexo_mod_shutdown(); }
};

}  // namespace

TEST(BlockSetup, DerivedValuesAtTheDefaults) {
    const BlockSetup at48 = deriveBlock(defaults(), 48000.0, 86976, kStutterCap);
    EXPECT_EQ(at48.sr, 48000.0f);
    // Intervals are whole frames: 48000 / 4 gives 12000 and 48000 / 3 gives the 16000 below. At
    // 44100 Hz the same rates give 11025 and 14700.
    EXPECT_EQ(at48.stutter.stutterInterval, 12000);
    EXPECT_EQ(at48.stutter.stutterRepeats, 3);
    EXPECT_EQ(at48.tape.warbleInc, 0.6f / 48000.0f);
    EXPECT_EQ(at48.hold.holdPeriod, 1);
    EXPECT_EQ(at48.dirt.crackleProb, 20.0f / 48000.0f);
    EXPECT_EQ(at48.dropout.dropoutInterval, 16000);
    EXPECT_EQ(at48.hold.crushLevels, 65536.0f);
    // 0.38 s at 48000 Hz is 18240 frames; the expected value lies one float step, 1/512, above
    // that, so a change in the order of the arithmetic can fail this check.
    EXPECT_EQ(at48.tape.echoFrames, 18240.001953125f);
    EXPECT_NEAR(at48.tape.darkenCoef, 0.5163123f, 1e-7f);
    EXPECT_NEAR(at48.tone.lpCoef, 0.0729f, 1e-4f);
    EXPECT_NEAR(at48.tone.hpCoef, 0.99739f, 1e-5f);
    EXPECT_EQ(at48.output.dryGain, 0.0f);
    // The longest delay stays three frames below the 86976 passed in.
    EXPECT_EQ(at48.tape.maxDelay, 86973.0f);

    const BlockSetup at44 = deriveBlock(defaults(), 44100.0, 79700, kStutterCap);
    EXPECT_EQ(at44.stutter.stutterInterval, 11025);
    EXPECT_EQ(at44.dropout.dropoutInterval, 14700);
    EXPECT_EQ(at44.tape.echoFrames, 16758.001953125f);
    EXPECT_NEAR(at44.tape.darkenCoef, 0.4869942f, 1e-7f);
    EXPECT_NEAR(at44.tone.lpCoef, 0.0579f, 1e-4f);
}

TEST(BlockSetup, DarkenCoefficientAtItsExtremes) {
    // Both coefficients fit exp(-2 * pi * f / 48000): 0.2700908 is f = 10000 Hz and 0.8773057 is f
    // = 1000 Hz, so more darkening moves the coefficient towards 1.
    EXPECT_NEAR(deriveBlock(with(kGhostEchoDarken, 0.0f), 48000.0, 86976, kStutterCap).tape.darkenCoef,
                0.2700908f, 1e-7f);
    EXPECT_NEAR(deriveBlock(with(kGhostEchoDarken, 1.0f), 48000.0, 86976, kStutterCap).tape.darkenCoef,
                0.8773057f, 1e-7f);
}

TEST(BlockSetup, CutoffsAboveTheCeilingUseFortyNinePercentOfTheRate) {
    const BlockSetup at32 = deriveBlock(defaults(), 32000.0, 57664, kStutterCap);
    const float ceiling = 32000.0f * 0.49f;  // 15680 Hz
    // Without the ceiling, 20000 Hz at this rate would give about 0.0197 instead of 0.0460. The
    // exact comparison also needs the multiplications and the division in this order.
    EXPECT_EQ(at32.tone.lpCoef, fn::exp((ceiling * -6.2831855f) / 32000.0f));
    EXPECT_NEAR(at32.tone.lpCoef, 0.0460f, 1e-4f);
    // The ceiling binds for a 20000 Hz lowpass up to 40816 Hz, not above.
    EXPECT_NE(deriveBlock(defaults(), 40817.0, 80000, kStutterCap).tone.lpCoef,
              fn::exp((40817.0f * 0.49f * -6.2831855f) / 40817.0f));
    // A 2000 Hz highpass meets it only at very low rates.
    const BlockSetup low = deriveBlock(with(kHighpassRumble, 2000.0f), 4000.0, 8000, kStutterCap);
    // The ceiling here is 1960 Hz, just under the 2000 Hz asked for.
    EXPECT_EQ(low.tone.hpCoef, fn::exp(((4000.0f * 0.49f) * -6.2831855f) / 4000.0f));
}

TEST(BlockSetup, WholeNumbersRoundHalvesAwayFromZero) {
    // 2.5 is the telling case: rounding halves to even would give 2, not 3.
    struct Case {
        float value;
        int32_t rounded;
    } cases[] = {{1.0f, 1}, {1.49f, 1}, {1.5f, 2}, {2.49f, 2}, {2.5f, 3}, {8.0f, 8}, {40.0f, 40}};
    for (const Case& c : cases) {
        EXPECT_EQ(deriveBlock(with(kSampleHold, c.value), 48000.0, 86976, kStutterCap).hold.holdPeriod,
                  c.rounded)
            << c.value;
        EXPECT_EQ(
            deriveBlock(with(kStutterRepeats, c.value), 48000.0, 86976, kStutterCap).stutter.stutterRepeats,
            c.rounded);
    }
    // Floors that the parameter ranges never reach.
    EXPECT_EQ(deriveBlock(with(kSampleHold, 0.2f), 48000.0, 86976, kStutterCap).hold.holdPeriod, 1);
    // 48000 / 0.05 would be 960000 frames; 480000 shows the rate held at 0.1 or more. The same
    // floor keeps the dropout rate of 0 below from dividing by zero.
    EXPECT_EQ(deriveBlock(with(kStutterRate, 0.05f), 48000.0, 86976, kStutterCap).stutter.stutterInterval,
              480000);
    EXPECT_EQ(deriveBlock(with(kDropoutRate, 0.0f), 48000.0, 86976, kStutterCap).dropout.dropoutInterval,
              480000);
    // 48000 / 1e9 is far less than one frame, so the interval is held at 1.
    EXPECT_EQ(deriveBlock(with(kStutterRate, 1e9f), 48000.0, 86976, kStutterCap).stutter.stutterInterval, 1);
    // Two levels are one bit's worth, so half a bit counts as one.
    EXPECT_EQ(deriveBlock(with(kBitcrushBits, 0.5f), 48000.0, 86976, kStutterCap).hold.crushLevels, 2.0f);
}

TEST_F(Module, MixZeroGivesTheInputBackAndTheLimitHoldsAtFour) {
    wexo_mod_set_param(kMix, 0.0f);
    std::vector<float> block = testSignal(4096);
    // Samples are interleaved, so these four are the left and right of the first two frames: one
    // pair beyond the limit, one exactly on it.
    block[0] = 10.0f;
    block[1] = -10.0f;
    block[2] = 4.0f;
    block[3] = -4.0f;
    const std::vector<float> input = block;
    processInBlocks(block, {4096});
    EXPECT_EQ(block[0], 4.0f);
    EXPECT_EQ(block[1], -4.0f);
    EXPECT_EQ(block[2], 4.0f);
    EXPECT_EQ(block[3], -4.0f);
    for (std::size_t i = 4; i < block.size(); ++i) ASSERT_EQ(block[i], input[i]) << i;
}

TEST_F(Module, OutputGainZeroSilences) {
    wexo_mod_set_param(kOutputGain, 0.0f);
    std::vector<float> block = testSignal(8192);
    processInBlocks(block, {8192});
    for (float x : block) ASSERT_EQ(x, 0.0f);
}

namespace {

struct Scenario {
    const char* name;
    std::vector<std::pair<ParamId, float>> params;
    std::vector<float> input;
};

// Runs a scenario from a fresh init under the caller's floating-point mode and reports the mode
// found right after processing. The init must restore the defaults, because a scenario sets only
// some controls: the silent tail leaves kMix alone after earlier ones set it to 0 and 0.3.
std::vector<float> processWith(const Scenario& scenario, unsigned callerMode, unsigned* modeAfter) {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(wexo_mod_init(48000.0, 512), 1);
    for (const auto& [id, value] : scenario.params) wexo_mod_set_param(id, value);
    std::vector<float> stream = scenario.input;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(callerMode);
    processInBlocks(stream, {4096});
    *modeAfter = _mm_getcsr();
    // Restored before returning, so the comparisons and later runs do not inherit the mode under
    // test.
    _mm_setcsr(saved);
    return stream;
}

}  // namespace

TEST_F(Module, CallersFloatingPointModeNeitherChangesTheResultNorIsLost) {
    std::vector<float> subnormal = testSignal(8192);
    // A step of three over interleaved samples reaches both channels in turn. 1e-39 lies below the
    // smallest normal float, about 1.18e-38, so denormals-are-zero would read it as 0.
    for (std::size_t i = 0; i < subnormal.size(); i += 3) subnormal[i] = 1e-39f;
    // Signal, then silence: filters, echo and envelopes decay through subnormal values.
    std::vector<float> tail = testSignal(144000);
    // Half a second of signal, then two and a half seconds of silence; the factor 2 turns frames
    // into samples.
    std::fill(tail.begin() + 2 * 24000, tail.end(), 0.0f);
    const Scenario scenarios[] = {
        {"subnormal input", {{kMix, 0.0f}, {kOutputGain, 1.7f}}, subnormal},
        {"rounding", {{kMix, 0.3f}, {kOutputGain, 1.7f}}, subnormal},
        {"silent tail",
         {{kNoiseFloor, 0.0f}, {kCrackleDensity, 0.0f}, {kGhostEchoFeedback, 0.0f}, {kGhostEchoMix, 0.0f}},
         tail},
    };
    // The power-on MXCSR value: round to nearest, subnormals kept, exceptions masked. Building the
    // other modes on it keeps the masks, so an inexact result does not trap.
    constexpr unsigned kDefaultMode = 0x1F80u;
    const unsigned callerModes[] = {
        kDefaultMode | 0x8040u,  // flush-to-zero and denormals-are-zero
        kDefaultMode | 0x6000u,  // round toward zero
        kDefaultMode | 0x2000u,  // round down
    };
    for (const Scenario& scenario : scenarios) {
        unsigned after = 0;
        const std::vector<float> reference = processWith(scenario, kDefaultMode, &after);
        for (unsigned mode : callerModes) {
            const std::vector<float> block = processWith(scenario, mode, &after);
            // The low six bits are sticky exception flags that ordinary arithmetic may set, so
            // only the control bits must match.
            EXPECT_EQ(after & ~0x3Fu, mode) << scenario.name << std::hex << mode;  // status flags aside
            EXPECT_EQ(firstDifference(reference, block), -1) << scenario.name << std::hex << mode;
        }
    }
}
