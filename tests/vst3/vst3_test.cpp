// The VST3 plugin, loaded from its bundle as a VST3 host loads it (the DLL
// under wine in the Windows build): the checks every format passes, with
// controls set as normalised values in the process call's parameter
// changes, and what is the VST3 plugin's own: the normalised values, the
// program list and the bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "preset_file.h"
#include "support/format_plugin_tests.h"
#include "vst3/vst3_host.h"

using namespace quorv;
using namespace quorv::test;

namespace {

struct Vst3 {
    using Instance = Vst3Instance;
    // The framework lists a default as a normalised value worked out in
    // single precision: it may land one float step away once made plain
    // again. The value an instance starts with is the default itself.
    static constexpr double kDefaultShare = 0x1p-23;
    static const Vst3Library& library() {
        static const Vst3Library vst3(QUORVANELITH_VST3_BINARY);
        return vst3;
    }
    static std::unique_ptr<Instance> make(double rate, int32_t maxBlock) {
        return std::make_unique<Instance>(library(), rate, maxBlock);
    }
};

class Vst3Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Vst3::library().ok()) << Vst3::library().error();
        ASSERT_TRUE(library().ok()) << library().error();
    }
};

}  // namespace

namespace quorv::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Vst3, FormatPlugin, ::Vst3);
}

TEST_F(Vst3Plugin, IsOneAudioEffectWithOneStereoBusEachWay) {
    EXPECT_EQ(Vst3::library().className(), kModuleName);
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    v3_component** c = instance.component();
    for (const int32_t direction : {V3_INPUT, V3_OUTPUT}) {
        ASSERT_EQ(v3_cpp_obj(c)->get_bus_count(c, V3_AUDIO, direction), 1);
        v3_bus_info info{};
        ASSERT_EQ(v3_cpp_obj(c)->get_bus_info(c, V3_AUDIO, direction, 0, &info), V3_OK);
        EXPECT_EQ(info.channel_count, 2);
        EXPECT_EQ(info.bus_type, V3_MAIN);
        EXPECT_EQ(v3_cpp_obj(c)->get_bus_count(c, V3_EVENT, direction), 0);
    }
    v3_speaker_arrangement arrangement = 0;
    ASSERT_EQ(v3_cpp_obj(instance.processor())->get_bus_arrangement(instance.processor(), V3_OUTPUT, 0, &arrangement),
              V3_OK);
    EXPECT_EQ(arrangement, static_cast<v3_speaker_arrangement>(V3_SPEAKER_L | V3_SPEAKER_R));
    EXPECT_EQ(v3_cpp_obj(instance.processor())->get_latency_samples(instance.processor()), 0u);
}

// A host keeps normalised values as doubles; each float of a control's range
// a host normalises with the plugin's own conversion comes back as the same
// float: the ends, the default, and values spread over the range.
TEST_F(Vst3Plugin, NormalisedValuesMapBackToTheExactFloat) {
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    for (int32_t id = 0; id < plugin::kEnabled; ++id) {
        const plugin::ControlRow row = plugin::controlRow(id);
        std::vector<float> values = {row.minValue, row.maxValue, row.defaultValue, std::nextafter(row.minValue, 1e9f),
                                     std::nextafter(row.maxValue, -1e9f)};
        for (int k = 1; k < 1000; ++k)
            values.push_back(row.minValue + (row.maxValue - row.minValue) * static_cast<float>(k) / 1000.0f);
        for (const float v : values) {
            const float x = plugin::isIntegerControl(id) ? std::round(v) : v;
            const double n = instance.normalised(id, x);
            ASSERT_GE(n, 0.0);
            ASSERT_LE(n, 1.0);
            ASSERT_EQ(bitsOf(static_cast<float>(instance.plain(id, n))), bitsOf(x)) << row.name << " " << x;
        }
    }
}

// The programs are the factory presets: their names in the order of the
// files, and each, once chosen, sets every parameter of the engine to the
// file's value or the default, leaving the seed and the bypass.
TEST_F(Vst3Plugin, ProgramsAreTheFactoryPresets) {
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    v3_edit_controller** ctrl = instance.controller();
    std::vector<FormatParam> list = instance.paramList();
    const auto program = std::find_if(list.begin(), list.end(), [](const FormatParam& p) { return p.programChange; });
    ASSERT_NE(program, list.end());

    std::vector<std::string> names;
    for (const ParamRange& row : kParamRanges) names.emplace_back(row.name);
    const presets::ParamNames known(names);
    const std::vector<std::string> files = {QUORVANELITH_PRESET_FILES};
    ASSERT_EQ(program->stepCount + 1, static_cast<int32_t>(files.size()));

    instance.set(plugin::kSeed, 77.0);
    instance.set(plugin::kEnabled, 1.0);
    ASSERT_TRUE(instance.activate());
    std::vector<float> audio(2 * 64);
    instance.process(audio.data(), 64);
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::ifstream in(files[k], std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const presets::Preset preset = presets::parsePreset(bytes.str());
        ParamSnapshot expected = defaultSnapshot();
        for (const presets::Assignment& a : preset.assignments) {
            const presets::Resolved r = known.resolve(a.name, a.value);
            expected[static_cast<std::size_t>(r.index)] = r.value;
        }
        const double n = static_cast<double>(k) / static_cast<double>(files.size() - 1);
        v3_str_128 text{};
        ASSERT_EQ(v3_cpp_obj(ctrl)->get_parameter_string_for_value(ctrl, program->id, n, text), V3_OK);
        EXPECT_EQ(fromUtf16(text, 128), preset.name);
        ASSERT_EQ(v3_cpp_obj(ctrl)->set_parameter_normalised(ctrl, program->id, n), V3_OK);
        for (int32_t i = 0; i < kParamCount; ++i)
            EXPECT_EQ(bitsOf(static_cast<float>(instance.value(i))), bitsOf(expected[static_cast<std::size_t>(i)]))
                << preset.name << ": " << kParamRanges[static_cast<std::size_t>(i)].name;
        EXPECT_EQ(instance.value(plugin::kSeed), 77.0);
        EXPECT_EQ(instance.value(plugin::kEnabled), 1.0);
    }
}
