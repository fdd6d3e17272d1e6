// The checks the framework's formats pass beyond those of every format
// (format_playing_tests.h), written once over a host of the format
// (tests/clap/clap_host.h, tests/vst3/vst3_host.h) and instantiated by each
// format's test. A Format is one of format_playing_tests.h, and its Instance
// offers besides value, save, load, paramList, latency, playSong, hideTempo
// and hideSong.
//
// The reference is the exported library initialised with the rate and a
// largest block of 512, processing blocks of 512 (support/plugin_reference.h:
// with the dry aligned where the mix hears it): the plugin plays its bits
// at constant controls on finite input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/controls.h"
#include "engine/engine.h"
#include "engine/identity.h"
#include "module_host.h"
#include "support/format_host.h"
#include "support/format_playing_tests.h"
#include "support/golden_streams.h"
#include "support/locale.h"
#include "support/plugin_reference.h"

namespace quorv::test {

// What the framework's formats answer to format_playing_tests.h alike: it
// makes an instance on the host's main thread, and one at a rate the engine
// cannot play exists, and plays silence; a call of no frames takes none of
// the changes made after it.
struct FrameworkFormat {
    static constexpr bool kInstantiatesOnAnyThread = false;
    static constexpr bool kMayPlaySilenceAtARefusedRate = true;
    static std::vector<double> refusedRates() {
        return {0.0,    std::numeric_limits<double>::quiet_NaN(), 1e9, -48000.0,
                1000.0, std::numeric_limits<double>::infinity()};
    }
    static std::vector<double> acceptedRates() { return {44100.0, 96000.0}; }
};

template <class Format>
class FormatPlugin : public FormatFixture<Format> {};

// The golden streams through the format: a host sets every control to the
// library's default (the streams are the library's), then the stream's
// values; init again mid-stream is deactivate and activate with the
// controls back at those defaults.
// The host's largest block is the stream's, as the formats require it to be
// told before processing.
template <class Format>
struct FormatTarget {
    std::unique_ptr<typename Format::Instance> instance;
    int32_t largestBlock = plugin::kMaxBlock;

    explicit FormatTarget(const GoldenStream& s) {
        for (const int32_t size : s.blockSizes) largestBlock = std::max(largestBlock, size);
        if (s.randomBlockSeed != 0) largestBlock = std::max(largestBlock, s.randomMax);
        largestBlock = std::min(largestBlock, std::max(s.frames, plugin::kMaxBlock));
    }

    int32_t init(double sampleRate, int32_t) {
        if (instance == nullptr) {
            instance = Format::make(sampleRate, largestBlock);
            if (!instance->ok()) return 0;
        } else {
            instance->deactivate();
        }
        for (int32_t i = 0; i < kParamCount; ++i) instance->set(i, kParamRanges[i].defaultValue);
        return instance->activate() ? 1 : 0;
    }
    void setParam(int32_t index, float value) { instance->set(index, value); }
    void process(float* frames, int32_t count) {
        EXPECT_LE(count, largestBlock);
        instance->process(frames, static_cast<uint32_t>(count));
    }
    ParamInfo paramInfo(int32_t index) {
        ParamInfo info{};
        exported().getParamInfo(index, &info);
        return info;
    }
};

TYPED_TEST_SUITE_P(FormatPlugin);

TYPED_TEST_P(FormatPlugin, RendersTheGoldenStreamsToTheirCommittedDigests) {
    expectTheGoldenDigests([](const GoldenStream& s) { return FormatTarget<TypeParam>(s); });
}

// Names, ranges and defaults as the plugin core's rows; whole-number
// controls stepped with a step per whole number; the bypass flagged, 0 by
// default; every control automatable.
TYPED_TEST_P(FormatPlugin, ListsEveryControlWithItsNameRangeDefaultAndSteps) {
    auto instance = TypeParam::make(48000.0, plugin::kMaxBlock);
    ASSERT_TRUE(instance->ok());
    std::vector<FormatParam> list = instance->paramList();
    // A program list, where the format carries one, is a parameter of its own.
    std::erase_if(list, [](const FormatParam& p) { return p.programChange; });
    ASSERT_EQ(list.size(), static_cast<std::size_t>(plugin::kControlCount));
    int bypasses = 0;
    for (int32_t id = 0; id < plugin::kControlCount; ++id) {
        const FormatParam& p = list[static_cast<std::size_t>(id)];
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.automatable);
        EXPECT_FALSE(p.hidden);
        if (id == plugin::kEnabled) {
            EXPECT_EQ(p.name, "Bypass");
            EXPECT_TRUE(p.bypass);
            EXPECT_EQ(p.minValue, 0.0);
            EXPECT_EQ(p.maxValue, 1.0);
            EXPECT_EQ(p.defaultValue, 0.0);
            EXPECT_EQ(p.stepCount, 1);
            ++bypasses;
            continue;
        }
        const plugin::ControlRow row = plugin::controlRow(id);
        EXPECT_EQ(p.name, row.name);
        EXPECT_FALSE(p.bypass);
        // Exactly the row's floats.
        EXPECT_EQ(p.minValue, static_cast<double>(row.minValue));
        EXPECT_EQ(p.maxValue, static_cast<double>(row.maxValue));
        // The default a host resets the control to is exactly the row's.
        EXPECT_EQ(bitsOf(static_cast<float>(p.defaultValue)), bitsOf(row.defaultValue));
        EXPECT_EQ(p.stepped, plugin::isIntegerControl(id));
        EXPECT_EQ(p.stepCount,
                  plugin::isIntegerControl(id) ? static_cast<int32_t>(row.maxValue - row.minValue) : 0);
        EXPECT_EQ(static_cast<float>(instance->value(id)), row.defaultValue);
    }
    EXPECT_EQ(bypasses, 1);
    EXPECT_EQ(list[static_cast<std::size_t>(plugin::kSeed)].stepCount, 65535);
}

// Values that take all nine digits, and whole numbers for the counts; saved
// by one instance, loaded into a fresh one, which then shows the same values,
// saves the same bytes, and plays on as an instance given the values directly.
TYPED_TEST_P(FormatPlugin, StateLoadedIntoAFreshInstanceContinuesWithTheSameValues) {
    Settings settings = busySettings(7);
    settings.emplace_back(kGhostEchoMix, std::nextafter(1.0f / 3.0f, 1.0f));
    settings.emplace_back(kLowpassMuffle, std::nextafter(12345.678f, 0.0f));
    settings.emplace_back(kWarbleRate, 0.05f + 1e-7f);
    settings.emplace_back(plugin::kSeed, 4321.0f);
    const std::vector<float> input = testSignal(40000, 12);

    auto original = this->playing(48000.0, settings);
    ASSERT_NE(original, nullptr);
    std::vector<float> played = input;
    original->process(played.data(), 1000);  // the settings are taken
    const std::vector<char> state = original->save();
    ASSERT_FALSE(state.empty());

    auto restored = TypeParam::make(48000.0, 40000);
    ASSERT_TRUE(restored->ok());
    // In one piece, then in pieces of every size up to 64 bytes: a piece may
    // end anywhere in a name or a value, and the reader's buffer then holds
    // the bytes of the piece before beyond it.
    std::vector<std::size_t> chunks = {4096};
    for (std::size_t chunk = 1; chunk <= 64; ++chunk) chunks.push_back(chunk);
    for (const std::size_t chunk : chunks) {
        ASSERT_TRUE(restored->load(state, chunk)) << "chunks of " << chunk;
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        for (int32_t id = 0; id < plugin::kControlCount; ++id)
            EXPECT_EQ(bitsOf(static_cast<float>(restored->value(id))),
                      bitsOf(static_cast<float>(original->value(id))))
                << plugin::controlRow(id).name;
        EXPECT_EQ(restored->save(), state);
    }
    ASSERT_TRUE(restored->activate());
    std::vector<float> got = input;
    restored->process(got.data(), 40000);
    Settings withSeed = settings;
    const std::vector<float> expected = this->render(48000.0, withSeed, input, {512});
    EXPECT_EQ(difference(got, expected), "");
}

// The latency a host is told, at every rate, is the frames the wet path
// runs behind the input; and a click through the plugin at a Mix of a half,
// the effect's degradations off, comes out as one click that late: the dry
// comes as late as the wet, and nothing of it before.
TYPED_TEST_P(FormatPlugin, ReportsTheWetPathsDelayAndMixesTheDryAsLate) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        auto instance = TypeParam::make(rate, plugin::kMaxBlock);
        ASSERT_TRUE(instance->ok());
        ASSERT_TRUE(instance->activate());
        EXPECT_EQ(instance->latency(), static_cast<uint32_t>(plugin::wetPathFrames(rate))) << rate;
    }
    const Settings clean = {
        {kStutterAmount, 0.0f}, {kWarbleDepth, 0.0f},       {kFlutterAmount, 0.0f}, {kPitchDrift, 0.0f},
        {kNoiseFloor, 0.0f},    {kCrackleDensity, 0.0f},    {kDropoutAmount, 0.0f}, {kDistortionDrive, 0.0f},
        {kGhostEchoMix, 0.0f},  {kGhostEchoFeedback, 0.0f}, {kMix, 0.5f},           {kOutputGain, 1.0f}};
    constexpr int32_t kClickAt = 1000;
    std::vector<float> click(2 * 4096, 0.0f);
    click[2 * kClickAt] = click[2 * kClickAt + 1] = 1.0f;
    const std::vector<float> out = this->render(48000.0, clean, click, {512});
    const auto late = static_cast<std::size_t>(kClickAt + plugin::wetPathFrames(48000.0));
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i)
        if (std::fabs(out[2 * i]) > std::fabs(out[2 * loudest])) loudest = i;
    EXPECT_EQ(loudest, late);
    for (std::size_t i = 0; i + 1 < late; ++i) ASSERT_LT(std::fabs(out[2 * i]), 1e-6f) << "frame " << i;
    EXPECT_GT(out[2 * late], 0.9f);
}

// A host in a comma-decimal locale saves the bytes a host in the C locale
// saves, and restores every value exactly, from its own state or another's:
// a session moves between machines as it is.
TYPED_TEST_P(FormatPlugin, StateIsTheSameInACommaDecimalLocale) {
    Settings settings = busySettings(17);
    settings.emplace_back(kMix, 0.618f);
    settings.emplace_back(kOutputGain, 1.84f);
    settings.emplace_back(kGhostEchoTime, 946.15f);
    settings.emplace_back(kWarbleRate, 0.05f + 1e-7f);
    auto original = this->playing(48000.0, settings);
    ASSERT_NE(original, nullptr);
    std::vector<float> audio = testSignal(512, 17);
    original->process(audio.data(), 512);  // the settings are taken
    const std::vector<char> saved = original->save();

    const ScopedCommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << "no comma-decimal locale here (Debian: locales, de_DE.UTF-8 generated)";
    EXPECT_EQ(original->save(), saved);
    auto restored = TypeParam::make(48000.0, plugin::kMaxBlock);
    ASSERT_TRUE(restored->ok());
    ASSERT_TRUE(restored->load(saved));
    for (int32_t id = 0; id < plugin::kControlCount; ++id)
        EXPECT_EQ(bitsOf(static_cast<float>(restored->value(id))),
                  bitsOf(static_cast<float>(original->value(id))))
            << plugin::controlRow(id).name;
}

// A state that lists only some controls, as an older version's or another
// host's may: they take its values, every other control its default,
// whatever the instance held before, and the instance plays what it shows.
// A state names no program unless one was chosen.
TYPED_TEST_P(FormatPlugin, AStateRestoresWhatItListsAndTheRestAtTheirDefaults) {
    auto instance = this->playing(48000.0, busySettings(19));
    ASSERT_NE(instance, nullptr);
    std::vector<float> noise = testSignal(512, 19);
    instance->process(noise.data(), 512);
    const std::vector<char> saved = instance->save();
    EXPECT_EQ(std::search(saved.begin(), saved.end(), std::begin(kProgramKey), std::end(kProgramKey) - 1),
              saved.end());

    ASSERT_TRUE(
        instance->load(frameworkState({{"ghost_echo_mix", "0.5"}, {"seed", "9"}, {"no_such_control", "1"}})));
    const Settings listed = {{kGhostEchoMix, 0.5f}, {plugin::kSeed, 9.0f}};
    for (int32_t id = 0; id < plugin::kControlCount; ++id) {
        // The format's bypass is "Enabled" turned over: 0 by default.
        float expected = id == plugin::kEnabled ? 0.0f : plugin::controlRow(id).defaultValue;
        for (const auto& [index, value] : listed)
            if (index == id) expected = value;
        EXPECT_EQ(bitsOf(static_cast<float>(instance->value(id))), bitsOf(expected))
            << plugin::controlRow(id).name;
    }
    const std::vector<float> input = testSignal(20000, 20);
    const std::vector<float> expected = this->render(48000.0, listed, input, {512});
    ASSERT_TRUE(instance->activate());
    std::vector<float> got = input;
    for (int32_t done = 0; done < 20000; done += 500) instance->process(got.data() + 2 * done, 500);
    EXPECT_EQ(difference(got, expected), "");
}

// A session saved before the plugin had a default of its own for "Output
// Gain" lists every control, as every state does, and "Output Gain" at the
// library's 1: it reopens with that value and plays what it played then.
TYPED_TEST_P(FormatPlugin, AStateSavedAtTheLibrarysDefaultsKeepsItsSound) {
    std::vector<std::pair<std::string, std::string>> listed;
    Settings settings;
    for (int32_t i = 0; i < kParamCount; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(kParamRanges[i].defaultValue));
        listed.emplace_back(kParamRanges[i].symbol, value);
        settings.emplace_back(i, kParamRanges[i].defaultValue);
    }
    auto instance = TypeParam::make(48000.0, plugin::kMaxBlock);
    ASSERT_TRUE(instance->ok());
    ASSERT_TRUE(instance->load(frameworkState(listed)));
    EXPECT_EQ(static_cast<float>(instance->value(kOutputGain)), kParamRanges[kOutputGain].defaultValue);
    ASSERT_TRUE(instance->activate());
    const std::vector<float> input = testSignal(20000, 21);
    std::vector<float> got = input;
    for (int32_t done = 0; done < 20000; done += 500) instance->process(got.data() + 2 * done, 500);
    EXPECT_EQ(difference(got, pluginReference(48000.0, settings, input)), "");
}

// A host that processes before it activates: the framework activates the
// plugin itself; the output is finite, and a reset after it starts over
// from init.
TYPED_TEST_P(FormatPlugin, ProcessBeforeActivationIsHarmless) {
    const std::vector<float> input = testSignal(20000, 5);
    const std::vector<float> expected = pluginReference(48000.0, {}, input);
    auto instance = TypeParam::make(48000.0, plugin::kMaxBlock);
    ASSERT_TRUE(instance->ok());
    std::vector<float> noise = testSignal(3000, 9);
    for (int32_t done = 0; done < 3000; done += 500) instance->process(noise.data() + 2 * done, 500);
    EXPECT_TRUE(allFinite(noise));
    // A host that then resets the instance, as it does before playing.
    instance->activate();
    instance->deactivate();
    ASSERT_TRUE(instance->activate());
    std::vector<float> audio = input;
    for (int32_t done = 0; done < 20000; done += 500) instance->process(audio.data() + 2 * done, 500);
    EXPECT_EQ(difference(audio, expected), "");
}

// Each control in turn holds a hostile value from the first call on; the
// library gets the same value after init, and clamps it (or ignores a NaN)
// as the plugin does.
TYPED_TEST_P(FormatPlugin, HostileControlValuesAreClampedOrIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float hostile[] = {nan, inf, -inf, 1e30f, -1e30f, -0.0f, 3.5f, 0.25f, 1e-3f, 1500.0f, 2.0f, -1.0f};
    const std::vector<float> input = testSignal(3000, 10);
    for (int32_t index = 0; index < kParamCount; ++index) {
        const float value = hostile[static_cast<std::size_t>(index) % std::size(hostile)];
        auto instance = this->playing(48000.0, {{index, value}});
        ASSERT_NE(instance, nullptr);
        std::vector<float> got = input;
        instance->process(got.data(), 3000);
        const std::vector<float> expected = pluginReference(48000.0, {{index, value}}, input);
        EXPECT_EQ(difference(got, expected), "")
            << kParamRanges[static_cast<std::size_t>(index)].name << " = " << value;
        EXPECT_TRUE(allFinite(got));
    }
    // The seed and the bypass too: out of range, they take the nearest end.
    for (const float value : {nan, inf, -inf, 1e9f, -3.0f}) {
        auto instance = this->playing(48000.0, {{plugin::kSeed, value}, {plugin::kEnabled, value}});
        ASSERT_NE(instance, nullptr);
        std::vector<float> got = input;
        instance->process(got.data(), 3000);
        EXPECT_TRUE(allFinite(got)) << value;
    }
}

TYPED_TEST_P(FormatPlugin, EveryActivationStartsOverFromInit) {
    const std::vector<float> input = testSignal(30000, 11);
    const Settings settings = busySettings(11);
    const std::vector<float> expected = pluginReference(48000.0, settings, input);
    auto instance = this->playing(48000.0, settings);
    ASSERT_NE(instance, nullptr);
    for (int cycle = 0; cycle < 300; ++cycle) {
        ASSERT_TRUE(instance->activate());
        if (cycle % 10 == 0) {
            std::vector<float> audio = testSignal(700, static_cast<uint32_t>(cycle));
            instance->process(audio.data(), 512);
        }
        instance->deactivate();
    }
    ASSERT_TRUE(instance->activate());
    std::vector<float> audio = input;
    for (int32_t done = 0; done < 30000; done += 500) instance->process(audio.data() + 2 * done, 500);
    EXPECT_EQ(difference(audio, expected), "");
}

// A NaN or an infinity in the input enters as 0: the output is the library's
// on the input with zeros there, finite throughout.
TYPED_TEST_P(FormatPlugin, NonFiniteInputSamplesEnterAsZero) {
    std::vector<float> input = testSignal(20000, 13);
    std::vector<float> zeroed = input;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& [sample, value] : {std::pair{101, nan}, {4000, inf}, {4001, -inf}, {30001, -nan}}) {
        input[static_cast<std::size_t>(sample)] = value;
        zeroed[static_cast<std::size_t>(sample)] = 0.0f;
    }
    const std::vector<float> expected = pluginReference(48000.0, busySettings(13), zeroed);
    const std::vector<float> got = this->render(48000.0, busySettings(13), input, {512, 77});
    EXPECT_TRUE(allFinite(got));
    EXPECT_EQ(difference(got, expected), "");
}

// Finite samples of any size: the output stays finite (two samples of the
// float's largest an echo's time apart once left NaN in the echo for good),
// and once they have passed, the output comes back to the input's own sound
// as their echo dies away.
TYPED_TEST_P(FormatPlugin, HugeFiniteInputLeavesTheOutputFiniteAndPassesAway) {
    constexpr int32_t kFrames = 9 * 48000;
    constexpr int32_t kEcho = 18240;  // the default echo time, 380 ms, at 48 kHz
    const std::vector<float> clean = testSignal(kFrames, 43);
    std::vector<float> input = clean;
    const float big = std::numeric_limits<float>::max();
    for (const auto& [frame, value] : {std::pair{1000, big},
                                       {1000 + kEcho, big},
                                       {1001 + kEcho, -big},
                                       {20000, 1e30f},
                                       {20001, -3e38f},
                                       {20002, 4096.0f}}) {
        input[2 * static_cast<std::size_t>(frame)] = value;
        input[2 * static_cast<std::size_t>(frame) + 1] = -value;
    }
    const std::vector<float> got = this->render(48000.0, {}, input, {512});
    ASSERT_TRUE(allFinite(got));
    const std::vector<float> expected = pluginReference(48000.0, {}, clean);
    EXPECT_EQ(difference(std::vector<float>(got.begin(), got.begin() + 2000),
                         std::vector<float>(expected.begin(), expected.begin() + 2000)),
              "");
    float residue = 0.0f;
    for (std::size_t i = 2 * 8 * 48000; i < got.size(); ++i)
        residue = std::max(residue, std::fabs(got[i] - expected[i]));
    EXPECT_LT(residue, 1e-4f) << "in the ninth second";
}

// A song rolling from its start at a tempo whose sixteenth is no whole number
// of frames: what the plugin plays in blocks of any sizes, with the echo on
// a dotted eighth and the stutter on triplet sixteenths, is what a render at
// that tempo plays; and with a song told that the syncs ignore, what it
// plays told none.
TYPED_TEST_P(FormatPlugin, OnASongsTempoPlaysWhatARenderAtThatTempoPlays) {
    const double rate = 44100.0;
    const std::vector<float> input = testSignal(3 * 44100, 8);
    Settings settings = busySettings(6);
    settings.emplace_back(kStutterAmount, 0.7f);
    const Song song{127.0, 9, 6};  // 1/8D, 1/16T
    ASSERT_STREQ(plugin::kEchoNotes[9].label, "1/8D");
    ASSERT_STREQ(plugin::kStutterNotes[6].label, "1/16T");
    const std::vector<float> expected = pluginReference(rate, settings, input, &song);
    ASSERT_NE(difference(expected, pluginReference(rate, settings, input)), "");
    for (const std::vector<int32_t>& runs :
         std::vector<std::vector<int32_t>>{{256}, {1, 1000, 3, 700, 4096}}) {
        const int32_t largest = *std::max_element(runs.begin(), runs.end());
        Settings synced = settings;
        synced.emplace_back(plugin::kEchoSync, 9.0f);
        synced.emplace_back(plugin::kStutterSync, 6.0f);
        auto instance = this->playing(rate, synced, std::max(largest, plugin::kMaxBlock));
        ASSERT_NE(instance, nullptr);
        instance->playSong(song.tempo);
        std::vector<float> got = input;
        struct Runs {
            typename TypeParam::Instance& instance;
            void process(float* frames, int32_t count) {
                instance.process(frames, static_cast<uint32_t>(count));
            }
        } host{*instance};
        processInBlocks(got, runs, host);
        EXPECT_EQ(difference(got, expected), "")
            << "runs of " << runs[0] << (runs.size() > 1 ? " and others" : "");
    }
    auto instance = this->playing(rate, settings);
    ASSERT_NE(instance, nullptr);
    instance->playSong(97.0);
    std::vector<float> got = input;
    for (int32_t done = 0; done < 3 * 44100; done += 441) instance->process(got.data() + 2 * done, 441);
    EXPECT_EQ(difference(got, pluginReference(rate, settings, input)), "");
}

// Blocks that tell no tempo, and blocks that tell nothing of the song, while
// it rolls on at 127 BPM: the plugin plays on at the last tempo told, and
// where the song is told again it stands where the grid has run to, so
// that the output is the render's at that tempo, to the bit.
TYPED_TEST_P(FormatPlugin, BlocksThatTellNoTempoOrNoSongPlayOnAtTheLastTempo) {
    const double rate = 44100.0;
    const std::vector<float> input = testSignal(2 * 44100, 9);
    Settings settings = busySettings(3);
    settings.emplace_back(kStutterAmount, 0.7f);
    settings.emplace_back(kMix, 1.0f);
    const Song song{127.0, 9, 6};  // 1/8D, 1/16T
    Settings synced = settings;
    synced.emplace_back(plugin::kEchoSync, 9.0f);
    synced.emplace_back(plugin::kStutterSync, 6.0f);
    auto instance = this->playing(rate, synced);
    ASSERT_NE(instance, nullptr);
    instance->playSong(song.tempo);
    std::vector<float> got = input;
    for (int32_t done = 0, n = 0; done < 2 * 44100; done += 441, ++n) {
        instance->hideTempo(n % 5 == 2);
        instance->hideSong(n % 7 == 3);
        instance->process(got.data() + 2 * done, 441);
    }
    EXPECT_EQ(difference(got, pluginReference(rate, settings, input, &song)), "");
}

REGISTER_TYPED_TEST_SUITE_P(
    FormatPlugin, RendersTheGoldenStreamsToTheirCommittedDigests,
    OnASongsTempoPlaysWhatARenderAtThatTempoPlays, BlocksThatTellNoTempoOrNoSongPlayOnAtTheLastTempo,
    ListsEveryControlWithItsNameRangeDefaultAndSteps, StateLoadedIntoAFreshInstanceContinuesWithTheSameValues,
    StateIsTheSameInACommaDecimalLocale, AStateRestoresWhatItListsAndTheRestAtTheirDefaults,
    AStateSavedAtTheLibrarysDefaultsKeepsItsSound, ReportsTheWetPathsDelayAndMixesTheDryAsLate,
    ProcessBeforeActivationIsHarmless, HostileControlValuesAreClampedOrIgnored,
    EveryActivationStartsOverFromInit, NonFiniteInputSamplesEnterAsZero,
    HugeFiniteInputLeavesTheOutputFiniteAndPassesAway);

}  // namespace quorv::test
