// The VST3 plugin, loaded from its bundle as a VST3 host loads it (the DLL
// under wine in the Windows build): the checks every format passes, with
// controls set as normalised values in the process call's parameter
// changes, and what is the VST3 plugin's own: the normalised values, the
// program list and the bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "preset_file.h"
#include "support/format_plugin_tests.h"
#include "vst3/vst3_host.h"

using namespace quorv;
using namespace quorv::test;

namespace {

struct Vst3 : quorv::test::FrameworkFormat {
    using Instance = Vst3Instance;
    static const Vst3Library& library() {
        static const Vst3Library vst3(QUORVANELITH_VST3_BINARY);
        return vst3;
    }
    static std::unique_ptr<Instance> make(double rate, int32_t maxBlock) {
        return std::make_unique<Instance>(library(), rate, maxBlock);
    }
};

// A factory preset as its file says: its name and every engine parameter,
// the file's value or the default.
struct FactoryPreset {
    std::string name;
    ParamSnapshot values;
};
std::vector<FactoryPreset> factoryPresets() {
    std::vector<std::string> names;
    for (const ParamRange& row : kParamRanges) names.emplace_back(row.name);
    const presets::ParamNames known(names);
    std::vector<FactoryPreset> list;
    for (const std::string& file : std::vector<std::string>{QUORVANELITH_PRESET_FILES}) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const presets::Preset preset = presets::parsePreset(bytes.str());
        FactoryPreset entry{preset.name, defaultSnapshot()};
        for (const presets::Assignment& a : preset.assignments) {
            const presets::Resolved r = known.resolve(a.name, a.value);
            entry.values[static_cast<std::size_t>(r.index)] = r.value;
        }
        list.push_back(entry);
    }
    return list;
}

Settings settingsOf(const ParamSnapshot& values) {
    Settings settings;
    for (int32_t i = 0; i < kParamCount; ++i) settings.emplace_back(i, values[static_cast<std::size_t>(i)]);
    return settings;
}

FormatParam programParam(const Vst3Instance& instance) {
    const std::vector<FormatParam> list = instance.paramList();
    const auto program =
        std::find_if(list.begin(), list.end(), [](const FormatParam& p) { return p.programChange; });
    EXPECT_NE(program, list.end());
    return program != list.end() ? *program : FormatParam{};
}

// The value a saved state holds for the control of that symbol.
float stateValue(const std::vector<char>& state, const std::string& symbol) {
    const std::string text(state.begin(), state.end());
    const std::string key = '\0' + symbol + '\0';
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::numeric_limits<float>::quiet_NaN();
    return std::strtof(text.c_str() + at + key.size(), nullptr);
}

class Vst3Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Vst3::library().ok()) << Vst3::library().error();
        ASSERT_TRUE(library().ok()) << library().error();
    }
};

}  // namespace

namespace quorv::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Vst3, FormatPlaying, ::Vst3);
INSTANTIATE_TYPED_TEST_SUITE_P(Vst3, FormatPlugin, ::Vst3);
}  // namespace quorv::test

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
    ASSERT_EQ(v3_cpp_obj(instance.processor())
                  ->get_bus_arrangement(instance.processor(), V3_OUTPUT, 0, &arrangement),
              V3_OK);
    EXPECT_EQ(arrangement, static_cast<v3_speaker_arrangement>(V3_SPEAKER_L | V3_SPEAKER_R));
}

// A host keeps normalised values as doubles; each float of a control's range
// a host normalises with the plugin's own conversion comes back as the same
// float: the ends, the default, and values spread over the range.
TEST_F(Vst3Plugin, NormalisedValuesMapBackToTheExactFloat) {
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    for (int32_t id = 0; id < plugin::kEnabled; ++id) {
        const plugin::ControlRow row = plugin::controlRow(id);
        std::vector<float> values = {row.minValue, row.maxValue, row.defaultValue,
                                     std::nextafter(row.minValue, 1e9f), std::nextafter(row.maxValue, -1e9f)};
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
    const FormatParam program = programParam(instance);
    const std::vector<FactoryPreset> presets = factoryPresets();
    ASSERT_EQ(program.stepCount + 1, static_cast<int32_t>(presets.size()));

    instance.set(plugin::kSeed, 77.0);
    instance.set(plugin::kEnabled, 1.0);
    ASSERT_TRUE(instance.activate());
    std::vector<float> audio(2 * 64);
    instance.process(audio.data(), 64);
    for (std::size_t k = 0; k < presets.size(); ++k) {
        const double n = static_cast<double>(k) / static_cast<double>(presets.size() - 1);
        v3_str_128 text{};
        ASSERT_EQ(v3_cpp_obj(ctrl)->get_parameter_string_for_value(ctrl, program.id, n, text), V3_OK);
        EXPECT_EQ(fromUtf16(text, 128), presets[k].name);
        ASSERT_EQ(v3_cpp_obj(ctrl)->set_parameter_normalised(ctrl, program.id, n), V3_OK);
        for (int32_t i = 0; i < kParamCount; ++i)
            EXPECT_EQ(bitsOf(static_cast<float>(instance.value(i))),
                      bitsOf(presets[k].values[static_cast<std::size_t>(i)]))
                << presets[k].name << ": " << kParamRanges[static_cast<std::size_t>(i)].name;
        EXPECT_EQ(instance.value(plugin::kSeed), 77.0);
        EXPECT_EQ(instance.value(plugin::kEnabled), 1.0);
    }
}

// A program chosen on the controller reaches the processor as a host passes
// edits on: the controller reports each value the program moved as an edit
// (begun, performed, ended) and asks for no restart, which a host may wait
// on under the lock it holds while it sets the program. The processor then
// plays the preset.
TEST_F(Vst3Plugin, AChosenProgramIsToldToTheHostValueByValue) {
    const std::vector<FactoryPreset> presets = factoryPresets();
    const std::vector<float> input = testSignal(20000, 29);
    for (const std::size_t k : {std::size_t{0}, presets.size() - 1}) {
        SCOPED_TRACE(presets[k].name);
        Vst3ComponentHandler handler;
        Vst3Instance instance(Vst3::library(), 48000.0);
        ASSERT_TRUE(instance.ok());
        instance.attach(handler);
        v3_edit_controller** ctrl = instance.controller();
        const double n = static_cast<double>(k) / static_cast<double>(presets.size() - 1);
        ASSERT_EQ(v3_cpp_obj(ctrl)->set_parameter_normalised(ctrl, programParam(instance).id, n), V3_OK);
        EXPECT_EQ(handler.restarts, 0);
        std::size_t moved = 0;
        for (int32_t i = 0; i < kParamCount; ++i)
            moved += presets[k].values[i] != kParamRanges[i].defaultValue;
        EXPECT_EQ(handler.edits.size(), moved);
        EXPECT_EQ(handler.begins, static_cast<int>(moved));
        EXPECT_EQ(handler.ends, static_cast<int>(moved));

        ASSERT_TRUE(instance.activate());
        instance.forward(handler);
        std::vector<float> audio = input;
        for (int32_t done = 0; done < 20000; done += 500) instance.process(audio.data() + 2 * done, 500);
        EXPECT_EQ(difference(audio, pluginReference(48000.0, settingsOf(presets[k].values), input)), "");
    }
}

// A state that names a program: the program's values, then the values the
// state lists over them, in the controller and in the processor alike. A
// host that set a program before it loaded the state (Ardour reopening a
// session) has the program's edits queued; the state's values, told as
// edits too, overtake them.
TEST_F(Vst3Plugin, AStateNamingAProgramRestoresItUnderTheValuesItLists) {
    const std::vector<FactoryPreset> presets = factoryPresets();
    Vst3ComponentHandler handler;
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    instance.attach(handler);
    v3_edit_controller** ctrl = instance.controller();
    ASSERT_EQ(v3_cpp_obj(ctrl)->set_parameter_normalised(ctrl, programParam(instance).id, 1.0), V3_OK);
    ASSERT_TRUE(instance.load(frameworkState({{"mix", "0.5"}, {"dropout_amount", "0.75"}}, "3")));
    EXPECT_EQ(handler.restarts, 0);
    ParamSnapshot expected = presets[3].values;
    expected[kMix] = 0.5f;
    expected[kDropoutAmount] = 0.75f;
    for (int32_t i = 0; i < kParamCount; ++i)
        EXPECT_EQ(bitsOf(static_cast<float>(instance.value(i))),
                  bitsOf(expected[static_cast<std::size_t>(i)]))
            << kParamRanges[static_cast<std::size_t>(i)].name;
    const std::vector<float> input = testSignal(20000, 31);
    ASSERT_TRUE(instance.activate());
    instance.forward(handler);
    std::vector<float> audio = input;
    for (int32_t done = 0; done < 20000; done += 500) instance.process(audio.data() + 2 * done, 500);
    EXPECT_EQ(difference(audio, pluginReference(48000.0, settingsOf(expected), input)), "");
}

// What a host sends that is not a change of a listed parameter: ids the
// plugin never listed, before and after the real changes in one call, and
// a NaN for a whole-number control. Each is skipped alone; the real changes
// are taken as ever.
TEST_F(Vst3Plugin, UnknownIdsAndNaNsAmongTheChangesAreSkippedAlone) {
    const Settings settings = busySettings(37);
    const std::vector<float> input = testSignal(20000, 37);
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    for (const v3_param_id id : {v3_param_id{1000}, v3_param_id{0x7fffffff}, v3_param_id{0xfffffffe}})
        instance.setById(id, 0.5);
    for (const auto& [index, value] : settings) instance.set(index, value);
    instance.setById(instance.paramId(plugin::kEnabled) + 1, 1.0);
    instance.setNormalised(plugin::kSeed, std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(instance.activate());
    std::vector<float> audio = input;
    for (int32_t done = 0; done < 20000; done += 500) instance.process(audio.data() + 2 * done, 500);
    EXPECT_EQ(difference(audio, pluginReference(48000.0, settings, input)), "");
}

// Hosts send parameter changes in a process call of no frames when no audio
// runs: they are taken, as in any other call.
TEST_F(Vst3Plugin, AProcessCallOfNoFramesTakesItsChanges) {
    const Settings settings = busySettings(41);
    const std::vector<float> input = testSignal(20000, 41);
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.activate());
    for (const auto& [index, value] : settings) instance.set(index, value);
    float none[2] = {0.0f, 0.0f};
    instance.process(none, 0);
    std::vector<float> audio = input;
    for (int32_t done = 0; done < 20000; done += 500) instance.process(audio.data() + 2 * done, 500);
    EXPECT_EQ(difference(audio, pluginReference(48000.0, settings, input)), "");
}

// A change is taken however small: the next float up, which is far less
// than a ten-millionth of the range away, is the value the processor holds.
TEST_F(Vst3Plugin, EveryChangeIsTakenHoweverSmall) {
    Vst3Instance instance(Vst3::library(), 48000.0);
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.activate());
    float frame[2] = {0.0f, 0.0f};
    for (const auto& [control, value] : std::vector<std::pair<int32_t, float>>{
             {kLowpassMuffle, 1000.0f}, {kGhostEchoTime, 700.0f}, {kMix, 0.5f}}) {
        const plugin::ControlRow row = plugin::controlRow(control);
        instance.set(control, value);
        instance.process(frame, 1);
        const float next = std::nextafter(value, row.maxValue);
        ASSERT_LT(next - value, 1e-7f * (row.maxValue - row.minValue));
        instance.set(control, next);
        instance.process(frame, 1);
        EXPECT_EQ(bitsOf(stateValue(instance.save(), row.symbol)), bitsOf(next)) << row.name;
    }
}

// COM lets a host release its references in any order; releasing the
// component before the audio processor taken from it (as Ardour's scanner
// does) is nothing to warn a user about.
TEST_F(Vst3Plugin, ReleasingTheComponentBeforeItsProcessorIsQuiet) {
    const Vst3Library& library = Vst3::library();
    void* object = nullptr;
    ASSERT_EQ(v3_cpp_obj(library.factory())
                  ->create_instance(library.factory(), library.classId(), v3_component_iid, &object),
              V3_OK);
    auto** component = static_cast<v3_component**>(object);
    ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
    v3_audio_processor** processor = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor), V3_OK);
    v3_cpp_obj_terminate(component);
    ::testing::internal::CaptureStderr();
    v3_cpp_obj_unref(component);
    v3_cpp_obj_unref(processor);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
