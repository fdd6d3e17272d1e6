// The plugin inserted at its defaults, as a host starts every new instance:
// a song comes out at the loudness it went in with, within the tolerance of
// each mix, and leaves a master bus its headroom (tests/support/mixes.h).
// Through the LV2 binary, its every control at the default the plugin
// describes; every format shows and starts with the same defaults, the
// core's rows, as the formats' own tests hold them to.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/controls.h"
#include "lv2/plugin_host.h"
#include "support/loudness.h"
#include "support/mixes.h"

using namespace quorv;
using namespace quorv::test;

namespace {

constexpr double kRate = reference::kReferenceSampleRate;

const PluginLibrary& pluginLibrary() {
    static const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    return library;
}

// The mix through a fresh instance at the plugin's defaults but for the
// given Output Gain, in a host's blocks of 1024 frames.
std::vector<float> played(const TestMix& mix, float outputGain) {
    PluginInstance instance(pluginLibrary().descriptor(0), kRate);
    EXPECT_TRUE(instance.ok());
    if (!instance.ok()) return {};
    instance.controls[kOutputGain] = outputGain;
    instance.activate();
    std::vector<float> audio = mix.samples();
    constexpr uint32_t kBlock = 1024;
    const auto frames = static_cast<uint32_t>(audio.size() / 2);
    for (uint32_t done = 0; done < frames; done += kBlock)
        instance.process(audio.data() + 2 * static_cast<std::size_t>(done), std::min(kBlock, frames - done));
    instance.deactivate();
    return audio;
}

double loudnessAgainstTheInput(const TestMix& mix, const std::vector<float>& audio) {
    return levelOf(audio.data(), audio.size() / 2, kRate).loudnessLufs -
           levelOf(mix.samples().data(), mix.samples().size() / 2, kRate).loudnessLufs;
}

class Defaults : public ::testing::TestWithParam<TestMix> {
protected:
    void SetUp() override { ASSERT_TRUE(pluginLibrary().ok()) << pluginLibrary().error(); }
};

TEST_P(Defaults, MatchTheInputsLoudnessAndLeaveHeadroom) {
    const TestMix& mix = GetParam();
    const std::vector<float> audio = played(mix, plugin::controlRow(kOutputGain).defaultValue);
    ASSERT_FALSE(audio.empty());
    const double difference = loudnessAgainstTheInput(mix, audio);
    const double peak = levelOf(audio.data(), audio.size() / 2, kRate).peakDbfs;
    RecordProperty("loudness_difference_lu", std::to_string(difference));
    RecordProperty("peak_dbfs", std::to_string(peak));
    EXPECT_LE(std::fabs(difference), mix.toleranceLU);
    EXPECT_LE(peak, kPeakCeilingDbfs);
}

// What the plugin's own default for Output Gain mends: at the library's 1,
// the rest of the defaults are far louder than what went in.
TEST_P(Defaults, AtTheLibrarysOutputGainAreFarLouderThanTheInput) {
    const TestMix& mix = GetParam();
    const std::vector<float> audio = played(mix, kParamRanges[kOutputGain].defaultValue);
    ASSERT_FALSE(audio.empty());
    EXPECT_GT(loudnessAgainstTheInput(mix, audio), mix.toleranceLU + 4.0);
}

INSTANTIATE_TEST_SUITE_P(Mixes, Defaults, ::testing::ValuesIn(kTestMixes),
                         [](const auto& info) { return std::string("on_the_") + info.param.name + "_mix"; });

}  // namespace
