// Noise floor and crackle on their own.
#include <gtest/gtest.h>

#include "engine/noise_crackle.h"
#include "engine/random.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::snapshotWith;
using quorv::test::stageWith;

namespace {

// Tests the noise and crackle stage frame by frame by replaying its random draws. The fixture's
// generator and each test's own start from the same seed, so the expected output can be worked out
// exactly. That makes the draw order part of what is tested: left noise, right noise, the crackle
// test, then left and right impulses if a crackle starts.
NoiseCrackle::Settings settingsWith(quorv::test::Changes changes) {
    return NoiseCrackle::Settings::derive(snapshotWith(changes), 48000.0f);
}

class NoiseCrackleStage : public ::testing::Test {
protected:
    // Each call advances the fixture's generator, so a test must make matching draws from its own
    // for every frame.
    Pair step(NoiseCrackle& dirt, Pair in) { return NoiseCrackle::apply(in, dirt.decide(random)); }

    NoiseCrackle::State state;
    Random random{kRandomSeed};
};

}  // namespace

TEST_F(NoiseCrackleStage, NoiseIsTheBipolarDrawScaledPerChannel) {
    NoiseCrackle dirt =
        stageWith<NoiseCrackle>(settingsWith({{kNoiseFloor, 1.0f}, {kCrackleDensity, 0.0f}}), state);
    Random expected{kRandomSeed};
    for (int32_t i = 0; i < 1000; ++i) {
        const Pair out = step(dirt, Pair::of(0.25f, -0.25f));
        // Keeps this grouping of the factors because the comparison is exact, and another order
        // could round differently.
        const float nL = (expected.nextBipolar() * 1.0f) * 0.06f;
        const float nR = (expected.nextBipolar() * 1.0f) * 0.06f;
        expected.next();  // the crackle test
        ASSERT_EQ(out.left(), nL + 0.25f);
        ASSERT_EQ(out.right(), nR + -0.25f);
        ASSERT_GE(nL, -0.06f);
        ASSERT_LT(nL, 0.06f);
    }
    // Equal states after 1000 frames show that the stage drew exactly three numbers per frame,
    // with none added or skipped.
    EXPECT_EQ(random.state, expected.state);
}

TEST_F(NoiseCrackleStage, SilentSettingsStillMakeTheirThreeDraws) {
    NoiseCrackle dirt =
        stageWith<NoiseCrackle>(settingsWith({{kNoiseFloor, 0.0f}, {kCrackleDensity, 0.0f}}), state);
    Random expected{kRandomSeed};
    for (int32_t i = 0; i < 1000; ++i) {
        const Pair in = Pair::of(0.001f * static_cast<float>(i), -0.3f);
        const Pair out = step(dirt, in);
        ASSERT_EQ(out.left(), in.left());
        ASSERT_EQ(out.right(), in.right());
        for (int d = 0; d < 3; ++d) expected.next();
    }
    EXPECT_EQ(random.state, expected.state);
}

TEST_F(NoiseCrackleStage, ANewCrackleReplacesTheOldOneAndDecaysByPointNine) {
    // Density so high that every frame starts a crackle: each frame hears 0.9 times its own impulse.
    NoiseCrackle::Settings every = settingsWith({{kNoiseFloor, 0.0f}, {kCrackleIntensity, 0.4f}});
    // Set after deriving, because even a density of 200 gives only 200 / 48000, about 0.0042 per
    // frame.
    every.crackleProb = 1.0f;
    NoiseCrackle dirt = stageWith<NoiseCrackle>(every, state);
    Random expected{kRandomSeed};
    for (int32_t i = 0; i < 100; ++i) {
        const Pair out = step(dirt, Pair::of(0.0f, 0.0f));
        for (int d = 0; d < 3; ++d) expected.next();
        const float bL = expected.nextBipolar();
        const float bR = expected.nextBipolar();
        // The decay already applies in the impulse's first frame: a draw of 0.5 gives 0.5 * 0.4 *
        // 0.9 = 0.18. Nothing of the previous envelope is added.
        ASSERT_EQ(out.left(), 0.0f + (bL * 0.4f) * 0.9f) << i;
        ASSERT_EQ(out.right(), 0.0f + (bR * 0.4f) * 0.9f) << i;
    }
    // Hands the last envelope to the next stage, whose tail must continue from it.
    state = dirt.state();
    // Then no new crackles: the tail shrinks by 0.9 per frame and is never snapped to zero.
    NoiseCrackle::Settings none = every;
    none.crackleProb = 0.0f;
    NoiseCrackle tail = stageWith<NoiseCrackle>(none, state);
    float previous = state.env.left();
    for (int32_t i = 0; i < 200; ++i) {
        const float now = step(tail, Pair::of(0.0f, 0.0f)).left();
        ASSERT_EQ(now, previous * 0.9f);
        previous = now;
    }
    // 0.9 to the power 200 is about 7e-10, still far above the smallest float, so a zero here
    // would mean a cutoff.
    EXPECT_NE(previous, 0.0f);
}

TEST_F(NoiseCrackleStage, ZeroIntensityCutsOffAnEarlierTail) {
    state.env = Pair::of(0.3f, -0.3f);
    NoiseCrackle::Settings settings = settingsWith({{kNoiseFloor, 0.0f}, {kCrackleIntensity, 0.0f}});
    settings.crackleProb = 1.0f;
    NoiseCrackle dirt = stageWith<NoiseCrackle>(settings, state);
    // Had the old envelope gone on decaying, the left output would be 0.5 + 0.3 * 0.9 = 0.77.
    const Pair out = step(dirt, Pair::of(0.5f, 0.5f));
    EXPECT_EQ(out.left(), 0.5f);
    EXPECT_EQ(out.right(), 0.5f);
}

TEST(CrackleProbability, IsTheDensityPerFrame) {
    EXPECT_EQ(settingsWith({{kCrackleDensity, 200.0f}}).crackleProb, 200.0f / 48000.0f);
    // The default density is 20, and 20 / 48000 is about 0.000417.
    EXPECT_NEAR(settingsWith({}).crackleProb, 0.000417f, 1e-6f);
}
