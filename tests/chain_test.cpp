// The whole chain end to end: the draws of a frame in their order, the
// stutter timeline they lead to, and the guarantees hosts rely on over long
// busy streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "module/module.h"
#include "engine/random.h"
#include "support/engine_inspector.h"
#include "support/streams.h"

using namespace quorv;
using quorv::test::firstDifference;
using quorv::test::processInBlocks;
using quorv::test::testSignal;

namespace {

constexpr int32_t kTenSeconds = 480000;

// Every stage busy: stutters, dropouts and crackles firing, hold, crush and drive on.
const std::vector<std::pair<ParamId, float>> kBusy = {
    {kStutterAmount, 0.8f},    {kStutterRate, 8.0f},     {kStutterLength, 60.0f},
    {kWarbleDepth, 9.0f},      {kFlutterAmount, 0.6f},   {kPitchDrift, 0.7f},
    {kBitcrushBits, 8.5f},     {kSampleHold, 3.0f},      {kNoiseFloor, 0.2f},
    {kCrackleDensity, 150.0f}, {kDropoutAmount, 0.5f},   {kDropoutRate, 10.0f},
    {kDropoutLength, 40.0f},   {kDistortionDrive, 0.6f}, {kGhostEchoFeedback, 0.8f},
    {kLowpassMuffle, 9000.0f}, {kHighpassRumble, 80.0f}, {kMix, 0.8f},
};

void initBusy(Module& engine) {
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    for (const auto& [id, value] : kBusy) engine.setParam(id, value);
}

float draw(uint32_t& state) {
    Random r{state};
    const float u = r.next();
    state = r.state;
    return u;
}

class WholeChain : public ::testing::Test {
protected:
    void TearDown() override { engine.release(); }
    Module engine;
    EngineInspector inside{engine};
};

}  // namespace

TEST_F(WholeChain, TheFirstDefaultFrameMakesSevenDrawsInOrder) {
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    uint32_t state = kRandomSeed;
    draw(state);                               // flutter
    draw(state);                               // drift target: the counter starts at 0
    EXPECT_GE(draw(state), 0.3f);              // stutter trigger, 0.7248...: no capture
    EXPECT_NEAR(draw(state), 0.5142f, 1e-4f);  // dropout trigger: no dropout
    draw(state);                               // noise left
    draw(state);                               // noise right
    EXPECT_NEAR(draw(state), 0.1451f, 1e-4f);  // crackle test: no impulse
    EXPECT_EQ(state, 0xba2529d0u);

    float frame[2] = {0.5f, -0.5f};
    engine.process(frame, 1);
    EXPECT_EQ(inside.running().random.state, 0xba2529d0u);
    EXPECT_EQ(inside.running().stutter.mode, StutterIdle);
}

TEST_F(WholeChain, DefaultStutterTimelineAt48k) {
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    const std::vector<float> input = testSignal(90000);
    std::vector<int32_t> captureStarts;
    int32_t firstReplayOutput = -1, idleAgain = -1;
    int32_t previous = StutterIdle;
    for (int32_t i = 0; i < 90000; ++i) {
        float frame[2] = {input[2 * i], input[2 * i + 1]};
        engine.process(frame, 1);
        if (previous != StutterCapture && inside.running().stutter.mode == StutterCapture)
            captureStarts.push_back(i);
        if (previous == StutterRepeat && firstReplayOutput < 0) firstReplayOutput = i;
        if (previous == StutterRepeat && inside.running().stutter.mode == StutterIdle && idleAgain < 0)
            idleAgain = i + 1;
        previous = inside.running().stutter.mode;
    }
    EXPECT_EQ(captureStarts, (std::vector<int32_t>{12000, 36000, 60000, 84000}));
    EXPECT_EQ(firstReplayOutput, 17760);
    EXPECT_EQ(idleAgain, 35040);
}

TEST_F(WholeChain, AnyBlockSplitGivesTheSameBits) {
    const std::vector<float> input = testSignal(kTenSeconds);
    initBusy(engine);
    std::vector<float> whole = input;
    processInBlocks(whole, {kTenSeconds}, engine);

    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int32_t> size(1, 5000);  // beyond maxBlock too
    std::vector<int32_t> anySizes(4000);
    for (int32_t& s : anySizes) s = size(rng);
    // Runs of one-frame blocks, which hear a chunk decided ahead a frame at
    // a time, broken by blocks that hear the rest of it or more.
    const int32_t mixed[] = {1, 1, 1, 1, 1, 2, 3, 63, 64, 65, 700};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(mixed) - 1);
    std::vector<int32_t> shortSizes(60000);
    for (int32_t& s : shortSizes) s = mixed[pick(rng)];
    for (const std::vector<int32_t>& sizes : {anySizes, shortSizes}) {
        initBusy(engine);
        std::vector<float> split = input;
        processInBlocks(split, sizes, engine);
        EXPECT_EQ(firstDifference(whole, split), -1)
            << "blocks of " << sizes[0] << ", " << sizes[1] << " ...";
    }
}

TEST_F(WholeChain, ReinitReproducesTheStreamFromItsStart) {
    const std::vector<float> input = testSignal(kTenSeconds, 3);
    initBusy(engine);
    std::vector<float> first = input;
    processInBlocks(first, {512}, engine);
    // Other audio in other blocks, and a control the second run leaves at
    // its default: init forgets both.
    std::vector<float> other = testSignal(30000, 7);
    processInBlocks(other, {333}, engine);
    engine.setParam(kWarbleRate, 7.5f);
    initBusy(engine);
    std::vector<float> second = input;
    processInBlocks(second, {512}, engine);
    EXPECT_EQ(firstDifference(first, second), -1);
}

TEST_F(WholeChain, EmptyCallsInBetweenChangeNothing) {
    const std::vector<float> input = testSignal(kTenSeconds, 5);
    initBusy(engine);
    std::vector<float> plain = input;
    processInBlocks(plain, {700}, engine);

    initBusy(engine);
    std::vector<float> interrupted = input;
    float spare[2] = {1.0f, 1.0f};
    for (int32_t done = 0; done < kTenSeconds; done += 700) {
        engine.process(interrupted.data() + 2 * static_cast<std::size_t>(done),
                       std::min(700, kTenSeconds - done));
        engine.process(nullptr, 700);
        engine.process(spare, 0);
        engine.process(spare, -1);
        engine.process(spare, INT32_MIN);
    }
    EXPECT_EQ(spare[0], 1.0f);
    EXPECT_EQ(spare[1], 1.0f);
    EXPECT_EQ(firstDifference(plain, interrupted), -1);
}

TEST_F(WholeChain, AParameterSetBetweenBlocksActsFromTheNextBlockOn) {
    const std::vector<float> input = testSignal(kTenSeconds, 9);
    constexpr int32_t kSplit = 240000;
    initBusy(engine);
    std::vector<float> plain = input;
    processInBlocks(plain, {kSplit}, engine);

    initBusy(engine);
    std::vector<float> changed = input;
    engine.process(changed.data(), kSplit);
    engine.setParam(kOutputGain, 0.7f);
    engine.process(changed.data() + 2 * kSplit, kSplit);
    EXPECT_EQ(firstDifference(plain, changed), 2 * kSplit);
}

// Each block decides the first frames of the next one ahead; a change
// between blocks takes them back, so what follows it must not depend on how
// the stream before it was cut into blocks.
TEST_F(WholeChain, AChangeBetweenBlocksActsAloneWhateverTheBlocksBefore) {
    struct Case {
        const char* name;
        void (*change)(Module&);
    };
    const Case cases[] = {
        {"warble rate", [](Module& e) { e.setParam(kWarbleRate, 7.5f); }},
        {"stutter", [](Module& e) { e.setParam(kStutterAmount, 1.0f), e.setParam(kStutterRate, 20.0f); }},
        {"dropout", [](Module& e) { e.setParam(kDropoutAmount, 1.0f), e.setParam(kDropoutRate, 20.0f); }},
        {"crackle", [](Module& e) { e.setParam(kCrackleDensity, 200.0f); }},
        {"seed", [](Module& e) { e.reseed(12345); }},
    };
    constexpr int32_t kSplit = 48000;
    const std::vector<float> input = testSignal(2 * kSplit, 13);
    // The first part as one block, or as blocks that leave 1, 3, 64 or 65 frames decided ahead.
    const std::vector<std::vector<int32_t>> before = {{kSplit}, {1}, {3, 1000, 64}, {65, 2, 1}};
    for (const Case& c : cases) {
        std::vector<std::vector<float>> outs;
        for (const std::vector<int32_t>& sizes : before) {
            initBusy(engine);
            std::vector<float> stream = input;
            std::vector<float> first(stream.begin(), stream.begin() + 2 * kSplit);
            processInBlocks(first, sizes, engine);
            c.change(engine);
            std::vector<float> second(stream.begin() + 2 * kSplit, stream.end());
            processInBlocks(second, {512}, engine);
            first.insert(first.end(), second.begin(), second.end());
            outs.push_back(first);
        }
        for (std::size_t k = 1; k < outs.size(); ++k)
            EXPECT_EQ(firstDifference(outs[0], outs[k]), -1) << c.name << ", blocks before #" << k;
    }
}

TEST_F(WholeChain, BusyOutputStaysWithinTheLimitAndFinite) {
    initBusy(engine);
    std::vector<float> stream = testSignal(kTenSeconds, 11);
    for (float& x : stream) x *= 4.0f;  // far beyond full scale
    processInBlocks(stream, {512}, engine);
    for (float x : stream) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LE(std::fabs(x), 4.0f);
    }
}

namespace {

struct DecayRun {
    std::vector<float> out;
    bool sawPlain = false;  // a block ended with the plain operations chosen
    bool sawWide = false;
};

// Processes the stream in 512-frame blocks the way the module does, but with
// the choice of operations given.
DecayRun runDecay(const std::vector<std::pair<ParamId, float>>& params, std::vector<float> stream,
                  Multiplies multiplies) {
    Module engine;
    EngineInspector inside(engine);
    EXPECT_EQ(engine.init(48000.0, 512), 1);
    for (const auto& [id, value] : params) engine.setParam(id, value);
    DecayRun run;
    const auto frames = static_cast<int32_t>(stream.size() / 2);
    for (int32_t done = 0; done < frames; done += 512) {
        const int32_t count = std::min(512, frames - done);
        inside.process(stream.data() + 2 * static_cast<std::ptrdiff_t>(done), count, multiplies);
        (inside.wideFramesLeft() > 0 ? run.sawWide : run.sawPlain) = true;
    }
    run.out = std::move(stream);
    engine.release();
    return run;
}

}  // namespace

// Decaying signals take the chain through the subnormal values, where the
// module switches to multiplies worked out in double precision and back.
// Whichever way they are worked out, the stream is the same to the bit.
TEST_F(WholeChain, TheWayMultipliesAreWorkedOutNeverChangesABit) {
    // A second of signal, then silence: the echo decays below 2^-100 after
    // about 5 s, and with feedback above a half the ring keeps subnormal
    // values for good.
    std::vector<float> fading = testSignal(12 * 48000, 5);
    std::fill(fading.begin() + 2 * 48000, fading.end(), 0.0f);
    // Signal throughout, with two-second dropouts fading the gain to subnormal values and back.
    const std::vector<float> steady = testSignal(10 * 48000, 6);
    const struct {
        const char* name;
        std::vector<std::pair<ParamId, float>> params;
        const std::vector<float>& stream;
    } cases[] = {
        {"echo tail",
         {{kNoiseFloor, 0.0f}, {kCrackleDensity, 0.0f}, {kGhostEchoFeedback, 0.6f}, {kGhostEchoTime, 50.0f}},
         fading},
        {"crushed echo tail",
         {{kNoiseFloor, 0.0f},
          {kCrackleDensity, 0.0f},
          {kGhostEchoFeedback, 0.6f},
          {kGhostEchoTime, 50.0f},
          {kBitcrushBits, 12.0f},
          {kSampleHold, 2.0f},
          {kDistortionDrive, 0.0f}},
         fading},
        {"long dropouts",
         {{kNoiseFloor, 0.0f}, {kDropoutAmount, 1.0f}, {kDropoutRate, 0.3f}, {kDropoutLength, 2000.0f}},
         steady},
    };
    for (const auto& c : cases) {
        const DecayRun asNeeded = runDecay(c.params, c.stream, Multiplies::AsNeeded);
        EXPECT_TRUE(asNeeded.sawPlain && asNeeded.sawWide) << c.name << ": both ways should have run";
        EXPECT_EQ(firstDifference(asNeeded.out, runDecay(c.params, c.stream, Multiplies::AlwaysPlain).out),
                  -1)
            << c.name;
        EXPECT_EQ(firstDifference(asNeeded.out, runDecay(c.params, c.stream, Multiplies::AlwaysWide).out), -1)
            << c.name;
    }
}
