// The factory presets of presets/, read from the source tree: well formed
// against the module's own parameters, at the level of their input, what
// their character lines say they are, and the ones marked "# gentle" gentle,
// each in a way that can be measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "measures.h"
#include "module_host.h"
#include "preset_file.h"
#include "reference_mix.h"
#include "support/loudness.h"
#include "support/mixes.h"

namespace fs = std::filesystem;
using quorv::presets::Preset;
using quorv::test::kPeakCeilingDbfs;
using quorv::test::Level;
using quorv::test::TestMix;
namespace measures = quorv::test::measures;

namespace {

const quorv::host::ModuleFunctions& module() {
    static const quorv::host::LoadedModule loaded(QUORVANELITH_MODULE_PATH);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error();
    return loaded.fn();
}

std::vector<ParamInfo> moduleParams() {
    std::vector<ParamInfo> params(static_cast<std::size_t>(module().getParamCount()));
    for (std::size_t i = 0; i < params.size(); ++i)
        module().getParamInfo(static_cast<int32_t>(i), &params[i]);
    return params;
}

const quorv::presets::ParamNames& names() {
    static const quorv::presets::ParamNames table = [] {
        std::vector<std::string> list;
        for (const ParamInfo& info : moduleParams()) list.emplace_back(info.name);
        return quorv::presets::ParamNames(list);
    }();
    return table;
}

struct PresetFile {
    std::string slug;  // the file name without ".preset"
    Preset preset;
};

void PrintTo(const PresetFile& p, std::ostream* os) { *os << p.slug; }

std::vector<PresetFile> factoryPresets(bool gentleOnly) {
    std::vector<PresetFile> found;
    for (const auto& entry : fs::directory_iterator(QUORVANELITH_PRESETS_DIR)) {
        if (entry.path().extension() != ".preset") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        PresetFile p{entry.path().stem().string(), {}};
        try {
            p.preset = quorv::presets::parsePreset(bytes.str());
        } catch (const quorv::presets::PresetError& error) {
            ADD_FAILURE() << entry.path() << " line " << error.line() << ": " << error.what();
        }
        if (!gentleOnly || p.preset.gentle) found.push_back(std::move(p));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.slug < b.slug; });
    return found;
}

std::string testName(const ::testing::TestParamInfo<PresetFile>& info) {
    std::string name = info.param.slug;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// The file's name: its header name in lower case, words joined by hyphens.
std::string slugOf(const std::string& name) {
    std::string slug;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

class FactoryPreset : public ::testing::TestWithParam<PresetFile> {};

TEST_P(FactoryPreset, IsWellFormed) {
    const PresetFile& p = GetParam();
    EXPECT_EQ(slugOf(p.preset.name), p.slug) << "header name \"" << p.preset.name << "\"";
    EXPECT_FALSE(p.preset.character.empty()) << "no \"# character:\" line";
    EXPECT_EQ(p.preset.character.find('\t'), std::string::npos);
    EXPECT_FALSE(p.preset.assignments.empty());
    // Every value set is a number in its range: a preset that the module had
    // to clamp would not mean what it says.
    const std::vector<ParamInfo> params = moduleParams();
    std::set<int32_t> seen;
    for (const auto& a : p.preset.assignments) {
        try {
            const auto resolved = names().resolve(a.name, a.value);
            EXPECT_EQ(a.name, params[static_cast<std::size_t>(resolved.index)].name)
                << "line " << a.line << ": spelled as the module spells it";
            EXPECT_TRUE(seen.insert(resolved.index).second)
                << "line " << a.line << ": " << a.name << " again";
            const ParamInfo& info = params[static_cast<std::size_t>(resolved.index)];
            EXPECT_GE(resolved.value, info.minValue) << "line " << a.line;
            EXPECT_LE(resolved.value, info.maxValue) << "line " << a.line;
        } catch (const quorv::presets::PresetError& error) {
            ADD_FAILURE() << "line " << a.line << ": " << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FactoryPreset, ::testing::ValuesIn(factoryPresets(false)), testName);

TEST(FactoryPresets, HaveDistinctNamesAndCharacters) {
    std::set<std::string> lowerNames, characters;
    for (const PresetFile& p : factoryPresets(false)) {
        EXPECT_TRUE(lowerNames.insert(slugOf(p.preset.name)).second) << p.preset.name;
        EXPECT_TRUE(characters.insert(p.preset.character).second) << p.preset.character;
    }
}

using Settings = std::vector<std::pair<std::string, float>>;

constexpr int kRate = 48000;

// Runs interleaved stereo at kRate through the loaded module as the plugin
// does at constant controls: initialised with a largest block of 512, the
// settings made after init, processed in blocks of 512. Nothing is appended:
// what rings on after the input's end is not heard.
void renderInPlace(const Settings& settings, std::vector<float>& stream) {
    constexpr int kBlock = 512;
    const auto& fn = module();
    EXPECT_EQ(fn.init(kRate, kBlock), 1);
    for (const auto& [name, value] : settings) {
        const auto index = names().find(name);
        EXPECT_TRUE(index.has_value()) << name;
        if (index) fn.setParam(*index, value);
    }
    const auto frames = static_cast<int>(stream.size() / 2);
    for (int done = 0; done < frames; done += kBlock)
        fn.process(stream.data() + 2 * static_cast<std::size_t>(done), std::min(kBlock, frames - done));
    fn.shutdown();
}

// How much of a held 1 kHz tone survives: a sine of amplitude 0.5 on both
// channels, 4 s at 48000 Hz, through the loaded module initialised with a
// largest block of 512, processed in blocks of 512. After the first second,
// which holds the start-up (the tape delay filling, the echo and its
// feedback building up), the remaining 3 s (N = 144000 frames) are taken
// through a Hann window; the share of the windowed energy that lies within
// 1000 Hz ± 5 Hz is, by Parseval, 2 Σ|X_k|² / (N Σ(w x)²) over the DFT bins
// k of that band (bins 2985 to 3015, a third of a hertz apart), each found
// by a Goertzel filter, both channels summed. A pure tone gives 1 less the
// window's sidelobe leakage, about 1e-5; hiss, crackle, harmonics of the
// drive and the pitch's wobbles move energy out of the band.
double toneShareNear1kHz(const Settings& settings) {
    constexpr int kFrames = 4 * kRate, kStart = kRate, kN = kFrames - kStart;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> stream(2 * static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        stream[2 * static_cast<std::size_t>(i)] = stream[2 * static_cast<std::size_t>(i) + 1] =
            static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * i / kRate));
    renderInPlace(settings, stream);

    double band = 0.0, total = 0.0;
    std::vector<double> windowed(kN);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < kN; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * n / kN);
            windowed[static_cast<std::size_t>(n)] = w * stream[2 * static_cast<std::size_t>(kStart + n) + c];
            total += windowed[static_cast<std::size_t>(n)] * windowed[static_cast<std::size_t>(n)];
        }
        for (int k = 2985; k <= 3015; ++k) {
            const double coefficient = 2.0 * std::cos(2.0 * kPi * k / kN);
            double s1 = 0.0, s2 = 0.0;
            for (const double x : windowed) {
                const double s0 = x + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            band += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
    }
    return 2.0 * band / (kN * total);
}

Settings settingsOf(const Preset& preset) {
    Settings settings;
    for (const auto& a : preset.assignments)
        settings.emplace_back(a.name, names().resolve(a.name, a.value).value);
    return settings;
}

class GentlePreset : public ::testing::TestWithParam<PresetFile> {};

TEST_P(GentlePreset, KeepsNinetyPercentOfAHeldToneAtItsPitch) {
    const double share = toneShareNear1kHz(settingsOf(GetParam().preset));
    RecordProperty("share", std::to_string(share));
    EXPECT_GE(share, 0.90) << GetParam().preset.name;
}

INSTANTIATE_TEST_SUITE_P(Files, GentlePreset, ::testing::ValuesIn(factoryPresets(true)), testName);

// The measure itself: it must tell a clean path from the defaults, whose
// flutter alone scatters most of a held tone into noise.
TEST(ToneShare, SeparatesACleanPathFromTheDefaults) {
    EXPECT_GT(toneShareNear1kHz({{"Mix", 0.0f}}), 0.9999);
    EXPECT_LT(toneShareNear1kHz({}), 0.5);
    EXPECT_LT(toneShareNear1kHz({{"Flutter Amount", 0.15f},
                                 {"Warble Depth", 0.0f},
                                 {"Pitch Drift", 0.0f},
                                 {"Stutter Amount", 0.0f},
                                 {"Dropout Amount", 0.0f}}),
              0.5);
}

Level levelOf(const std::vector<float>& stereo, std::size_t frames) {
    return quorv::test::levelOf(stereo.data(), frames, kRate);
}
Level levelOf(const std::vector<float>& stereo) { return levelOf(stereo, stereo.size() / 2); }

// The yardsticks must be what they claim. The reference mix: at the level of
// an unmastered song, its peaks leaving the headroom that the presets are
// held to.
TEST(ReferenceMix, SitsAtTheLevelOfAnUnmasteredMix) {
    const std::vector<float>& mix = quorv::test::referenceMix();
    ASSERT_EQ(mix.size(), 2u * quorv::reference::kReferenceSeconds * kRate);
    const Level level = levelOf(mix);
    EXPECT_GE(level.loudnessLufs, -20.0);
    EXPECT_LE(level.loudnessLufs, -16.0);
    EXPECT_LE(level.peakDbfs, -3.0);
    // Peak to loudness: a song's transients stand well clear of its body.
    EXPECT_GE(level.peakDbfs - level.loudnessLufs, 10.0);
}

// The loud mix: at the level of a finished record, limited up to a hair
// under full scale, its body some 12 dB under its peaks; made anew, the
// same to the bit.
TEST(LoudMix, SitsAtTheLevelOfAMasteredRecord) {
    const std::vector<float>& mix = quorv::test::loudMix();
    ASSERT_EQ(mix.size(), 2u * quorv::reference::kReferenceSeconds * kRate);
    const Level level = levelOf(mix);
    EXPECT_GE(level.loudnessLufs, -13.0);
    EXPECT_LE(level.loudnessLufs, -11.0);
    EXPECT_GE(level.peakDbfs, -0.5);
    EXPECT_LE(level.peakDbfs, 0.0);
    EXPECT_LE(level.peakDbfs - level.loudnessLufs, 13.0);
    // Louder than the reference mix by more than the two tolerances
    // together: a preset that played every input at one loudness could not
    // sit within both.
    EXPECT_GT(level.loudnessLufs - levelOf(quorv::test::referenceMix()).loudnessLufs,
              quorv::test::kReferenceMix.toleranceLU + quorv::test::kLoudMix.toleranceLU);
    EXPECT_TRUE(quorv::reference::synthesizeLoudMix() == mix);
}

// A factory preset with one of the mixes it is measured on.
struct PresetOnMix {
    PresetFile file;
    TestMix mix;
};

void PrintTo(const PresetOnMix& p, std::ostream* os) {
    *os << p.file.slug << " on the " << p.mix.name << " mix";
}

std::vector<PresetOnMix> presetsOnMixes() {
    std::vector<PresetOnMix> list;
    for (const PresetFile& file : factoryPresets(false))
        for (const TestMix& mix : quorv::test::kTestMixes) list.push_back({file, mix});
    return list;
}

std::string presetOnMixName(const ::testing::TestParamInfo<PresetOnMix>& info) {
    return testName({info.param.file, info.index}) + "_on_" + info.param.mix.name;
}

// A preset is heard at the level of what goes into it: the integrated
// loudness of the rendered mix within the mix's tolerance of the mix's own,
// its sample peak at most kPeakCeilingDbfs (tests/support/mixes.h).
class PresetLevel : public ::testing::TestWithParam<PresetOnMix> {
protected:
    struct Row {
        std::string name;
        double loudnessDifferenceLU, peakDbfs, toleranceLU;
        bool passed;
    };

    // The measures of every preset this run has seen, as one table when any
    // of them failed: a preset's numbers read better beside the others'.
    static void TearDownTestSuite() {
        const bool anyFailed =
            std::any_of(rows().begin(), rows().end(), [](const Row& r) { return !r.passed; });
        if (anyFailed) {
            std::printf("\n%-36s %12s %10s %12s\n", "preset", "loudness LU", "within +-", "peak dBFS");
            for (const Row& r : rows())
                std::printf("%-36s %+12.2f %10.1f %12.2f%s\n", r.name.c_str(), r.loudnessDifferenceLU,
                            r.toleranceLU, r.peakDbfs, r.passed ? "" : "   <- out of bounds");
            std::printf("(loudness against the mix's own; peak at most %.1f dBFS)\n\n", kPeakCeilingDbfs);
        }
        rows().clear();
    }

    static std::vector<Row>& rows() {
        static std::vector<Row> table;
        return table;
    }
};

TEST_P(PresetLevel, MatchesTheInputsLoudnessAndLeavesHeadroom) {
    const auto& [file, mix] = GetParam();
    const Level input = levelOf(mix.samples());
    std::vector<float> rendered = mix.samples();
    renderInPlace(settingsOf(file.preset), rendered);
    const Level level = levelOf(rendered);
    const double difference = level.loudnessLufs - input.loudnessLufs;
    RecordProperty("loudness_difference_lu", std::to_string(difference));
    RecordProperty("peak_dbfs", std::to_string(level.peakDbfs));
    EXPECT_LE(std::fabs(difference), mix.toleranceLU) << file.preset.name;
    EXPECT_LE(level.peakDbfs, kPeakCeilingDbfs) << file.preset.name;
    rows().push_back({file.preset.name + " (" + mix.name + ")", difference, level.peakDbfs, mix.toleranceLU,
                      !HasFailure()});
}

INSTANTIATE_TEST_SUITE_P(Files, PresetLevel, ::testing::ValuesIn(presetsOnMixes()), presetOnMixName);

// What a preset's character line promises, checked on what it does to each
// mix. The render carries kTailSeconds of silence after the mix, in which
// what the preset adds of its own (hiss, crackle, the echo ringing out) is
// heard alone.
constexpr double kTailSeconds = 3.0;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

struct Heard {
    Level dry, wet;  // of the music, the tail left out
    measures::Spectrum drySpectrum, wetSpectrum, echoSpectrum;
    measures::Dropouts dropouts;
    double repeated;         // the share of the music's windows that replay those a slice before
    measures::Delay delay;   // how the render keeps to its input's timing while the music plays
    double echoDb;           // the tail's first quarter second, against the music's level
    double echoDecayDb;      // the tail's third second against its first quarter second
    double hissDb;           // the steady noise in the tail's third second, against the music's level
    double clicksPerSecond;  // in the tail's third second

    // The energy from lowHz to highHz against that of the middle, from
    // 300 Hz to 4 kHz, beside the same in the dry mix, in dB: a tilt of the
    // spectrum that the loudness of the whole leaves alone.
    double bandAgainstDry(double lowHz, double highHz) const {
        return (wetSpectrum.shareDb(lowHz, highHz) - wetSpectrum.shareDb(300, 4000)) -
               (drySpectrum.shareDb(lowHz, highHz) - drySpectrum.shareDb(300, 4000));
    }
    // Peak to loudness, against the dry mix's: less for a squashed signal.
    double crestAgainstDry() const {
        return (wet.peakDbfs - wet.loudnessLufs) - (dry.peakDbfs - dry.loudnessLufs);
    }
    // The echo's share above 4 kHz against the dry mix's: less for a dark echo.
    double echoTopAgainstDry() const {
        return echoSpectrum.shareDb(4000, kUnbounded) - drySpectrum.shareDb(4000, kUnbounded);
    }
};

float valueIn(const Settings& settings, const std::string& name) {
    for (const auto& [n, value] : settings)
        if (n == name) return value;
    return moduleParams()[static_cast<std::size_t>(*names().find(name))].defaultValue;
}

Heard hear(const Settings& settings, const std::vector<float>& dry) {
    const std::size_t frames = dry.size() / 2, second = kRate;
    std::vector<float> wet = dry;
    wet.resize(dry.size() + 2 * static_cast<std::size_t>(kTailSeconds * kRate), 0.0f);
    renderInPlace(settings, wet);
    const float* tail = wet.data() + 2 * frames;
    const double musicEnergy = measures::energyOf(wet.data(), 0, frames) / static_cast<double>(frames);
    const std::size_t echoFrames = second / 4;
    const double echoEnergy = measures::energyOf(tail, 0, echoFrames) / static_cast<double>(echoFrames);
    const double thirdSecond = measures::energyOf(tail, 2 * second, second) / second;
    const double hiss = measures::steadyRms(tail + 2 * 2 * second, second);
    // A stutter replays its slice as it was, so it is looked for one slice
    // length back, give or take the frame that rounding the length may add.
    const auto slice = static_cast<std::size_t>(valueIn(settings, "Stutter Length") * 0.001 * kRate);
    double repeated = 0.0;
    for (std::size_t lag = slice - 1; lag <= slice + 1; ++lag)
        repeated = std::max(repeated, measures::repeatedShare(wet.data(), frames, lag, kRate));
    return {levelOf(dry),
            levelOf(wet, frames),
            measures::Spectrum(dry.data(), frames, kRate),
            measures::Spectrum(wet.data(), frames, kRate),
            measures::Spectrum(tail, echoFrames, kRate),
            measures::dropoutsOf(wet.data(), dry.data(), frames, kRate),
            repeated,
            measures::delayOf(wet.data(), dry.data(), frames, kRate),
            measures::dB(echoEnergy / musicEnergy),
            measures::dB(thirdSecond / echoEnergy),
            measures::dB(2.0 * hiss * hiss / musicEnergy),
            measures::clicksPerSecond(tail + 2 * 2 * second, second, kRate)};
}

// Every measure of a render, for a reader of a failed check.
std::string figuresOf(const Heard& h) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "loudness %+.2f LU, peak %.2f dBFS, crest %+.2f dB against the dry's\n"
                  "bands against the middle, beside the dry's: below 300 Hz %+.1f dB, 4-8 kHz %+.1f dB, "
                  "8-12 kHz %+.1f dB, above 12 kHz %+.1f dB, above 4 kHz %+.1f dB\n"
                  "dropouts %.2f a second of %.0f ms, replayed %.1f%%, timing kept %.0f%%, swing %.2f ms\n"
                  "after the music: echo %.1f dB, decaying %.1f dB, its top %+.1f dB, hiss %.1f dB, "
                  "clicks %.0f a second",
                  h.wet.loudnessLufs - h.dry.loudnessLufs, h.wet.peakDbfs, h.crestAgainstDry(),
                  h.bandAgainstDry(0, 300), h.bandAgainstDry(4000, 8000), h.bandAgainstDry(8000, 12000),
                  h.bandAgainstDry(12000, kUnbounded), h.bandAgainstDry(4000, kUnbounded),
                  h.dropouts.perSecond, h.dropouts.meanMs, 100.0 * h.repeated, 100.0 * h.delay.followedShare,
                  h.delay.swingMs, h.echoDb, h.echoDecayDb, h.echoTopAgainstDry(), h.hissDb,
                  h.clicksPerSecond);
    return text;
}

// One property that a preset's character line names: the words it stands
// for, a measure of what is heard, and the range the measure must fall in on
// each mix.

struct Measure {
    const char* what;  // with its unit
    std::function<double(const Heard&)> of;
};

struct Check {
    const char* words;
    Measure measure;
    double least = -kUnbounded, most = kUnbounded;
};

const Measure kBottom = {"the energy below 300 Hz against the middle, beside the dry's (dB)",
                         [](const Heard& h) { return h.bandAgainstDry(0, 300); }};
const Measure kTop = {"the energy above 4 kHz against the middle, beside the dry's (dB)",
                      [](const Heard& h) { return h.bandAgainstDry(4000, kUnbounded); }};
const Measure kUpperTop = {"the energy from 4 to 8 kHz against the middle, beside the dry's (dB)",
                           [](const Heard& h) { return h.bandAgainstDry(4000, 8000); }};
const Measure kHigherTop = {"the energy from 8 to 12 kHz against the middle, beside the dry's (dB)",
                            [](const Heard& h) { return h.bandAgainstDry(8000, 12000); }};
const Measure kAir = {"the energy above 12 kHz against the middle, beside the dry's (dB)",
                      [](const Heard& h) { return h.bandAgainstDry(12000, kUnbounded); }};
const Measure kCrest = {"peak to loudness, against the dry's (dB)",
                        [](const Heard& h) { return h.crestAgainstDry(); }};
const Measure kDropouts = {"dropouts a second", [](const Heard& h) { return h.dropouts.perSecond; }};
const Measure kDropoutLength = {"a dropout's mean length (ms)",
                                [](const Heard& h) { return h.dropouts.meanMs; }};
const Measure kRepeated = {"the share of the music replaying the slice before it",
                           [](const Heard& h) { return h.repeated; }};
const Measure kSwing = {"the tape delay's swing (ms)", [](const Heard& h) { return h.delay.swingMs; }};
const Measure kFollowed = {"the share of the music that keeps to its input's timing",
                           [](const Heard& h) { return h.delay.followedShare; }};
const Measure kEcho = {"the first quarter second after the music, against the music (dB)",
                       [](const Heard& h) { return h.echoDb; }};
const Measure kEchoDecay = {"the third second after the music against the first quarter second (dB)",
                            [](const Heard& h) { return h.echoDecayDb; }};
const Measure kEchoOverHiss = {"the first quarter second after the music against the hiss (dB)",
                               [](const Heard& h) { return h.echoDb - h.hissDb; }};
const Measure kEchoTop = {
    "the energy above 4 kHz in the first quarter second after the music, against the "
    "dry's share (dB)",
    [](const Heard& h) { return h.echoTopAgainstDry(); }};
const Measure kHiss = {"the steady noise in the third second after the music, against the music (dB)",
                       [](const Heard& h) { return h.hissDb; }};
const Measure kClicks = {"clicks a second in the third second after the music",
                         [](const Heard& h) { return h.clicksPerSecond; }};

// What each factory preset's character line promises, by file name. The
// words a check stands for are the line's own; what no measure here tells
// apart on music (how fast a wow goes, how many bits a word keeps, a hard
// digital edge) is left to the ear.
const std::map<std::string, std::vector<Check>>& characterChecks() {
    static const std::map<std::string, std::vector<Check>> table = {
        {"clean-tape",
         {{"a well-kept deck", kBottom, -3, 3},
          {"a well-kept deck", kUpperTop, -3, 3},
          {"a well-kept deck", kHigherTop, -3, 3},
          {"a well-kept deck", kDropouts, 0, 0},
          {"a well-kept deck", kRepeated, 0, 0.01},
          {"a slow, slight wow", kSwing, 0.3, 1.5},
          {"faint hiss", kHiss, -70, -40},
          {"a soft, short echo", kEcho, -kUnbounded, -12},
          {"a soft, short echo", kEchoOverHiss, 10},
          {"a soft, short echo", kEchoDecay, -kUnbounded, -15}}},
        {"warm-reel",
         {{"a slow, gentle wow", kSwing, 0.5, 3},
          {"warm saturation", kCrest, -kUnbounded, -1.5},
          {"a dark slapback", kEchoOverHiss, 10},
          {"a dark slapback", kEchoDecay, -kUnbounded, -12},
          {"a dark slapback", kEchoTop, -kUnbounded, -3},
          {"a softened top", kTop, -kUnbounded, -3}}},
        {"late-night-radio",
         {{"a narrow band from 300 Hz to 3.5 kHz", kBottom, -kUnbounded, -6},
          {"a narrow band from 300 Hz to 3.5 kHz", kTop, -kUnbounded, -6},
          {"a narrow band from 300 Hz to 3.5 kHz", kAir, -kUnbounded, -12},
          {"steady static", kHiss, -45, -25},
          {"a little grit", kClicks, 0.5, 10},
          {"the pitch held still", kFollowed, 0.9},
          {"the pitch held still", kSwing, 0, 0.25}}},
        {"dusty-vinyl",
         {{"dense crackle", kClicks, 30},
          {"surface hiss", kHiss, -50, -20},
          {"the slow wow of a warped record", kSwing, 1.5, 6}}},
        {"old-sampler",
         {{"grainy and aliased", kUpperTop, 3},
          {"steady as a machine", kFollowed, 0.9},
          {"steady as a machine", kSwing, 0, 0.25},
          {"steady as a machine", kDropouts, 0, 0},
          {"steady as a machine", kRepeated, 0, 0.01}}},
        {"worn-cassette",
         {{"slow deep warble", kSwing, 8},
          {"frequent short dropouts", kDropouts, 0.8},
          {"frequent short dropouts", kDropoutLength, 0, 80},
          {"a muffled top", kTop, -kUnbounded, -6},
          {"a muffled top", kUpperTop, -kUnbounded, -3},
          {"a muffled top", kHigherTop, -kUnbounded, -3},
          {"a muffled top", kAir, -kUnbounded, -3}}},
        {"haunted-echo",
         {{"long dark echoes that feed back and pile up", kEcho, -6},
          {"long dark echoes that feed back and pile up", kEchoDecay, -12},
          {"long dark echoes", kEchoTop, -kUnbounded, -6},
          {"a slowly drifting pitch", kSwing, 2}}},
        {"skipping-cd",
         {{"short slices caught and repeated in bursts", kRepeated, 0.25},
          {"clean in between", kHiss, -kUnbounded, -90},
          {"clean in between", kBottom, -3, 3},
          {"clean in between", kUpperTop, -3, 3},
          {"clean in between", kHigherTop, -3, 3}}},
        {"broken-walkman",
         {{"chewed tape on a failing motor: wild flutter and drift", kFollowed, 0, 0.25},
          {"dropouts", kDropouts, 0.5},
          {"stutters", kRepeated, 0.03},
          {"a thin band", kBottom, -kUnbounded, -6},
          {"a thin band", kTop, -kUnbounded, -6}}},
        {"total-meltdown",
         {{"crushed, held", kUpperTop, 3},
          {"clipped", kCrest, -kUnbounded, -4},
          {"stuttering", kRepeated, 0.03},
          {"drowned in its own echo", kEcho, -6},
          {"drowned in its own echo", kEchoDecay, -12}}},
    };
    return table;
}

TEST(FactoryPresets, EachHasTheChecksOfItsCharacter) {
    std::set<std::string> slugs, checked;
    for (const PresetFile& p : factoryPresets(false)) slugs.insert(p.slug);
    for (const auto& [slug, checks] : characterChecks()) {
        checked.insert(slug);
        EXPECT_FALSE(checks.empty()) << slug;
        // Each check's words are the character line's own.
        for (const PresetFile& p : factoryPresets(false)) {
            if (p.slug != slug) continue;
            for (const Check& check : checks)
                EXPECT_NE(p.preset.character.find(check.words), std::string::npos)
                    << slug << ": " << check.words;
        }
    }
    EXPECT_EQ(checked, slugs);
}

class PresetCharacter : public ::testing::TestWithParam<PresetOnMix> {};

TEST_P(PresetCharacter, IsWhatItsCharacterLineSays) {
    const auto& [file, mix] = GetParam();
    const auto checks = characterChecks().find(file.slug);
    ASSERT_NE(checks, characterChecks().end()) << file.slug;
    const Heard heard = hear(settingsOf(file.preset), mix.samples());
    for (const Check& check : checks->second) {
        const double value = check.measure.of(heard);
        EXPECT_TRUE(value >= check.least && value <= check.most)
            << "\"" << check.words << "\": " << check.measure.what << " is " << value << ", not within ["
            << check.least << ", " << check.most << "]";
    }
    if (HasFailure())
        std::printf("%s on the %s mix:\n%s\n", file.preset.name.c_str(), mix.name, figuresOf(heard).c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, PresetCharacter, ::testing::ValuesIn(presetsOnMixes()), presetOnMixName);

}  // namespace
