// What an engine's init leaves behind when an allocation fails. Built with calloc wrapped,
// so that a test can make the next allocations of the module fail.
#include <gtest/gtest.h>

#include <cstdlib>

#include "module/module.h"
#include "engine/random.h"
#include "support/engine_inspector.h"

namespace {
// Allocations to let through before failing; negative lets every one through.
int gAllowedAllocations = -1;
}  // namespace

extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
    if (gAllowedAllocations == 0) return nullptr;
    if (gAllowedAllocations > 0) --gAllowedAllocations;
    return __real_calloc(count, size);
}

using namespace quorv;

namespace {

class InitFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.init(48000.0, 512), 1);
        float block[2 * 64] = {};
        for (float& x : block) x = 0.5f;
        engine.process(block, 64);
        engine.setParam(0, 0.9f);
        rngBefore = inside.running().random.state;
    }
    void TearDown() override {
        gAllowedAllocations = -1;
        engine.release();
    }
    int32_t initFailingAfter(int allowed, double sampleRate, int32_t maxBlock) {
        gAllowedAllocations = allowed;
        const int32_t result = engine.init(sampleRate, maxBlock);
        gAllowedAllocations = -1;
        return result;
    }
    Module engine;
    EngineInspector inside{engine};
    uint32_t rngBefore = 0;
};

}  // namespace

TEST_F(InitFailure, DelayLineAllocationFails) {
    const float* oldStutter = inside.stutterBuf();
    EXPECT_EQ(initFailingAfter(0, 44100.0, 256), 0);
    EXPECT_EQ(inside.delayBuf(), nullptr);
    // Already new: rate, block, delay capacity and every parameter.
    EXPECT_EQ(inside.sampleRate(), 44100.0);
    EXPECT_EQ(inside.maxBlock(), 256);
    EXPECT_EQ(inside.delayFrames(), 79700);
    EXPECT_EQ(engine.getParam(0), 0.3f);
    // As before: the stutter buffer, its capacity and the running state.
    EXPECT_EQ(inside.stutterBuf(), oldStutter);
    EXPECT_EQ(inside.stutterCap(), 29376);
    EXPECT_EQ(inside.running().random.state, rngBefore);
}

TEST_F(InitFailure, StutterBufferAllocationFails) {
    EXPECT_EQ(initFailingAfter(1, 44100.0, 256), 0);
    ASSERT_NE(inside.delayBuf(), nullptr);
    EXPECT_EQ(inside.running().tape.write, 0);
    for (int32_t i = 0; i < 2 * inside.delayFrames(); ++i) ASSERT_EQ(inside.delayBuf()[i], 0.0f);
    EXPECT_EQ(inside.stutterBuf(), nullptr);
    EXPECT_EQ(inside.stutterCap(), 26780);
    EXPECT_EQ(inside.running().random.state, rngBefore);
}

TEST_F(InitFailure, ProcessingAfterAFailedInitDoesNothing) {
    ASSERT_EQ(initFailingAfter(1, 48000.0, 512), 0);
    float frame[2] = {0.125f, -0.25f};
    engine.process(frame, 1);
    EXPECT_EQ(frame[0], 0.125f);
    EXPECT_EQ(frame[1], -0.25f);
    EXPECT_EQ(inside.running().random.state, rngBefore);
    // A later successful init makes the module ready again.
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    EXPECT_EQ(inside.running().random.state, kRandomSeed);
}
