// The dropout on its own: check cadence, dropout length and the gain envelope.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dropout.h"
#include "engine/random.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::snapshotWith;
using quorv::test::stageWith;

namespace {

Dropout::Settings settingsWith(quorv::test::Changes changes, float sr = 48000.0f) {
    return Dropout::Settings::derive(snapshotWith(changes), sr);
}

class DropoutStage : public ::testing::Test {
protected:
    // The gains of `frames` frames run as one block, with the draws they made counted.
    std::vector<float> run(const Dropout::Settings& settings, int32_t frames) {
        Dropout dropout = stageWith<Dropout>(settings, state);
        std::vector<float> gains;
        for (int32_t i = 0; i < frames; ++i) {
            const uint32_t before = random.state;
            gains.push_back(dropout.decide(random).gain);
            if (random.state != before) drawFrames.push_back(static_cast<int32_t>(frameCount));
            ++frameCount;
        }
        state = dropout.state();
        return gains;
    }

    Dropout::State state;
    Random random{kRandomSeed};
    std::vector<int32_t> drawFrames;
    std::size_t frameCount = 0;
};

}  // namespace

TEST(DropoutSettings, FramesPerDropout) {
    struct Case {
        float lengthMs;
        float sr;
        int32_t frames;
    } cases[] = {
        {60.0f, 48000.0f, 2880},    {60.0f, 44100.0f, 2646},
        {5.0f, 44100.0f, 220},       // F = 220.50002, truncated
        {5.0f, 100.0f, 1},           // below one frame
        {5000.0f, 48000.0f, 96000},  // at most two seconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsWith({{kDropoutLength, c.lengthMs}}, c.sr).dropoutFrames, c.frames) << c.lengthMs;
}

TEST_F(DropoutStage, GainStaysExactlyOneUntilTheFirstDropout) {
    for (float g : run(settingsWith({{kDropoutAmount, 0.0f}}), 50000)) ASSERT_EQ(g, 1.0f);
}

TEST_F(DropoutStage, AmountZeroStillDrawsAtEveryCheck) {
    run(settingsWith({{kDropoutAmount, 0.0f}}), 48001);
    EXPECT_EQ(drawFrames, (std::vector<int32_t>{0, 16000, 32000, 48000}));
}

TEST_F(DropoutStage, AmountOneStartsADropoutAtEveryIdleCheck) {
    // Checks every 2400 frames, dropouts of 2880 frames: every other check falls inside one.
    const std::vector<float> gains = run(settingsWith({{kDropoutAmount, 1.0f}, {kDropoutRate, 20.0f}}), 9601);
    EXPECT_EQ(drawFrames, (std::vector<int32_t>{0, 4800, 9600}));
    EXPECT_EQ(gains[0], 0.95f);
    EXPECT_EQ(gains[1], (0.0f - 0.95f) * 0.05f + 0.95f);
    EXPECT_GT(gains[2880], gains[2879]);  // target 0 up to the dropout's last frame, 1 from the next
}

TEST_F(DropoutStage, ACheckOnTheLastFrameOfADropoutDrawsNothing) {
    Dropout::Settings settings = settingsWith({{kDropoutAmount, 1.0f}});
    settings.dropoutInterval = 2879;  // the second check falls on frame 2879, the dropout's last
    run(settings, 6000);
    EXPECT_EQ(drawFrames, (std::vector<int32_t>{0, 5758}));
}

TEST_F(DropoutStage, AOneFrameDropoutDipsTheGainOnceAndNeverBecomesActive) {
    // 1.5 frames per dropout, which the parameter ranges never reach at the usual rates.
    Dropout dropout =
        stageWith<Dropout>(settingsWith({{kDropoutAmount, 1.0f}, {kDropoutLength, 5.0f}}, 300.0f), state);
    EXPECT_EQ(dropout.decide(random).gain, 0.95f);
    state = dropout.state();
    EXPECT_FALSE(state.active);
    EXPECT_EQ(state.framesLeft, 0);
    EXPECT_EQ(dropout.decide(random).gain, ((1.0f - 0.95f) * 0.05f) + 0.95f);
}

TEST_F(DropoutStage, EnvelopeFallsByFivePercentAndSettlesJustBelowOne) {
    const std::vector<float> gains =
        run(settingsWith({{kDropoutAmount, 1.0f}, {kDropoutRate, 0.5f}, {kDropoutLength, 300.0f}}), 96000);
    EXPECT_EQ(gains[0], 0.95f);
    EXPECT_NEAR(gains[19], 0.358f, 1e-3f);
    EXPECT_NEAR(gains[99], 0.0059f, 1e-4f);
    EXPECT_GT(gains[14399], 0.0f);  // never snapped to zero
    // Ten units in the last place below 1, where the step no longer moves it.
    EXPECT_EQ(gains[95999], 0.99999940f);
    EXPECT_EQ(gains[95998], gains[95999]);
    EXPECT_EQ(((1.0f - 0.99999940f) * 0.05f) + 0.99999940f, 0.99999940f);
}

TEST_F(DropoutStage, ADropoutRunningAtTheEndOfABlockContinuesInTheNext) {
    const Dropout::Settings setup = settingsWith({{kDropoutAmount, 1.0f}});
    const std::vector<float> whole = run(setup, 6000);
    state = Dropout::State{};
    random = Random{kRandomSeed};
    std::vector<float> split = run(setup, 1000);
    for (int32_t part = 0; part < 5; ++part) {
        const std::vector<float> more = run(setup, 1000);
        split.insert(split.end(), more.begin(), more.end());
    }
    EXPECT_EQ(split, whole);
}
