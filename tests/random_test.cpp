// The random source: the xorshift steps from the seed, and the values it yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/random.h"
#include "module/module.h"
#include "support/engine_inspector.h"

using quorv::Random;

TEST(RandomSource, FirstThreeStepsFromTheSeed) {
    Random random{quorv::kRandomSeed};
    const struct {
        uint32_t state;
        uint32_t k;  // u = k * 2^-24
    } expected[] = {{0x510c4619u, 804377u}, {0xe02e553eu, 3036478u}, {0x7bb98f3au, 12160826u}};
    for (const auto& e : expected) {
        const float u = random.next();
        EXPECT_EQ(random.state, e.state);
        EXPECT_EQ(u, std::ldexp(static_cast<float>(e.k), -24));
    }
}

TEST(RandomSource, ValuesAreExactMultiplesOfTwoToTheMinus24) {
    // The extremes of the 24 kept bits.
    Random low{0};
    EXPECT_EQ(low.next(), 0.0f);
    EXPECT_EQ(low.state, 0u);  // zero is a fixed point, which the seed never reaches
    Random bipolar{quorv::kRandomSeed};
    const float b = bipolar.nextBipolar();
    EXPECT_EQ(b, (std::ldexp(804377.0f, -24) * 2.0f) - 1.0f);
    for (int i = 0; i < 100000; ++i) {
        const float u = bipolar.next();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_EQ(std::ldexp(u, 24), std::floor(std::ldexp(u, 24)));
    }
}

TEST(RandomSource, InitReseeds) {
    quorv::Module engine;
    const quorv::EngineInspector inside(engine);
    EXPECT_EQ(inside.running().random.state, quorv::kRandomSeed);  // before any init too
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    float block[2 * 100] = {};
    engine.process(block, 100);
    EXPECT_NE(inside.running().random.state, quorv::kRandomSeed);
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    EXPECT_EQ(inside.running().random.state, quorv::kRandomSeed);
    engine.release();
}

// Every seed a plugin offers starts the source from a state of its own:
// never 0, where xorshift would stick, and never another seed's, seed 0's
// (the module's own) included. Reseeding leaves the audio running.
TEST(RandomSource, EverySeedStartsFromAStateOfItsOwn) {
    EXPECT_EQ(quorv::seededState(0), quorv::kRandomSeed);
    std::vector<uint32_t> states;
    for (uint32_t seed = 0; seed <= 65535; ++seed) states.push_back(quorv::seededState(seed));
    EXPECT_EQ(std::count(states.begin(), states.end(), 0u), 0);
    std::sort(states.begin(), states.end());
    EXPECT_EQ(std::adjacent_find(states.begin(), states.end()), states.end());

    quorv::Module engine;
    const quorv::EngineInspector inside(engine);
    ASSERT_EQ(engine.init(48000.0, 512), 1);
    float block[2 * 100] = {};
    engine.process(block, 100);
    const uint32_t delayWrite = inside.running().tape.write;
    engine.reseed(7);
    EXPECT_EQ(inside.running().random.state, quorv::seededState(7));
    EXPECT_EQ(inside.running().tape.write, delayWrite);
    engine.release();
}
