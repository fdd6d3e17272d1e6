// The LV2 plugin's binary, loaded from the bundle as a host loads it (and,
// in the Windows build, the DLL under wine): the checks every format passes
// (support/format_playing_tests.h), with controls set on their ports, and
// what is LV2's own: it renders the committed golden streams it can render
// to their digests and stays sound under everything a careless host does
// with its ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/identity.h"
#include "lv2/plugin_host.h"
#include "module_host.h"
#include "support/format_playing_tests.h"
#include "support/golden_streams.h"
#include "support/plugin_reference.h"

using namespace quorv;
using namespace quorv::test;

namespace {

// The static is built on the first call and kept until the process exits, so the binary stays
// loaded while the tests hold descriptors and instances that point into it.
const PluginLibrary& pluginLibrary() {
    static const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    return library;
}

// A fatal failure in SetUp makes gtest skip the test body, so the tests below may use the
// descriptor and the reference library without checking either again.
class Lv2Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The load error is reported before the descriptor is asked for: descriptor() also gives
        // null when the binary did not open, and that alone would not say why.
        ASSERT_TRUE(pluginLibrary().ok()) << pluginLibrary().error();
        ASSERT_NE(pluginLibrary().descriptor(0), nullptr);
        ASSERT_TRUE(library().ok()) << library().error();
    }
    // Static, so that a lambda which captures nothing can call it too.
    static const LV2_Descriptor* descriptor() { return pluginLibrary().descriptor(0); }
};

// The plugin through the typed suite: an instance of the host's, its
// controls on their ports.
struct Lv2 {
    using Instance = PluginInstance;
    static const PluginLibrary& library() { return pluginLibrary(); }
    // LV2 has no largest block to tell: a run may be of any size.
    static std::unique_ptr<Instance> make(double rate, int32_t) {
        return std::make_unique<Instance>(pluginLibrary().descriptor(0), rate);
    }
    static constexpr bool kInstantiatesOnAnyThread = true;
    static constexpr bool kMayPlaySilenceAtARefusedRate = false;
    static std::vector<double> refusedRates() {
        const double nan = std::numeric_limits<double>::quiet_NaN(),
                     inf = std::numeric_limits<double>::infinity();
        return {0.0,    -48000.0, nan, -nan,     inf,   -inf,
                1000.0, 999.0,    1e9, 768000.5, 1e300, std::numeric_limits<double>::denorm_min()};
    }
    static std::vector<double> acceptedRates() { return {1000.5, 8000.0, 44100.0, 768000.0}; }
};

// The golden streams through the plugin: a host sets every control to the
// library's default (the streams are the library's), then the stream's
// values; init again mid-stream is deactivate and activate with the controls
// back at those defaults.
struct PluginTarget {
    const LV2_Descriptor* d;
    // Null until the first init, which is how init tells creating the instance from restarting it.
    std::unique_ptr<PluginInstance> instance;

    // Returns 1 on success and 0 when the plugin refuses the rate, like the exported init. The
    // largest block goes unused, as LV2's instantiate has no such argument here. The rate counts
    // on the first call; a restart keeps the instance and the rate it was created with.
    int32_t init(double sampleRate, int32_t) {
        if (instance == nullptr) {
            instance = std::make_unique<PluginInstance>(d, sampleRate);
            if (!instance->ok()) return 0;
        } else {
            instance->deactivate();
        }
        // The loop ends at kParamCount, so the seed and the bypass, which follow the engine's
        // parameters in the array, are not reset here.
        for (int32_t i = 0; i < kParamCount; ++i)
            instance->controls[static_cast<std::size_t>(i)] = kParamRanges[i].defaultValue;
        instance->activate();
        return 1;
    }
    // Nothing is called in the plugin: the value waits in the array behind the port until a run
    // reads it.
    void setParam(int32_t index, float value) { instance->controls[static_cast<std::size_t>(index)] = value; }
    void process(float* frames, int32_t count) { instance->process(frames, static_cast<uint32_t>(count)); }
    // An LV2 descriptor has no function that reports parameter ranges, so they come from the
    // exported library.
    ParamInfo paramInfo(int32_t index) {
        ParamInfo info{};
        exported().getParamInfo(index, &info);
        return info;
    }
};

}  // namespace

namespace quorv::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Lv2, FormatPlaying, ::Lv2);
}

TEST_F(Lv2Plugin, DescriptorIsTheOnePluginOfTheBinary) {
    EXPECT_STREQ(descriptor()->URI, lv2::kPluginUri);
    // Hosts count up from index 0 until they get null. The largest index is tried as well because
    // it would turn into -1 in a signed comparison and could slip below an upper bound.
    EXPECT_EQ(pluginLibrary().descriptor(1), nullptr);
    EXPECT_EQ(pluginLibrary().descriptor(std::numeric_limits<uint32_t>::max()), nullptr);
    // Null is how a plugin tells the host that it does not offer an extension.
    EXPECT_EQ(descriptor()->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
}

TEST_F(Lv2Plugin, RendersTheGoldenStreamsToTheirCommittedDigests) {
    // Each call returns a target without an instance, so no engine state carries over from one
    // target to the next.
    expectTheGoldenDigests([](const GoldenStream&) { return PluginTarget{descriptor(), nullptr}; });
}

// The latency port holds the frames the output runs behind the input at the
// rate, after every run.
TEST_F(Lv2Plugin, ReportsItsLatencyAtEveryRate) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        PluginInstance instance(descriptor(), rate);
        ASSERT_TRUE(instance.ok());
        instance.activate();
        std::vector<float> audio(2 * 64);
        instance.process(audio.data(), 64);
        EXPECT_EQ(instance.latency, static_cast<float>(plugin::wetPathFrames(rate))) << rate;
    }
}

// A run of no frames, with nothing connected before activate, and after it
// with the outputs on a sentinel, writes no port and moves nothing: the
// instance then plays what a fresh one plays.
TEST_F(Lv2Plugin, RunsOfNoFramesWriteNoPortConnectedOrNot) {
    const std::vector<float> input = testSignal(20000, 6);
    const Settings settings = busySettings(6);
    const std::vector<float> expected = pluginReference(48000.0, settings, input);
    PluginInstance instance(descriptor(), 48000.0);
    ASSERT_TRUE(instance.ok());
    for (const auto& [index, value] : settings) instance.controls[static_cast<std::size_t>(index)] = value;
    instance.run(0);  // nothing connected yet
    instance.activate();
    instance.run(0);
    std::vector<float> sentinel(2, 7.0f);
    instance.connect(lv2::kOutLeft, sentinel.data());
    instance.connect(lv2::kOutRight, sentinel.data() + 1);
    instance.run(0);
    EXPECT_EQ(sentinel, std::vector<float>(2, 7.0f));
    std::vector<float> audio = input;
    instance.process(audio.data(), 20000);
    EXPECT_EQ(difference(audio, expected), "");
}

TEST_F(Lv2Plugin, PlaysSilenceBeforeActivateAndAfterDeactivateAndLeavesTheEngineAlone) {
    const std::vector<float> input = testSignal(20000, 5);
    const std::vector<float> expected = pluginReference(48000.0, {}, input);
    PluginInstance instance(descriptor(), 48000.0);
    ASSERT_TRUE(instance.ok());
    std::vector<float> noise = testSignal(3000, 9);
    instance.process(noise.data(), 3000);  // before activate
    EXPECT_EQ(difference(noise, std::vector<float>(noise.size(), 0.0f)), "");

    instance.activate();
    std::vector<float> audio = input;
    instance.process(audio.data(), 12000);
    instance.deactivate();
    noise = testSignal(3000, 9);
    instance.process(noise.data(), 3000);  // after deactivate
    EXPECT_EQ(difference(noise, std::vector<float>(noise.size(), 0.0f)), "");

    // Activate again starts over from init; the silent runs moved nothing.
    instance.activate();
    audio = input;
    instance.process(audio.data(), 20000);
    EXPECT_EQ(difference(audio, expected), "");
}

TEST_F(Lv2Plugin, UnconnectedPortsReadAsSilenceOrDefaultsAndAreNotWritten) {
    constexpr uint32_t kFrames = 30000;
    const std::vector<float> input = testSignal(kFrames, 7);
    PluginInstance instance(descriptor(), 48000.0);
    ASSERT_TRUE(instance.ok());
    for (int32_t i = 0; i < kParamCount; ++i) instance.connect(lv2::controlPort(i), nullptr);
    instance.activate();
    instance.run(4096);  // nothing connected at all

    // The left input unconnected: silence on the left. The right output
    // unconnected for a while: the engine runs on, so the later output lines
    // up with the library's again.
    instance.activate();
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames, 7.0f), outRight(kFrames, 7.0f);
    for (uint32_t i = 0; i < kFrames; ++i) right[i] = input[2 * i + 1];
    instance.connect(lv2::kInRight, right.data());
    instance.connect(lv2::kOutLeft, outLeft.data());
    instance.run(10000);
    instance.connect(lv2::kOutRight, outRight.data() + 10000);
    instance.connect(lv2::kOutLeft, outLeft.data() + 10000);
    instance.connect(lv2::kInRight, right.data() + 10000);
    instance.run(kFrames - 10000);

    std::vector<float> silentLeft = input;
    for (uint32_t i = 0; i < kFrames; ++i) silentLeft[2 * i] = 0.0f;
    const std::vector<float> expected = pluginReference(48000.0, {}, silentLeft);
    std::vector<float> got(2 * kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        got[2 * i] = outLeft[i];
        got[2 * i + 1] = i < 10000 ? expected[2 * i + 1] : outRight[i];
    }
    EXPECT_EQ(difference(got, expected), "");
    for (uint32_t i = 0; i < 10000; ++i) ASSERT_EQ(outRight[i], 7.0f) << "frame " << i << " was written";
}

TEST_F(Lv2Plugin, InputsAndOutputsMaySharePorts) {
    constexpr uint32_t kFrames = 40000;
    const std::vector<float> input = testSignal(kFrames, 8);
    const std::vector<float> expected = pluginReference(48000.0, {}, input);
    struct Sharing {
        const char* name;
        int outLeft, outRight;  // which input buffer each output shares: 0 left, 1 right
    };
    for (const Sharing sharing : {Sharing{"in place", 0, 1}, Sharing{"crossed", 1, 0}}) {
        PluginInstance instance(descriptor(), 48000.0);
        ASSERT_TRUE(instance.ok());
        instance.activate();
        std::array<std::vector<float>, 2> buffers{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        for (uint32_t i = 0; i < kFrames; ++i) {
            buffers[0][i] = input[2 * i];
            buffers[1][i] = input[2 * i + 1];
        }
        const uint32_t runs[] = {1, 3, 700, 512, 4096, 5000};
        for (uint32_t done = 0, k = 0; done < kFrames; ++k) {
            const uint32_t run = std::min(runs[k % std::size(runs)], kFrames - done);
            instance.connect(lv2::kInLeft, buffers[0].data() + done);
            instance.connect(lv2::kInRight, buffers[1].data() + done);
            instance.connect(lv2::kOutLeft, buffers[static_cast<std::size_t>(sharing.outLeft)].data() + done);
            instance.connect(lv2::kOutRight,
                             buffers[static_cast<std::size_t>(sharing.outRight)].data() + done);
            instance.run(run);
            done += run;
        }
        std::vector<float> got(2 * kFrames);
        for (uint32_t i = 0; i < kFrames; ++i) {
            got[2 * i] = buffers[static_cast<std::size_t>(sharing.outLeft)][i];
            got[2 * i + 1] = buffers[static_cast<std::size_t>(sharing.outRight)][i];
        }
        EXPECT_EQ(difference(got, expected), "") << sharing.name;
    }
}

TEST_F(Lv2Plugin, ControlValuesGoThroughTheClampingOfTheExportedFunctions) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float hostile[] = {
        nan,  inf,  -inf,  1e30f, -1e30f,  -0.0f, std::numeric_limits<float>::denorm_min(),
        -nan, 3.5f, 0.25f, 1e-3f, 1500.0f, 2.0f,  -1.0f};
    const std::vector<float> input = testSignal(3000, 10);

    // Each control in turn holds the next hostile value from the first run
    // on, which the plugin takes as it stands; the library gets the same
    // value after init.
    for (int32_t index = 0; index < kParamCount; ++index) {
        const float value = hostile[static_cast<std::size_t>(index) % std::size(hostile)];
        PluginInstance instance(descriptor(), 48000.0);
        ASSERT_TRUE(instance.ok());
        instance.controls[static_cast<std::size_t>(index)] = value;
        instance.activate();
        std::vector<float> got = input;
        instance.process(got.data(), 3000);
        const std::vector<float> expected = pluginReference(48000.0, {{index, value}}, input);
        EXPECT_EQ(difference(got, expected), "")
            << kParamRanges[static_cast<std::size_t>(index)].name << " = " << value;
        for (float x : got) ASSERT_FALSE(std::isnan(x));
    }
}

TEST_F(Lv2Plugin, EveryActivateStartsOverFromInitWithTheControlsAsTheyStand) {
    const std::vector<float> input = testSignal(30000, 11);
    const Settings settings = busySettings(11);
    const std::vector<float> expected = pluginReference(48000.0, settings, input);

    PluginInstance instance(descriptor(), 48000.0);
    ASSERT_TRUE(instance.ok());
    for (const auto& [index, value] : settings) instance.controls[static_cast<std::size_t>(index)] = value;
    for (int cycle = 0; cycle < 300; ++cycle) {
        instance.activate();
        if (cycle % 10 == 0) {
            std::vector<float> audio = testSignal(700, static_cast<uint32_t>(cycle));
            instance.process(audio.data(), 700);
        }
        instance.deactivate();
    }
    instance.activate();
    std::vector<float> audio = input;
    instance.process(audio.data(), 30000);
    EXPECT_EQ(difference(audio, expected), "");
}

TEST_F(Lv2Plugin, InstancesInterleavedOnOneThreadEachRenderWhatTheyRenderAlone) {
    constexpr int kInstances = 3;
    constexpr uint32_t kFrames = 60000;
    std::vector<std::unique_ptr<PluginInstance>> instances;
    std::vector<std::vector<float>> audio, expected;
    for (int k = 0; k < kInstances; ++k) {
        const Settings settings = busySettings(static_cast<uint32_t>(20 + k));
        audio.push_back(testSignal(kFrames, static_cast<uint32_t>(20 + k)));
        expected.push_back(pluginReference(44100.0, settings, audio.back()));
        instances.push_back(std::make_unique<PluginInstance>(descriptor(), 44100.0));
        ASSERT_TRUE(instances.back()->ok());
        for (const auto& [index, value] : settings)
            instances.back()->controls[static_cast<std::size_t>(index)] = value;
        instances.back()->activate();
    }
    for (uint32_t done = 0; done < kFrames;) {
        const uint32_t count = std::min<uint32_t>(kFrames - done, 1 + done % 900);
        for (int k = 0; k < kInstances; ++k) instances[k]->process(audio[k].data() + 2 * done, count);
        done += count;
    }
    for (int k = 0; k < kInstances; ++k) EXPECT_EQ(difference(audio[k], expected[k]), "") << "instance " << k;
}
