// Sample hold and bit reduction on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/random.h"
#include "engine/sample_hold.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::snapshotWith;
using quorv::test::stageWith;

namespace {

// Runs the sample hold stage one frame at a time and compares its output exactly with values
// worked out in each test. Settings come from a parameter snapshot, a stage is built from them
// over the fixture's state, and step() decides a frame, then applies it with a gain the test
// supplies. Each test gets a fresh fixture, so counting starts at frame 0; a hold carries on into
// another stage when hold.state() is stored back first.
class SampleHoldStage : public ::testing::Test {
protected:
    SampleHold stage(quorv::test::Changes changes) {
        return stageWith<SampleHold>(SampleHold::Settings::derive(snapshotWith(changes)), state);
    }

    // One frame, with the dropout's gain of that frame.
    Pair step(SampleHold& hold, Pair in, float gain) {
        return hold.apply<Plain>(in, hold.decide(random), gain);
    }

    SampleHold::State state;
    Random random{kRandomSeed};  // the stage draws nothing from it
};

// Every frame has its own value, so a held output tells which frame was captured; i + 1 keeps
// frame 0 from being silent.
Pair ramp(int32_t i) {
    return Pair::of(0.01f * static_cast<float>(i + 1), -0.02f * static_cast<float>(i + 1));
}

}  // namespace

TEST_F(SampleHoldStage, PeriodOnePassesEveryFrameScaledByItsGain) {
    SampleHold hold = stage({});
    for (int32_t i = 0; i < 100; ++i) {
        const float gain = 1.0f - 0.005f * static_cast<float>(i);
        const Pair out = step(hold, ramp(i), gain);
        ASSERT_EQ(out.left(), ramp(i).left() * gain);
        ASSERT_EQ(out.right(), ramp(i).right() * gain);
    }
}

TEST_F(SampleHoldStage, CapturesFallOnEveryPthFrame) {
    struct Case {
        float sampleHold;
        // The period is the parameter rounded to the nearest whole number: 2.49 gives 2, 2.5 gives
        // 3.
        int32_t period;
    } cases[] = {{1.5f, 2}, {2.5f, 3}, {2.49f, 2}, {40.0f, 40}};
    for (const Case& c : cases) {
        state = SampleHold::State{};
        SampleHold hold = stage({{kSampleHold, c.sampleHold}});
        for (int32_t i = 0; i < 200; ++i) {
            // The latest multiple of the period: with period 3, frame 7 still plays frame 6.
            const int32_t captured = i - (i % c.period);
            ASSERT_EQ(step(hold, ramp(i), 1.0f).left(), ramp(captured).left())
                << c.sampleHold << " frame " << i;
        }
    }
}

TEST_F(SampleHoldStage, ThroughADropoutTheOutputStepsInHeldSamplesOfTheGain) {
    SampleHold hold = stage({{kSampleHold, 40.0f}});
    float gain = 1.0f;
    float captureGain = 1.0f;
    for (int32_t i = 0; i < 480; ++i) {
        // A dropout of 240 frames from frame 20, then the recovery.
        gain = ((((i >= 20 && i < 260) ? 0.0f : 1.0f) - gain) * 0.05f) + gain;
        // The gain is held along with the sample: it starts falling at frame 20, but the output
        // stays at 0.5 until the capture at frame 40.
        if (i % 40 == 0) captureGain = gain;
        const Pair constant = Pair::splat(0.5f);
        ASSERT_EQ(step(hold, constant, gain).left(), 0.5f * captureGain) << i;
    }
}

TEST_F(SampleHoldStage, ANewPeriodActsAfterTheRunningCount) {
    {
        SampleHold hold = stage({{kSampleHold, 40.0f}});
        for (int32_t i = 0; i < 10; ++i) step(hold, ramp(i), 1.0f);
        state = hold.state();
    }
    SampleHold hold = stage({{kSampleHold, 1.0f}});
    for (int32_t i = 10; i < 45; ++i) {
        // The count of 40 begun at frame 0 runs out first, then period 1 captures every frame.
        const int32_t captured = i < 40 ? 0 : i;
        ASSERT_EQ(step(hold, ramp(i), 1.0f).left(), ramp(captured).left()) << i;
    }
}

TEST_F(SampleHoldStage, OneBitRoundsToMultiplesOfOneHalf) {
    SampleHold hold = stage({{kBitcrushBits, 1.0f}});
    struct Case {
        float in;
        // Halves round away from zero and nothing is clipped: 1.3 * 2 = 2.6 rounds to 3, giving
        // 1.5.
        float out;
    } cases[] = {{0.25f, 0.5f}, {-0.25f, -0.5f}, {0.2f, 0.0f}, {0.8f, 1.0f}, {1.3f, 1.5f}, {-3.1f, -3.0f}};
    for (const Case& c : cases) EXPECT_EQ(step(hold, Pair::of(c.in, -c.in), 1.0f).left(), c.out) << c.in;
}

TEST_F(SampleHoldStage, BitReductionIsOffFrom15Point9BitsUp) {
    for (float bits : {16.0f, 15.9f}) {
        SampleHold hold = stage({{kBitcrushBits, bits}});
        for (int32_t i = 0; i < 100; ++i) {
            // The right channel's tiny values would expose a grid left on, as the first ones would
            // round to zero.
            const Pair in =
                Pair::of(std::sin(0.37f * static_cast<float>(i)) * 0.9f, 1e-7f * static_cast<float>(i));
            const Pair out = step(hold, in, 1.0f);
            ASSERT_EQ(out.left(), in.left());
            ASSERT_EQ(out.right(), in.right());
        }
    }
    // Just below, the grid of 2^15.8 steps applies.
    const SampleHold::Settings on = SampleHold::Settings::derive(snapshotWith({{kBitcrushBits, 15.8f}}));
    ASSERT_TRUE(on.crushOn);
    SampleHold hold = stageWith<SampleHold>(on, state);
    const float x = 0.123456789f;
    EXPECT_EQ(step(hold, Pair::of(x, x), 1.0f).left(), std::round(x * on.crushLevels) / on.crushLevels);
    // Shows x lies off the grid, so the check above cannot pass with the reduction off.
    EXPECT_NE(std::round(x * on.crushLevels) / on.crushLevels, x);
}
