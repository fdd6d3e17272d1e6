// The tape delay line on its own: the interpolated read, the modulated
// distance, the ghost echo and its feedback.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/math_functions.h"
#include "engine/random.h"
#include "engine/lane_sets.h"
#include "engine/tape_delay.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::kRing48k;
using quorv::test::setupWith;
using quorv::test::stageWith;

namespace {

// The stage as a block runs it, on a ring of an engine initialised with 48000 Hz and 512 frames.
class TapeDelayStage : public ::testing::Test {
protected:
    // Binds the fixture's state and ring to a stage for one block. The ring is passed as a
    // pointer, so writes show in it at once, while progress such as the write position has to be
    // copied back from tape.state() before a test reads it or starts another block.
    TapeDelay stage(const BlockSetup& setup) { return stageWith<TapeDelay>(setup.tape, state, ring.data()); }

    // One frame: its decisions, where its reads fall, its audio.
    Pair step(TapeDelay& tape, Pair in) {
        // The order is fixed: decide makes the frame's random draws, locate turns those decisions
        // into read positions, and apply reads and writes audio at slot 0 of the run.
        run_.set(0, tape.decide(random));
        tape.locate<lanes::Baseline>(run_, 1);
        return tape.apply<Plain>(in, run_, 0);
    }

    // Runs the stage over inputs as one block and returns the tape signal.
    std::vector<Pair> run(const BlockSetup& setup, const std::vector<Pair>& inputs) {
        // A fresh stage per call, with its state stored at the end, so two calls in a row behave
        // as two consecutive blocks on the same ring.
        TapeDelay tape = stage(setup);
        std::vector<Pair> out;
        out.reserve(inputs.size());
        for (const Pair& in : inputs) out.push_back(step(tape, in));
        state = tape.state();
        return out;
    }

    // Interleaved stereo: frame i lies at 2 * i (left) and 2 * i + 1 (right), hence twice the
    // ring's length in floats.
    std::vector<float> ring = std::vector<float>(2 * static_cast<std::size_t>(kRing48k), 0.0f);
    TapeDelay::State state;
    // A fixed seed, so the tests can pin the generator's exact state after a known number of
    // draws.
    Random random{kRandomSeed};
    TapeDelay::Run run_;
};

// A distinct value for every frame, so an exact match names the frame it came from.
std::vector<Pair> rampInput(int32_t frames) {
    std::vector<Pair> in(static_cast<std::size_t>(frames));
    // No value is zero, so the first input to arrive can't be mistaken for the silence of an empty
    // ring.
    for (int32_t i = 0; i < frames; ++i)
        in[i] = Pair::of(0.001f * static_cast<float>(i + 1), -0.5f - 1e-5f * static_cast<float>(i));
    return in;
}

// A full-scale click on frame 0, then silence; frames must be at least 1.
std::vector<Pair> impulseInput(int32_t frames) {
    std::vector<Pair> in(static_cast<std::size_t>(frames), Pair::of(0.0f, 0.0f));
    in[0] = Pair::of(1.0f, 1.0f);
    return in;
}

}  // namespace

TEST_F(TapeDelayStage, FirstFrameAtTheDefaults) {
    // The ring is still empty, so the output is silence while the input already stands in ring
    // frame 0. The drift has moved 0.002 of the way from zero to its target: -0.5104189 * 0.002 =
    // -0.0010208.
    const Pair out = run(setupWith({}), {Pair::of(0.3f, -0.7f)})[0];
    EXPECT_EQ(out.left(), 0.0f);
    EXPECT_EQ(out.right(), 0.0f);
    EXPECT_EQ(random.state, 0xe02e553eu);  // flutter and drift target: two draws
    EXPECT_EQ(state.driftCounter, 12000);
    EXPECT_NEAR(state.driftTarget, -0.5104189f, 5e-8f);
    EXPECT_NEAR(state.driftValue, -0.0010208f, 5e-8f);
    EXPECT_EQ(state.driftValue, state.driftTarget * 0.002f);
    EXPECT_EQ(state.write, 1);
    EXPECT_EQ(ring[0], 0.3f);
    EXPECT_EQ(ring[1], -0.7f);
}

TEST_F(TapeDelayStage, FlutterDrawsEveryFrameAndDriftEveryQuarterSecond) {
    // Both amounts are zero, yet the draws must still be made, or the random sequence would depend
    // on the settings.
    const BlockSetup setup = setupWith({{kFlutterAmount, 0.0f}, {kPitchDrift, 0.0f}});
    TapeDelay tape = stage(setup);
    Random expected{kRandomSeed};
    for (int32_t frame = 0; frame < 24001; ++frame) {
        step(tape, Pair::of(0.0f, 0.0f));
        expected.next();
        // A quarter second is 12000 frames at 48 kHz, so frames 0, 12000 and 24000 draw twice:
        // 24004 draws over the 24001 frames.
        if (frame % 12000 == 0) expected.next();
        ASSERT_EQ(random.state, expected.state) << "frame " << frame;
    }
}

TEST_F(TapeDelayStage, InterpolatedReadAtExactDistances) {
    // Each sample holds its own index, so frame f reads as 2f and 2f + 1: write 5000 less distance
    // 2400 gives frame 2600, read as 5200 and 5201.
    for (int32_t k = 0; k < 2 * kRing48k; ++k) ring[k] = static_cast<float>(k);
    struct Case {
        int32_t write;
        float distance;
        int32_t frame;  // read alone, with weight 1
    } cases[] = {
        {5000, 2400.0f, 2600},
        {100, 2400.0f, kRing48k - 2300},
        {7, 1.0f, 6},
        {0, 1.0f, kRing48k - 1},
        // w - 384.0000305 wraps to just below the ring's length and rounds to it: frame 0.
        {384, 384.0000305f, 0},
        {0, 384.0000305f, kRing48k - 384},
    };
    const TapeDelay tape = stage(setupWith({}));
    TapeDelay::Reads reads;
    for (const Case& c : cases) {
        tape.locateOne(reads, 0, c.write, c.distance);
        // The plain and the wide read must agree on the same located position.
        for (const Pair value : {tape.read<Plain>(reads, 0), tape.read<Wide>(reads, 0)}) {
            EXPECT_EQ(value.left(), static_cast<float>(2 * c.frame)) << c.write << " " << c.distance;
            EXPECT_EQ(value.right(), static_cast<float>(2 * c.frame + 1));
        }
    }
    // Halfway between two frames.
    tape.locateOne(reads, 0, 10, 2.5f);
    // 10 - 2.5 = 7.5, so frames 7 and 8, whose left samples are 14 and 16, weigh a half each.
    const Pair half = tape.read<Plain>(reads, 0);
    EXPECT_EQ(half.left(), (14.0f * 0.5f) + (16.0f * 0.5f));
}

TEST_F(TapeDelayStage, WithoutModulationTheFirstInputArrivesExactlyOnFrame384) {
    const BlockSetup setup = setupWith({{kWarbleDepth, 0.0f}, {kFlutterAmount, 0.0f}, {kPitchDrift, 0.0f}});
    // Float rounding puts the 8 ms distance slightly above 384 frames. The input still arrives
    // whole on frame 384, because the wrapped position rounds to frame 0.
    EXPECT_EQ((((0.0f + TapeDelay::kBaseDelayMs) + 0.0f) + 0.0f) * 0.001f * 48000.0f, 384.0000305f);
    // 400 frames end long before the default echo returns, so the output is the tape's read alone
    // and can be compared exactly.
    const std::vector<Pair> in = rampInput(400);
    const std::vector<Pair> out = run(setup, in);
    for (int32_t i = 0; i < 384; ++i) {
        ASSERT_EQ(out[i].left(), 0.0f) << i;
        ASSERT_EQ(out[i].right(), 0.0f) << i;
    }
    EXPECT_EQ(out[384].left(), in[0].left());
    EXPECT_EQ(out[384].right(), in[0].right());
}

TEST_F(TapeDelayStage, AnImpulseReturnsThroughTheDarkenedEcho) {
    const BlockSetup setup = setupWith({});
    // 380 ms at 48 kHz, with float rounding in the last digits.
    EXPECT_EQ(setup.tape.echoFrames, 18240.001953125f);
    TapeDelay tape = stage(setup);
    Pair out{};
    for (int32_t frame = 0; frame <= 18240; ++frame) {
        out = step(tape, frame == 0 ? Pair::of(1.0f, 1.0f) : Pair::of(0.0f, 0.0f));
        // One frame earlier the echo must still be exactly zero: interpolation may not leak the
        // click ahead of its time.
        if (frame == 18239) {
            state = tape.state();
            ASSERT_EQ(state.echo.left(), 0.0f);
        }
    }
    state = tape.state();
    // The darkening filter starts from zero, so its first output is the click times 1 -
    // darkenCoef. The tape's own copy passed thousands of frames ago, which leaves the output as
    // this echo times the mix of 0.25.
    EXPECT_EQ(state.echo.left(), 1.0f - setup.tape.darkenCoef);
    EXPECT_NEAR(state.echo.left(), 0.4836877f, 5e-8f);
    EXPECT_EQ(out.left(), state.echo.left() * 0.25f);
    EXPECT_EQ(out.right(), state.echo.right() * 0.25f);
    EXPECT_NEAR(out.left(), 0.1209219f, 5e-8f);
}

TEST_F(TapeDelayStage, EchoTime50ReadsExactly2400FramesBack) {
    const BlockSetup setup = setupWith({{kGhostEchoTime, 50.0f},
                                        {kGhostEchoDarken, 0.0f},
                                        {kGhostEchoFeedback, 0.0f},
                                        {kGhostEchoMix, 1.0f}});
    EXPECT_EQ(setup.tape.echoFrames, 2400.0f);
    // Writes frames 0 to 2399 only; the last read falls one frame before the click and finds
    // silence. The next run carries on at frame 2400.
    run(setup, impulseInput(2400));
    EXPECT_EQ(state.echo.left(), 0.0f);
    // On frame 2400 the impulse is read alone, with weight 1.
    run(setup, {Pair::of(0.0f, 0.0f)});
    // The factor 1 - darkenCoef stays in the expected value even with the darken control at 0.
    EXPECT_EQ(state.echo.left(), 1.0f - setup.tape.darkenCoef);
    EXPECT_EQ(state.echo.right(), 1.0f - setup.tape.darkenCoef);
}

TEST_F(TapeDelayStage, WithoutFeedbackEveryRingFrameHoldsItsInputAlone) {
    const BlockSetup setup = setupWith({{kGhostEchoFeedback, 0.0f}, {kGhostEchoTime, 50.0f}});
    // 6000 frames outlast the 2400 of the echo, so any feedback would show in the ring from frame
    // 2400 on.
    const std::vector<Pair> in = rampInput(6000);
    run(setup, in);
    for (int32_t i = 0; i < 6000; ++i) {
        ASSERT_EQ(ring[2 * i], in[i].left()) << i;
        ASSERT_EQ(ring[2 * i + 1], in[i].right()) << i;
    }
}

TEST_F(TapeDelayStage, FeedbackWritesTheDarkenedEchoBackIntoTheRing) {
    // Mix 0: the echo is not heard directly, yet it still feeds the ring.
    const BlockSetup setup = setupWith({{kGhostEchoTime, 50.0f}, {kGhostEchoMix, 0.0f}});
    // 2401 frames, so that the last one, frame 2400, is where the click returns and is written
    // back at the default feedback of 0.35 on top of a silent input.
    run(setup, impulseInput(2401));
    const float echo = 1.0f - setup.tape.darkenCoef;
    EXPECT_EQ(ring[2 * 2400], (0.35f * echo) + 0.0f);
    EXPECT_EQ(ring[0], 1.0f);
}

TEST_F(TapeDelayStage, DeepFastWarbleHoldsTheDistanceAtOneFrameNearTheTroughs) {
    // The 15 ms depth exceeds the 8 ms base delay, so around each trough the distance would turn
    // negative and is held at one frame. One warble cycle at 8 Hz is 6000 frames; 8 + 15 * sin
    // drops below one frame near 212 degrees, which is about frame 3535.
    const BlockSetup setup =
        setupWith({{kWarbleDepth, 15.0f}, {kWarbleRate, 8.0f}, {kFlutterAmount, 0.0f}, {kPitchDrift, 0.0f}});
    const std::vector<Pair> in = rampInput(6000);
    const std::vector<Pair> out = run(setup, in);
    int32_t first = -1;
    int32_t held = 0;
    for (int32_t i = 1; i < 6000; ++i) {
        // At a distance of one frame the output is exactly the input before it; the echo is still
        // silent within these 6000 frames.
        const bool previousInput = out[i].left() == in[i - 1].left() && out[i].right() == in[i - 1].right();
        if (previousInput && first < 0) first = i;
        held += previousInput ? 1 : 0;
    }
    EXPECT_EQ(first, 3535);
    EXPECT_GT(held, 50);  // a long run, not a coincidence
}

TEST_F(TapeDelayStage, ARunLocatesEachFrameAsThatFrameAlone) {
    // Runs as the chain takes them, four frames side by side, against each
    // frame located by itself: distances clamped at both ends, positions
    // that wrap below zero and round up to the ring's length, write
    // positions that wrap within the run, the echo at its extremes.
    const struct Case {
        BlockSetup setup;
        int32_t write;
    } cases[] = {
        {setupWith({}), 0},
        {setupWith({}), kRing48k - 37},
        {setupWith({{kWarbleDepth, 15.0f}, {kFlutterAmount, 1.0f}, {kPitchDrift, 1.0f}}), 3},
        {setupWith({{kWarbleDepth, 15.0f}, {kWarbleRate, 8.0f}, {kFlutterAmount, 1.0f}}), kRing48k - 1},
        {setupWith({{kGhostEchoTime, 1500.0f}}), 100},
        {setupWith(
             {{kGhostEchoTime, 50.0f}, {kFlutterAmount, 0.0f}, {kWarbleDepth, 0.0f}, {kPitchDrift, 0.0f}}),
         384},
    };
    // Compares bits, since == would let 0 and -0 pass as equal.
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    // Shared by all rounds, so each one gets new phases and decisions.
    Random draws{0x5eed1234u};
    for (const Case& c : cases)
        for (const lane_sets::LaneSet& lanes : lane_sets::onThisProcessor())
            for (int32_t count : {1, 3, 4, 5, 63, TapeDelay::kRunFrames}) {
                SCOPED_TRACE(lanes.name);
                // Set before the stage is built, which starts from this state.
                state.write = c.write;
                state.warblePhase = draws.next();
                TapeDelay tape = stage(c.setup);
                TapeDelay::Run run;
                for (int32_t i = 0; i < count; ++i) run.set(i, tape.decide(draws));
                // Kept because locate overwrites run.warble with the sine of each phase, and the
                // check below needs the original decisions.
                const TapeDelay::Run decided = run;
                lanes.locate(tape, run, count, TapeDelay::Moving{});
                TapeDelay::Reads tapeAlone, echoAlone;
                for (int32_t i = 0; i < count; ++i) {
                    // From kRing48k - 37 the write position reaches 0 at i = 37, inside the longer
                    // runs.
                    const int32_t write = (c.write + i) % kRing48k;
                    const float sine = fn::sin(TapeDelay::warbleArgument(decided.warble[i]));
                    ASSERT_TRUE(same(run.warble[i], sine)) << "frame " << i << " of " << count;
                    tape.locateOne(tapeAlone, i, write,
                                   tape.tapeDistance(c.setup.tape.warbleDepth, sine, decided.jitterMs[i],
                                                     decided.driftMs[i]));
                    // The echo's distance is one value for the whole block, unlike the tape's,
                    // which changes with each frame's decisions.
                    tape.locateOne(echoAlone, i, write, c.setup.tape.echoDistance);
                    for (const auto& [located, alone] :
                         {std::pair{&run.tape, &tapeAlone}, std::pair{&run.echo, &echoAlone}}) {
                        ASSERT_EQ(located->at[i], alone->at[i]) << "frame " << i << " of " << count;
                        ASSERT_EQ(located->next[i], alone->next[i]) << "frame " << i << " of " << count;
                        // Positions are stored once per frame, but weights once per channel, so
                        // frame i owns lanes 2 * i and 2 * i + 1.
                        for (int32_t lane = 2 * i; lane < 2 * i + 2; ++lane) {
                            ASSERT_TRUE(same(located->keep[lane], alone->keep[lane])) << "frame " << i;
                            ASSERT_TRUE(same(located->frac[lane], alone->frac[lane])) << "frame " << i;
                        }
                    }
                }
            }
}
