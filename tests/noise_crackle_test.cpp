// Noise floor and crackle on their own.
#include <gtest/gtest.h>

#include "engine/noise_crackle.h"
#include "engine/random.h"
#include "quorvanelith.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::setupWith;

namespace {

class NoiseCrackleStage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(wexo_mod_init(48000.0, 512), 1); }
    void TearDown() override { wexo_mod_shutdown(); }
    Random random{kRandomSeed};
};

}  // namespace

TEST_F(NoiseCrackleStage, NoiseIsTheBipolarDrawScaledPerChannel) {
    NoiseCrackle dirt(setupWith({{kNoiseFloor, 1.0f}, {kCrackleDensity, 0.0f}}));
    Random expected{kRandomSeed};
    for (int32_t i = 0; i < 1000; ++i) {
        const Pair out = dirt.step(Pair::of(0.25f, -0.25f), random);
        const float nL = (expected.nextBipolar() * 1.0f) * 0.06f;
        const float nR = (expected.nextBipolar() * 1.0f) * 0.06f;
        expected.next();  // the crackle test
        ASSERT_EQ(out.left(), nL + 0.25f);
        ASSERT_EQ(out.right(), nR + -0.25f);
        ASSERT_GE(nL, -0.06f);
        ASSERT_LT(nL, 0.06f);
    }
    EXPECT_EQ(random.state, expected.state);
}

TEST_F(NoiseCrackleStage, SilentSettingsStillMakeTheirThreeDraws) {
    NoiseCrackle dirt(setupWith({{kNoiseFloor, 0.0f}, {kCrackleDensity, 0.0f}}));
    Random expected{kRandomSeed};
    for (int32_t i = 0; i < 1000; ++i) {
        const Pair in = Pair::of(0.001f * static_cast<float>(i), -0.3f);
        const Pair out = dirt.step(in, random);
        ASSERT_EQ(out.left(), in.left());
        ASSERT_EQ(out.right(), in.right());
        for (int d = 0; d < 3; ++d) expected.next();
    }
    EXPECT_EQ(random.state, expected.state);
}

TEST_F(NoiseCrackleStage, ANewCrackleReplacesTheOldOneAndDecaysByPointNine) {
    // Density so high that every frame starts a crackle: each frame hears 0.9 times its own impulse.
    BlockSetup every = setupWith({{kNoiseFloor, 0.0f}, {kCrackleIntensity, 0.4f}});
    every.crackleProb = 1.0f;
    NoiseCrackle dirt(every);
    Random expected{kRandomSeed};
    for (int32_t i = 0; i < 100; ++i) {
        const Pair out = dirt.step(Pair::of(0.0f, 0.0f), random);
        for (int d = 0; d < 3; ++d) expected.next();
        const float bL = expected.nextBipolar();
        const float bR = expected.nextBipolar();
        ASSERT_EQ(out.left(), 0.0f + (bL * 0.4f) * 0.9f) << i;
        ASSERT_EQ(out.right(), 0.0f + (bR * 0.4f) * 0.9f) << i;
    }
    dirt.store();
    // Then no new crackles: the tail shrinks by 0.9 per frame and is never snapped to zero.
    BlockSetup none = every;
    none.crackleProb = 0.0f;
    NoiseCrackle tail(none);
    float previous = gCrackleEnvL;
    for (int32_t i = 0; i < 200; ++i) {
        const float now = tail.step(Pair::of(0.0f, 0.0f), random).left();
        ASSERT_EQ(now, previous * 0.9f);
        previous = now;
    }
    EXPECT_NE(previous, 0.0f);
}

TEST_F(NoiseCrackleStage, ZeroIntensityCutsOffAnEarlierTail) {
    gCrackleEnvL = 0.3f;
    gCrackleEnvR = -0.3f;
    BlockSetup setup = setupWith({{kNoiseFloor, 0.0f}, {kCrackleIntensity, 0.0f}});
    setup.crackleProb = 1.0f;
    NoiseCrackle dirt(setup);
    const Pair out = dirt.step(Pair::of(0.5f, 0.5f), random);
    EXPECT_EQ(out.left(), 0.5f);
    EXPECT_EQ(out.right(), 0.5f);
}

TEST(CrackleProbability, IsTheDensityPerFrame) {
    EXPECT_EQ(setupWith({{kCrackleDensity, 200.0f}}).crackleProb, 200.0f / 48000.0f);
    EXPECT_NEAR(setupWith({}).crackleProb, 0.000417f, 1e-6f);
}
