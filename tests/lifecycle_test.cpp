// An engine's initialisation and release: accepted arguments, buffer sizes, cleared state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "module/module.h"
#include "support/engine_inspector.h"

using namespace quorv;

namespace {

// Checks both channels, so 2 * frames floats; the index is 64-bit because that product can pass
// INT32_MAX. The signbit test also turns away -0.0f, which compares equal to 0.0f.
bool allZero(const float* buffer, int32_t frames) {
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(frames); ++i)
        if (buffer[i] != 0.0f || std::signbit(buffer[i])) return false;
    return true;
}

}  // namespace

// Each expected capacity is ceil(seconds * rate) + block + 64, with 1.8 seconds for the delay and
// 0.6 for the stutter: at 48000 and 512 that is 86400 + 512 + 64 = 86976 and 28800 + 512 + 64 =
// 29376.
TEST(Init, AcceptedArgumentsAndBufferSizes) {
    Module engine;
    EngineInspector inside(engine);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double sampleRate;
        int32_t maxBlock;
        double acceptedRate;
        int32_t acceptedBlock;
        int32_t delayFrames;
        int32_t stutterCap;
    } cases[] = {
        {48000, 512, 48000, 512, 86976, 29376},
        {44100, 256, 44100, 256, 79700, 26780},
        {96000, 1024, 96000, 1024, 173888, 58688},
        {1000, 0, 48000, 512, 86976, 29376},    // 1000 is not above 1000
        {1000.5, -3, 1000.5, 512, 2377, 1177},  // ceil(1800.9) = 1801, ceil(600.3) = 601
        {nan, 512, 48000, 512, 86976, 29376},
        {-44100, 512, 48000, 512, 86976, 29376},
    };
    // One engine takes all the rows without a release between them, so from the second row on init
    // also replaces live buffers. The row of 1000 and 0 follows 96000 and 1024, which shows that
    // refused arguments fall back to 48000 and 512, not to the values before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        ASSERT_EQ(engine.init(c.sampleRate, c.maxBlock), 1);
        EXPECT_EQ(inside.sampleRate(), c.acceptedRate);
        EXPECT_EQ(inside.maxBlock(), c.acceptedBlock);
        EXPECT_EQ(inside.delayFrames(), c.delayFrames);
        EXPECT_EQ(inside.stutterCap(), c.stutterCap);
        // Fatal, because allZero reads through these pointers.
        ASSERT_NE(inside.delayBuf(), nullptr);
        ASSERT_NE(inside.stutterBuf(), nullptr);
        EXPECT_TRUE(allZero(inside.delayBuf(), inside.delayFrames()));
        EXPECT_TRUE(allZero(inside.stutterBuf(), inside.stutterCap()));
        EXPECT_EQ(inside.running().tape.write, 0);
    }
    engine.release();
}

TEST(Init, ReinitAfterProcessingGivesFreshZeroedBuffers) {
    Module engine;
    EngineInspector inside(engine);
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    // A loud block, eight times as long as the 512 frames given to init, so that the second init
    // has used state to clear.
    std::vector<float> block(2 * 4096, 0.75f);
    engine.process(block.data(), 4096);
    ASSERT_EQ(engine.init(44100.0, 256), 1);
    EXPECT_TRUE(allZero(inside.delayBuf(), inside.delayFrames()));
    EXPECT_TRUE(allZero(inside.stutterBuf(), inside.stutterCap()));
    EXPECT_EQ(inside.running().tape.write, 0);
    engine.release();
}

TEST(Init, SizesThatDoNotFitAFrameCountAreRefused) {
    Module engine;
    EngineInspector inside(engine);
    const double inf = std::numeric_limits<double>::infinity();
    // At 1.3e9 the delay alone is too long: 1.8 * 1.3e9 = 2.34e9 frames, over INT32_MAX. In the
    // last row 86400 and the block add up to exactly INT32_MAX, and the further 64 takes it over.
    struct Case {
        double sampleRate;
        int32_t maxBlock;
    } cases[] = {{inf, 512}, {1.3e9, 512}, {1e300, 512}, {48000, INT32_MAX}, {48000, INT32_MAX - 86400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        // A good init before each refusal, so the null buffer below comes from the refused call
        // and not from an engine that never had one.
        ASSERT_EQ(engine.init(48000.0, 512), 1);
        EXPECT_EQ(engine.init(c.sampleRate, c.maxBlock), 0);
        EXPECT_EQ(inside.delayBuf(), nullptr);
        // Released: processing leaves the block as it was.
        float frame[2] = {0.5f, -0.5f};
        engine.process(frame, 1);
        EXPECT_EQ(frame[0], 0.5f);
        EXPECT_EQ(frame[1], -0.5f);
    }
    engine.release();
}

TEST(Init, CapacityIsComputedInDoublePrecision) {
    EXPECT_EQ(bufferCapacity(1.8, 48000.0, 512), 86976);
    EXPECT_EQ(bufferCapacity(0.6, 1000.5, 512), 1177);
    // The largest count that still fits, and the first that does not.
    EXPECT_EQ(bufferCapacity(1.0, 2147483583.0, 0), INT32_MAX);
    // 2147483583 + 64 is INT32_MAX, so one more frame of block gives 0. A float would round the
    // rate to 2147483520 and let this size through.
    EXPECT_EQ(bufferCapacity(1.0, 2147483583.0, 1), 0);
    EXPECT_EQ(bufferCapacity(1.0, 2147483647.0, 0), 0);
}

TEST(Shutdown, ReleasesBothBuffersAndIsSafeToRepeat) {
    Module engine;
    EngineInspector inside(engine);
    engine.release();  // before any init in this test: nothing to release
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    // Set after init, which puts parameters back to their defaults; 0.8 differs from parameter 0's
    // default of 0.3, so the check below can tell a kept value from a reset one.
    engine.setParam(0, 0.8f);
    engine.release();
    EXPECT_EQ(inside.delayBuf(), nullptr);
    EXPECT_EQ(inside.stutterBuf(), nullptr);
    engine.release();
    EXPECT_EQ(inside.delayBuf(), nullptr);
    EXPECT_EQ(inside.stutterBuf(), nullptr);
    // Capacities and parameters keep their values.
    EXPECT_EQ(inside.delayFrames(), 86976);
    EXPECT_EQ(engine.getParam(0), 0.8f);
    float frame[2] = {0.25f, 0.5f};
    engine.process(frame, 1);
    EXPECT_EQ(frame[0], 0.25f);
    EXPECT_EQ(frame[1], 0.5f);
}
