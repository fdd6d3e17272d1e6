// The stutter on its own: check cadence, slice lengths, the replay timeline.
#include <gtest/gtest.h>

#include <vector>

#include "engine/random.h"
#include "engine/stutter.h"
#include "support/setup.h"

using namespace quorv;
using quorv::test::kStutterCap48k;
using quorv::test::setupWith;
using quorv::test::snapshotWith;
using quorv::test::stageWith;

namespace {

// The stage as a block runs it, on a buffer of an engine initialised with 48000 Hz and 512 frames.
class StutterStage : public ::testing::Test {
protected:
    // Runs frames [from, to) of a ramp through the stage as one block.
    void run(const BlockSetup& setup, int32_t from, int32_t to) { run(setup.stutter, from, to); }
    void run(const Stutter::Settings& settings, int32_t from, int32_t to) {
        Stutter stutter = stageWith<Stutter>(settings, state, buffer.data());
        for (int32_t i = from; i < to; ++i) {
            out.push_back(stutter.apply(input(i), stutter.decide(random)));
            states.push_back(stateAfter(stutter));
        }
        state = stutter.state();
    }

    // Starts again as after init.
    void restart() {
        state = Stutter::State{};
        out.clear();
        states.clear();
        random = Random{kRandomSeed};
    }

    static Pair input(int32_t i) { return Pair::of(static_cast<float>(i + 1), -static_cast<float>(i + 1)); }

    // Frame i's output was live (true) or came from the slice frame recorded at frame source.
    bool live(int32_t i) const {
        return out[i].left() == input(i).left() && out[i].right() == input(i).right();
    }
    bool replays(int32_t i, int32_t source) const {
        return out[i].left() == input(source).left() && out[i].right() == input(source).right();
    }

    static int32_t stateAfter(const Stutter& stutter) {
        Stutter::State after;
        after = stutter.state();
        return after.mode;
    }

    std::vector<float> buffer = std::vector<float>(2 * static_cast<std::size_t>(kStutterCap48k), 0.0f);
    Stutter::State state;
    Random random{kRandomSeed};
    std::vector<Pair> out;
    std::vector<int32_t> states;
};

}  // namespace

TEST(StutterSlice, LengthsInFrames) {
    struct Case {
        float lengthMs;
        float sr;
        int32_t frames;
    } cases[] = {
        {10.0f, 48000.0f, 480},  // F = 480.0000305
        {120.0f, 48000.0f, 5760},  {120.0f, 44100.0f, 5292},
        {500.0f, 48000.0f, 24000}, {1000.0f, 48000.0f, 29375},  // cut to one less than the buffer holds
        {10.0f, 50.0f, 1},                                      // below one frame
    };
    for (const Case& c : cases) {
        const Stutter::Settings s =
            Stutter::Settings::derive(snapshotWith({{kStutterLength, c.lengthMs}}), c.sr, kStutterCap48k);
        EXPECT_EQ(s.sliceFrames, c.frames) << c.lengthMs << " ms at " << c.sr;
    }
}

TEST_F(StutterStage, AmountOneRecordsReplaysThreeTimesAndStartsAgainAtTheNextIdleCheck) {
    run(setupWith({{kStutterAmount, 1.0f}}), 0, 30000);
    for (int32_t i = 0; i < 5760; ++i) ASSERT_TRUE(live(i)) << i;
    for (int32_t i = 5760; i < 23040; ++i) ASSERT_TRUE(replays(i, (i - 5760) % 5760)) << i;
    for (int32_t i = 23040; i < 29760; ++i) ASSERT_TRUE(live(i)) << i;
    for (int32_t i = 29760; i < 30000; ++i) ASSERT_TRUE(replays(i, 24000 + (i - 29760))) << i;
    EXPECT_EQ(states[5758], StutterCapture);
    EXPECT_EQ(states[5759], StutterRepeat);  // the replay begins on the last recorded frame
    EXPECT_EQ(states[23038], StutterRepeat);
    EXPECT_EQ(states[23039], StutterIdle);
    EXPECT_EQ(states[23999], StutterIdle);
    EXPECT_EQ(states[24000], StutterCapture);
}

TEST_F(StutterStage, ChecksDrawOnlyWhenTheyFindTheStageIdle) {
    const BlockSetup setup = setupWith({{kStutterAmount, 1.0f}});
    Random expected{kRandomSeed};
    Stutter stutter = stageWith<Stutter>(setup.stutter, state, buffer.data());
    for (int32_t i = 0; i < 48000; ++i) {
        stutter.apply(input(i), stutter.decide(random));
        // Checks fall on 0, 12000, 24000, 36000; the one at 12000 finds a replay running.
        if (i == 0 || i == 24000) expected.next();
        ASSERT_EQ(random.state, expected.state) << i;
    }
}

TEST_F(StutterStage, AmountZeroNeverStartsButEveryCheckDraws) {
    const BlockSetup setup = setupWith({{kStutterAmount, 0.0f}, {kStutterRate, 20.0f}});
    run(setup, 0, 24001);
    for (int32_t i = 0; i < 24001; ++i) ASSERT_TRUE(live(i));
    Random expected{kRandomSeed};
    for (int32_t check = 0; check <= 24000; check += 2400) expected.next();
    EXPECT_EQ(random.state, expected.state);
}

TEST_F(StutterStage, RepeatsRoundToWholeReplays) {
    struct Case {
        float repeats;
        int32_t replays;
    } cases[] = {{1.0f, 1}, {1.49f, 1}, {1.5f, 2}, {8.0f, 8}};
    for (const Case& c : cases) {
        restart();
        // Slices of 480 frames, checks every 12000 frames.
        run(setupWith({{kStutterAmount, 1.0f}, {kStutterLength, 10.0f}, {kStutterRepeats, c.repeats}}), 0,
            6000);
        const int32_t end = 480 + c.replays * 480;
        EXPECT_EQ(states[end - 2], StutterRepeat) << c.repeats;
        EXPECT_EQ(states[end - 1], StutterIdle) << c.repeats;
        EXPECT_TRUE(replays(end - 1, 479));
        EXPECT_TRUE(live(end));
    }
}

TEST_F(StutterStage, OneFrameSliceReplaysFromTheNextFrame) {
    // Below two frames per slice, which the parameter ranges never reach.
    const Stutter::Settings settings = Stutter::Settings::derive(
        snapshotWith({{kStutterAmount, 1.0f}, {kStutterLength, 10.0f}}), 50.0f, kStutterCap48k);
    ASSERT_EQ(settings.sliceFrames, 1);  // 0.5 frames per slice
    run(settings, 0, 5);
    EXPECT_EQ(states[0], StutterRepeat);
    EXPECT_TRUE(live(0));
    for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(replays(i, 0)) << i;
    EXPECT_EQ(states[3], StutterIdle);
    EXPECT_TRUE(live(4));
}

TEST_F(StutterStage, RepeatsAreTakenFromTheBlockInWhichTheReplayBegins) {
    const BlockSetup three = setupWith({{kStutterAmount, 1.0f}, {kStutterLength, 10.0f}});
    const BlockSetup five =
        setupWith({{kStutterAmount, 1.0f}, {kStutterLength, 10.0f}, {kStutterRepeats, 5.0f}});
    // Changed while the slice is recorded: the replay uses the new count.
    run(three, 0, 100);
    run(five, 100, 6000);
    EXPECT_EQ(states[480 + 5 * 480 - 1], StutterIdle);
    EXPECT_EQ(states[480 + 5 * 480 - 2], StutterRepeat);

    // Changed during the replay: no effect on it.
    restart();
    run(three, 0, 600);
    run(five, 600, 6000);
    EXPECT_EQ(states[480 + 3 * 480 - 1], StutterIdle);
}

TEST_F(StutterStage, ALongerSliceNeverChangesAfterItStarted) {
    // "Stutter Length" acts when a stutter starts, not while one is recorded.
    run(setupWith({{kStutterAmount, 1.0f}, {kStutterLength, 10.0f}}), 0, 10);
    run(setupWith({{kStutterAmount, 1.0f}, {kStutterLength, 500.0f}}), 10, 2000);
    EXPECT_EQ(state.sliceFrames, 480);
    EXPECT_EQ(states[479], StutterRepeat);
}
