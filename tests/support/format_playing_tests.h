// The checks every plugin format's binary passes while it plays, written
// once over a host of the format and instantiated by each format's test:
// LV2 and LADSPA (tests/lv2/plugin_test.cpp, tests/ladspa/descriptor_test.cpp)
// as well as VST3 and CLAP (format_plugin_tests.h adds what their framework's
// state and parameter list carry). A Format names its Instance, loads its
// library and makes instances:
//   static const Library& library();          // ok() and error()
//   static std::unique_ptr<Instance> make(double sampleRate, int32_t maxBlock);
//   static constexpr bool kInstantiatesOnAnyThread;  // LV2 and LADSPA: yes
//   static std::vector<double> refusedRates(), acceptedRates();
//   static constexpr bool kMayPlaySilenceAtARefusedRate;  // rather than refuse it
// and an Instance offers ok, activate (true when active), deactivate, set
// (a control by the plugin core's id, in the format's plain value, taken by
// the next process call) and process (interleaved, in place; a call of no
// frames connects nothing).
//
// The reference is the exported library initialised with the rate and a
// largest block of 512, processing blocks of 512 (support/plugin_reference.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "core/controls.h"
#include "module_host.h"
#include "support/plugin_reference.h"
#include "support/streams.h"

namespace quorv::test {

template <class Format>
class FormatFixture : public ::testing::Test {
protected:
    using Instance = typename Format::Instance;

    void SetUp() override {
        ASSERT_TRUE(Format::library().ok()) << Format::library().error();
        ASSERT_TRUE(library().ok()) << library().error();
    }

    // A fresh instance, active, with the settings given through the format.
    static std::unique_ptr<Instance> playing(double rate, const Settings& settings,
                                             int32_t maxBlock = 1 << 16) {
        auto instance = Format::make(rate, maxBlock);
        EXPECT_TRUE(instance->ok());
        if (!instance->ok()) return nullptr;
        for (const auto& [index, value] : settings) instance->set(index, value);
        EXPECT_TRUE(instance->activate());
        return instance;
    }

    // The instance's process calls, in runs whose sizes cycle through runSizes.
    static void processInRuns(Instance& instance, std::vector<float>& audio,
                              const std::vector<int32_t>& runSizes) {
        struct Runs {
            Instance& instance;
            void process(float* frames, int32_t count) {
                instance.process(frames, static_cast<uint32_t>(count));
            }
        } runs{instance};
        processInBlocks(audio, runSizes, runs);
    }

    // The same through a fresh instance, in runs whose sizes cycle through runSizes.
    static std::vector<float> render(double rate, const Settings& settings, std::vector<float> audio,
                                     const std::vector<int32_t>& runSizes) {
        const int32_t largest = *std::max_element(runSizes.begin(), runSizes.end());
        auto instance = playing(rate, settings, std::max(largest, plugin::kMaxBlock));
        if (instance == nullptr) return {};
        processInRuns(*instance, audio, runSizes);
        instance->deactivate();
        return audio;
    }
};

template <class Format>
class FormatPlaying : public FormatFixture<Format> {};

TYPED_TEST_SUITE_P(FormatPlaying);

// At the defaults and at busy settings, whatever the sizes of the host's
// runs, one of them the whole stream.
TYPED_TEST_P(FormatPlaying, MatchesTheLibraryWhateverTheHostsBlockSizes) {
    const std::vector<float> input = testSignal(110250, 3);
    for (const Settings& settings : {Settings{}, busySettings(4)}) {
        const std::vector<float> expected = pluginReference(44100.0, settings, input);
        for (const std::vector<int32_t>& runs : std::vector<std::vector<int32_t>>{
                 {1}, {256}, {512}, {513}, {4096}, {110250}, {1, 1000, 3, 700, 20000}})
            EXPECT_EQ(difference(this->render(44100.0, settings, input, runs), expected), "")
                << (settings.empty() ? "defaults, " : "busy, ") << "runs of " << runs[0]
                << (runs.size() > 1 ? " and others" : "");
    }
}

// Rates the engine would replace or could not hold: refused, or (where the
// format lets an instance exist) played as silence rather than the wrong
// pitch; and the rates it can play are taken.
TYPED_TEST_P(FormatPlaying, RefusesRatesTheEngineWouldReplaceOrCouldNotHold) {
    for (const double rate : TypeParam::refusedRates()) {
        SCOPED_TRACE(rate);
        auto instance = TypeParam::make(rate, 4000);
        if (!instance->ok()) continue;
        EXPECT_TRUE(TypeParam::kMayPlaySilenceAtARefusedRate) << "taken";
        instance->activate();
        std::vector<float> audio = testSignal(4000, 2);
        instance->process(audio.data(), 4000);
        EXPECT_EQ(difference(audio, std::vector<float>(audio.size(), 0.0f)), "");
    }
    for (const double rate : TypeParam::acceptedRates())
        EXPECT_TRUE(TypeParam::make(rate, 4000)->ok()) << rate;
}

// A call of no frames, before the first one that has any, moves nothing
// and takes nothing: settings given after it are taken as they stand by the
// first call with frames, as if it had not been. A million frames in one
// call are the library's.
TYPED_TEST_P(FormatPlaying, ZeroFramesDoNothingAndAMillionFramesAreOneCall) {
    constexpr uint32_t kMillion = 1000000;
    const std::vector<float> input = testSignal(kMillion, 6);
    const Settings settings = busySettings(6);
    const std::vector<float> expected = pluginReference(48000.0, settings, input);
    auto instance = this->playing(48000.0, Settings{}, static_cast<int32_t>(kMillion));
    ASSERT_NE(instance, nullptr);
    std::vector<float> sentinel(2, 7.0f);
    instance->process(sentinel.data(), 0);
    EXPECT_EQ(sentinel, std::vector<float>(2, 7.0f));
    for (const auto& [index, value] : settings) instance->set(index, value);
    std::vector<float> audio = input;
    instance->process(audio.data(), kMillion);
    EXPECT_EQ(difference(audio, expected), "");
}

// As a host runs them, each processing on a thread of its own: made, set up
// and activated on the host's main thread where the format asks it (VST3,
// CLAP), on the thread that plays it where the format allows that.
TYPED_TEST_P(FormatPlaying, SixteenInstancesOnSixteenThreadsEachRenderWhatTheyRenderAlone) {
    using Instance = typename TestFixture::Instance;
    constexpr int kThreads = 16;
    constexpr int32_t kFrames = 48000;
    std::vector<std::vector<float>> audio, expected;
    std::vector<Settings> settings;
    std::vector<std::unique_ptr<Instance>> instances(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        settings.push_back(busySettings(static_cast<uint32_t>(100 + t)));
        audio.push_back(testSignal(kFrames, static_cast<uint32_t>(100 + t)));
        expected.push_back(pluginReference(48000.0, settings.back(), audio.back()));
        if (!TypeParam::kInstantiatesOnAnyThread) {
            instances[static_cast<std::size_t>(t)] = this->playing(48000.0, settings.back(), 1000 + 37 * t);
            ASSERT_NE(instances[static_cast<std::size_t>(t)], nullptr);
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto& instance = instances[static_cast<std::size_t>(t)];
            if (instance == nullptr)
                instance = this->playing(48000.0, settings[static_cast<std::size_t>(t)], 1000 + 37 * t);
            if (instance != nullptr)
                this->processInRuns(*instance, audio[t], {1 + t, 64, 512, 1000 + 37 * t});
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(instances[static_cast<std::size_t>(t)], nullptr) << "thread " << t;
        instances[static_cast<std::size_t>(t)]->deactivate();
        EXPECT_EQ(difference(audio[t], expected[t]), "") << "thread " << t;
    }
}

REGISTER_TYPED_TEST_SUITE_P(FormatPlaying, MatchesTheLibraryWhateverTheHostsBlockSizes,
                            RefusesRatesTheEngineWouldReplaceOrCouldNotHold,
                            ZeroFramesDoNothingAndAMillionFramesAreOneCall,
                            SixteenInstancesOnSixteenThreadsEachRenderWhatTheyRenderAlone);

}  // namespace quorv::test
