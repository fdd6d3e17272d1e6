// Drive, lowpass and highpass on their own.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/drive_tone.h"
#include "engine/math_functions.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::snapshotWith;
using quorv::test::stageWith;

namespace {

class DriveToneStage : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so filter memory cannot leak from one test
    // into the next.
    Tone::State state;
};

float driven(float drive, float x) {
    Drive stage;
    stage.configure(Drive::Settings::derive(snapshotWith({{kDistortionDrive, drive}})));
    return stage.apply<Plain>(Pair::of(x, x)).left();
}

Tone::Settings toneWith(quorv::test::Changes changes, float sr = 48000.0f) {
    return Tone::Settings::derive(snapshotWith(changes), sr);
}

}  // namespace

TEST_F(DriveToneStage, DriveAtTheDefaultSaturatesHalfToAboutFifteenSixteenths) {
    EXPECT_NEAR(driven(0.2f, 0.5f), 0.9375f, 5e-4f);
    EXPECT_EQ(driven(0.2f, 1.0f), 1.0f);
    EXPECT_EQ(driven(0.2f, -1.0f), -1.0f);
}

TEST_F(DriveToneStage, DriveUpToOneThousandthPassesBitForBit) {
    // The input 3.0 tells a true bypass from a gentle curve: a tanh would hold it below 1.
    for (float drive : {0.0f, 0.0005f, 0.001f})
        for (float x : {0.5f, -0.123456f, 3.0f, 1e-30f}) EXPECT_EQ(driven(drive, x), x) << drive << " " << x;
    // Just above the threshold small signals jump to about 1.32 times.
    EXPECT_NEAR(driven(0.0011f, 0.001f) / 0.001f, 1.32f, 0.01f);
}

TEST_F(DriveToneStage, FullDriveIsTheTangentOfThirteenTimesTheInput) {
    // 1 - tanh(13) is about 1e-11, far below float spacing near 1, so it rounds to exactly 1 and
    // scaling by it changes no bit.
    EXPECT_EQ(fn::tanh(13.0f), 1.0f);
    for (float x : {0.01f, 0.05f, -0.2f, 0.9f}) EXPECT_EQ(driven(1.0f, x), fn::tanh(13.0f * x));
}

TEST_F(DriveToneStage, LowpassAndHighpassInTheirOrderOfOperations) {
    const Tone::Settings setup = toneWith({{kLowpassMuffle, 1000.0f}, {kHighpassRumble, 200.0f}});
    Tone tone = stageWith<Tone>(setup, state);
    float lp = 0.0f, hp = 0.0f, prev = 0.0f;
    for (int32_t i = 0; i < 500; ++i) {
        const float x = std::sin(0.05f * static_cast<float>(i));
        // The comparison below is exact, so this grouping matters: an algebraically equal form
        // could round differently and fail.
        lp = ((lp - x) * setup.lpCoef) + x;
        hp = ((hp + lp) - prev) * setup.hpCoef;
        // Must follow the highpass line, which needs the lowpass output of the frame before.
        prev = lp;
        ASSERT_EQ(tone.apply<Plain>(Pair::of(x, -x)).left(), hp) << i;
    }
    state = tone.state();
    EXPECT_EQ(state.prevIn.left(), state.lp.left());  // both hold the last lowpass output
    EXPECT_EQ(state.prevIn.right(), state.lp.right());
}

TEST_F(DriveToneStage, AConstantInputReachesTheLowpassAndDiesInTheHighpass) {
    const Tone::Settings setup = toneWith({});
    Tone tone = stageWith<Tone>(setup, state);
    float out = 0.0f;
    for (int32_t i = 0; i < 48000; ++i) out = tone.apply<Plain>(Pair::of(0.5f, 0.5f)).left();
    state = tone.state();
    // The error shrinks to about 0.073 of itself per frame, so it drops below float resolution
    // within ten frames.
    EXPECT_EQ(state.lp.left(), 0.5f);
    EXPECT_LT(std::fabs(out), 0.5f * 1e-4f);  // rounding leaves a trace of the offset, no more
    // Settled lowpass: the highpass now falls by b per frame.
    const float next = tone.apply<Plain>(Pair::of(0.5f, 0.5f)).left();
    // Adding and subtracting 0.5 is not a no-op: it rounds away low bits of the tiny output, as
    // the stage does.
    EXPECT_EQ(next, ((out + 0.5f) - 0.5f) * setup.hpCoef);
}

TEST(ToneCoefficients, ExamplesAndTheFrequencyCeiling) {
    // Matches exp(-2π * 20000 / 48000), a 20 kHz cutoff.
    EXPECT_NEAR(toneWith({}, 48000.0f).lpCoef, 0.0729f, 1e-4f);
    EXPECT_NEAR(toneWith({}, 48000.0f).hpCoef, 0.99739f, 1e-5f);
    EXPECT_NEAR(toneWith({}, 44100.0f).lpCoef, 0.0579f, 1e-4f);
    // Here 20 kHz exceeds 0.49 * 32000 = 15680 Hz, so the ceiling applies: exp(-2π * 0.49) =
    // 0.0460, where the unlimited cutoff would give about 0.0197.
    EXPECT_NEAR(toneWith({}, 32000.0f).lpCoef, 0.0460f, 1e-4f);
    // A cutoff exactly at a limit is used unchanged.
    const float limit = 40000.0f * 0.49f;
    EXPECT_EQ(toneWith({{kLowpassMuffle, limit}}, 40000.0f).lpCoef,
              fn::exp((limit * -6.2831855f) / 40000.0f));
}
