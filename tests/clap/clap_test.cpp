// The CLAP plugin, loaded as a CLAP host loads it (the DLL under wine in the
// Windows build): the checks every format passes, with controls set by
// param-value events, and what is the CLAP plugin's own.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "clap/clap_host.h"
#include "support/format_plugin_tests.h"

using namespace quorv;
using namespace quorv::test;

namespace {

struct Clap : quorv::test::FrameworkFormat {
    using Instance = ClapInstance;
    static const ClapLibrary& library() {
        static const ClapLibrary clap(QUORVANELITH_CLAP_BINARY);
        return clap;
    }
    static std::unique_ptr<Instance> make(double rate, int32_t maxBlock) {
        return std::make_unique<Instance>(library(), rate, static_cast<uint32_t>(maxBlock));
    }
};

}  // namespace

namespace quorv::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Clap, FormatPlaying, ::Clap);
INSTANTIATE_TYPED_TEST_SUITE_P(Clap, FormatPlugin, ::Clap);
}  // namespace quorv::test

TEST(ClapPlugin, DescribesOneStereoEffectWithOneStereoPortEachWay) {
    const ClapLibrary& clap = Clap::library();
    ASSERT_TRUE(clap.ok()) << clap.error();
    ASSERT_EQ(clap.factory()->get_plugin_count(clap.factory()), 1u);
    const clap_plugin_descriptor_t* d = clap.factory()->get_plugin_descriptor(clap.factory(), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, kModuleName);
    EXPECT_STREQ(d->vendor, kModuleAuthor);
    bool effect = false;
    for (const char* const* f = d->features; *f != nullptr; ++f)
        effect = effect || std::string(*f) == "audio-effect";
    EXPECT_TRUE(effect);

    ClapInstance instance(clap, 48000.0);
    ASSERT_TRUE(instance.ok());
    for (const bool input : {true, false}) {
        ASSERT_EQ(instance.ports()->count(instance.plugin(), input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(instance.ports()->get(instance.plugin(), 0, input, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
    }
    // Parameter ids are the plugin core's control ids.
    const std::vector<FormatParam> list = instance.paramList();
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, i);
}

// Values set through the params extension's flush while the plugin is not
// processing are the sound from the first frame, as events in the first
// process call are.
TEST(ClapPlugin, FlushedValuesAreTakenAsEventsAre) {
    const ClapLibrary& clap = Clap::library();
    ASSERT_TRUE(clap.ok()) << clap.error();
    const Settings settings = busySettings(3);
    const std::vector<float> input = testSignal(30000, 3);
    const std::vector<float> expected = pluginReference(48000.0, settings, input);
    ClapInstance instance(clap, 48000.0);
    ASSERT_TRUE(instance.ok());
    for (const auto& [index, value] : settings) instance.set(index, value);
    instance.flush();
    for (const auto& [index, value] : settings) EXPECT_EQ(static_cast<float>(instance.value(index)), value);
    ASSERT_TRUE(instance.activate());
    std::vector<float> audio = input;
    for (int32_t done = 0; done < 30000; done += 500) instance.process(audio.data() + 2 * done, 500);
    EXPECT_EQ(difference(audio, expected), "");
}

// A host may name a parameter the plugin never listed, in a process call's
// events, in a flush or when it asks about one: the plugin ignores it and
// answers that there is no such parameter, and the parameters it did list
// take their values as ever. Events of another event space are not the
// core's parameter events, whatever their type says.
TEST(ClapPlugin, UnknownParameterIdsAreIgnoredWhereverTheyArrive) {
    const ClapLibrary& clap = Clap::library();
    ASSERT_TRUE(clap.ok()) << clap.error();
    const clap_id unknown[] = {
        plugin::kControlCount, plugin::kControlCount + 1, 1000, 100000, 0x7fffffff, 0xfffffffe};
    const Settings settings = busySettings(23);
    const std::vector<float> input = testSignal(20000, 23);
    const std::vector<float> expected = pluginReference(48000.0, settings, input);
    for (const bool flushed : {false, true}) {
        SCOPED_TRACE(flushed ? "flushed" : "in the process call");
        ClapInstance instance(clap, 48000.0);
        ASSERT_TRUE(instance.ok());
        for (const clap_id id : unknown) instance.send(id, 0.5);
        for (const auto& [index, value] : settings) instance.set(index, value);
        for (const clap_id id : unknown) instance.send(id, -1e30);
        instance.send(kMix, 0.0, 1);  // another space's event of the same type number
        if (flushed) instance.flush();
        ASSERT_TRUE(instance.activate());
        std::vector<float> audio = input;
        for (int32_t done = 0; done < 20000; done += 500) instance.process(audio.data() + 2 * done, 500);
        EXPECT_EQ(difference(audio, expected), "");

        const clap_plugin_t* p = instance.plugin();
        const clap_plugin_params_t* params = instance.params();
        for (const clap_id id : unknown) {
            double value = 0.0;
            char text[64];
            clap_param_info_t info{};
            EXPECT_FALSE(params->get_info(p, id, &info)) << id;
            EXPECT_FALSE(params->get_value(p, id, &value)) << id;
            EXPECT_FALSE(params->value_to_text(p, id, 0.5, text, sizeof text)) << id;
            EXPECT_FALSE(params->text_to_value(p, id, "0.5", &value)) << id;
        }
        double value = 0.0;
        EXPECT_FALSE(params->value_to_text(p, kMix, 0.5, nullptr, 64));
        EXPECT_FALSE(params->text_to_value(p, kMix, nullptr, &value));
        EXPECT_FALSE(params->get_value(p, kMix, nullptr));
    }
}

// CLAP carries plain values, a fraction for a stepped parameter among them:
// a whole-number control holds the whole number it plays, and the bypass is
// on above its midpoint, so that what the host reads back and saves is what
// is heard.
TEST(ClapPlugin, WholeNumberControlsHoldTheWholeNumberThatPlays) {
    const ClapLibrary& clap = Clap::library();
    ASSERT_TRUE(clap.ok()) << clap.error();
    ClapInstance instance(clap, 48000.0);
    ASSERT_TRUE(instance.ok());
    for (const auto& [control, given, held] :
         std::vector<std::tuple<int32_t, double, double>>{{plugin::kSeed, 0.15, 0.0},
                                                          {plugin::kSeed, 41.5, 42.0},
                                                          {kSampleHold, 3.4, 3.0},
                                                          {kStutterRepeats, 2.5, 3.0},
                                                          {plugin::kEnabled, 0.3, 0.0},
                                                          {plugin::kEnabled, 0.7, 1.0}}) {
        instance.set(control, given);
        instance.flush();
        EXPECT_EQ(instance.value(control), held) << plugin::controlRow(control).name << " " << given;
        ClapInstance restored(clap, 48000.0);
        ASSERT_TRUE(restored.load(instance.save()));
        EXPECT_EQ(restored.value(control), held) << plugin::controlRow(control).name << " " << given;
    }
}
