// The LV2 plugin's binary as a musician plays it: a control turned in one
// jump is heard without a click and has arrived within 200 ms, whatever the
// host's block size; two seeds hiss independently and one seed always
// alike; the bypass crossfades; input that is not finite gives finite output.
//
// Clicks are measured as a listener's meter would: a 200 Hz sine at -6 dBFS
// with every degradation off, the output high-passed at 3 kHz (fourth-order
// Butterworth), its peak in the 200 ms after the change in dBFS, at the
// worst of eight phases of the sine at the moment of the change. (The
// sine's own abrupt start comes back through the echo's feedback, which the
// tape feeds even at an echo mix of 0: about -39 dBFS above 3 kHz at 18625
// and 36865 frames, the latency and one and two echo times of 380 ms. Those
// are the module's sound, and outside the window.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/controls.h"
#include "core/dry_delay.h"
#include "lv2/plugin_host.h"
#include "support/plugin_reference.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kChangeAt = 24576;              // 0.512 s: a multiple of every block size below
constexpr uint32_t kFrames = 48000;                // 1 s
constexpr uint32_t kArrivedAt = kChangeAt + 9600;  // 200 ms after the change

const PluginLibrary& pluginLibrary() {
    static const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    return library;
}

using Controls = Settings;

const Controls kClean = cleanSettings();

std::vector<float> sine(double phase) {
    std::vector<float> frames(2 * kFrames);
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    for (uint32_t i = 0; i < kFrames; ++i)
        frames[2 * i] = frames[2 * i + 1] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 200.0 * i / kRate + phase));
    return frames;
}

// Renders input in host blocks of blockFrames, with the controls set before
// activation and the changes set before the block that starts at their frame.
struct Change {
    uint32_t frame;
    int32_t control;
    float value;
};

std::vector<float> render(std::vector<float> audio, uint32_t blockFrames, const Controls& controls,
                          const std::vector<Change>& changes = {}) {
    PluginInstance instance(pluginLibrary().descriptor(0), kRate);
    EXPECT_TRUE(instance.ok());
    for (const auto& [id, value] : controls) instance.controls[static_cast<std::size_t>(id)] = value;
    instance.activate();
    const auto frames = static_cast<uint32_t>(audio.size() / 2);
    for (uint32_t done = 0; done < frames;) {
        for (const Change& c : changes)
            if (c.frame == done) instance.controls[static_cast<std::size_t>(c.control)] = c.value;
        const uint32_t count = std::min(blockFrames, frames - done);
        instance.process(audio.data() + 2 * done, count);
        done += count;
    }
    instance.deactivate();
    return audio;
}

// Fourth-order Butterworth high-pass at 3 kHz, two biquads, in double.
std::vector<double> highPassed(const std::vector<float>& frames, int channel) {
    std::vector<double> x(frames.size() / 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = frames[2 * i + static_cast<std::size_t>(channel)];
    for (const double q : {0.54119610, 1.30656296}) {
        const double w = 2.0 * std::numbers::pi * 3000.0 / kRate, alpha = std::sin(w) / (2.0 * q),
                     c = std::cos(w);
        const double a0 = 1.0 + alpha, b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0,
                     a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    return x;
}

double peakDb(const std::vector<float>& frames, uint32_t from, uint32_t to) {
    double peak = 0.0;
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> hp = highPassed(frames, channel);
        for (uint32_t i = from; i < to; ++i) peak = std::max(peak, std::abs(hp[i]));
    }
    return 20.0 * std::log10(std::max(peak, 1e-300));
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b, uint32_t from) {
    double d = 0.0;
    for (std::size_t i = 2 * from; i < a.size(); ++i) d = std::max(d, std::abs(double{a[i]} - double{b[i]}));
    return d;
}

struct Step {
    const char* name;
    int32_t control;
    float from, to;
    // What the step needs around it to be heard at all (an echo to move).
    Controls context;
    // A step between settings that make a sound of their own above 3 kHz
    // is held to the louder of the two as they sound held; the others to a
    // flat ceiling.
    bool againstSteadyState;
    // Whether the output a moment after is what it would be had the control
    // always held the new value: the gain, the mix and the bypass leave
    // every state of the chain alone, the drive a filter's tail.
    enum { Exactly, Nearly, NotAtAll } arrives = NotAtAll;
};

void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

class ControlStep : public ::testing::TestWithParam<Step> {
protected:
    void SetUp() override { ASSERT_TRUE(pluginLibrary().ok()) << pluginLibrary().error(); }
};

constexpr double kClickCeilingDb = -60.0;
constexpr double kOverSteadyStateDb = 1.0;
constexpr int kPhases = 8;

// Each step at three host block sizes, at the worst of eight phases of the
// sine at the change: the peak above 3 kHz in the 200 ms after the change,
// and the change arrived 200 ms later.
TEST_P(ControlStep, IsHeardWithoutAClick) {
    const Step& step = GetParam();
    Controls before = kClean, after = kClean;
    for (const auto& setting : step.context) before.push_back(setting), after.push_back(setting);
    before.emplace_back(step.control, step.from);
    after.emplace_back(step.control, step.to);
    std::vector<std::vector<float>> inputs, there;
    double steady = -400.0;
    for (int k = 0; k < kPhases; ++k) {
        inputs.push_back(sine(2.0 * std::numbers::pi * k / kPhases));
        there.push_back(render(inputs.back(), 1024, after));
        steady = std::max({steady, peakDb(there.back(), kChangeAt, kArrivedAt),
                           peakDb(render(inputs.back(), 1024, before), kChangeAt, kArrivedAt)});
    }
    for (const uint32_t block : {64u, 256u, 1024u}) {
        double worst = -400.0, arrival = 0.0;
        for (int k = 0; k < kPhases; ++k) {
            const std::vector<float> stepped =
                render(inputs[k], block, before, {{kChangeAt, step.control, step.to}});
            worst = std::max(worst, peakDb(stepped, kChangeAt, kArrivedAt));
            arrival = std::max(arrival, largestDifference(stepped, there[k], kArrivedAt));
        }
        std::printf("%-34s block %4u: after the change %7.1f dBFS, held %7.1f dBFS\n", step.name, block,
                    worst, steady);
        if (step.againstSteadyState)
            EXPECT_LE(worst, steady + kOverSteadyStateDb) << step.name << ", block " << block;
        else
            EXPECT_LE(worst, kClickCeilingDb) << step.name << ", block " << block;
        if (step.arrives == Step::Exactly) {
            EXPECT_EQ(arrival, 0.0) << step.name << ", block " << block;
        } else if (step.arrives == Step::Nearly) {
            EXPECT_LE(arrival, 1e-6) << step.name << ", block " << block;
        }
    }
}

// Every continuous control across its whole range and back, and the bypass.
const Controls kEcho = {{kGhostEchoMix, 0.25f}};
const Controls kStutters = {{kStutterAmount, 1.0f}};
const Controls kDropouts = {{kDropoutAmount, 1.0f}};
INSTANTIATE_TEST_SUITE_P(
    Steps, ControlStep,
    ::testing::Values(
        Step{"Stutter Amount 0 to 1", kStutterAmount, 0.0f, 1.0f, {}, true},
        Step{"Stutter Amount 1 to 0", kStutterAmount, 1.0f, 0.0f, {}, true},
        Step{"Stutter Rate 0.1 to 20", kStutterRate, 0.1f, 20.0f, kStutters, true},
        Step{"Stutter Rate 20 to 0.1", kStutterRate, 20.0f, 0.1f, kStutters, true},
        Step{"Stutter Length 10 to 500", kStutterLength, 10.0f, 500.0f, kStutters, true},
        Step{"Stutter Length 500 to 10", kStutterLength, 500.0f, 10.0f, kStutters, true},
        Step{"Warble Depth 0 to 15", kWarbleDepth, 0.0f, 15.0f, {}, false},
        Step{"Warble Depth 15 to 0", kWarbleDepth, 15.0f, 0.0f, {}, false},
        Step{"Warble Rate 0.05 to 8", kWarbleRate, 0.05f, 8.0f, {{kWarbleDepth, 3.0f}}, false},
        Step{"Warble Rate 8 to 0.05", kWarbleRate, 8.0f, 0.05f, {{kWarbleDepth, 3.0f}}, false},
        Step{"Flutter Amount 0 to 1", kFlutterAmount, 0.0f, 1.0f, {}, true},
        Step{"Flutter Amount 1 to 0", kFlutterAmount, 1.0f, 0.0f, {}, true},
        Step{"Pitch Drift 0 to 1", kPitchDrift, 0.0f, 1.0f, {}, false},
        Step{"Pitch Drift 1 to 0", kPitchDrift, 1.0f, 0.0f, {}, false},
        Step{"Bitcrush Bits 16 to 1", kBitcrushBits, 16.0f, 1.0f, {}, true},
        Step{"Bitcrush Bits 1 to 16", kBitcrushBits, 1.0f, 16.0f, {}, true},
        Step{"Noise Floor 0 to 1", kNoiseFloor, 0.0f, 1.0f, {}, true},
        Step{"Noise Floor 1 to 0", kNoiseFloor, 1.0f, 0.0f, {}, true},
        Step{"Crackle Density 0 to 200", kCrackleDensity, 0.0f, 200.0f, {}, true},
        Step{"Crackle Density 200 to 0", kCrackleDensity, 200.0f, 0.0f, {}, true},
        Step{"Crackle Intensity 0 to 1", kCrackleIntensity, 0.0f, 1.0f, {{kCrackleDensity, 200.0f}}, true},
        Step{"Crackle Intensity 1 to 0", kCrackleIntensity, 1.0f, 0.0f, {{kCrackleDensity, 200.0f}}, true},
        Step{"Dropout Amount 0 to 1", kDropoutAmount, 0.0f, 1.0f, {}, true},
        Step{"Dropout Amount 1 to 0", kDropoutAmount, 1.0f, 0.0f, {}, true},
        Step{"Dropout Rate 0.5 to 20", kDropoutRate, 0.5f, 20.0f, kDropouts, true},
        Step{"Dropout Rate 20 to 0.5", kDropoutRate, 20.0f, 0.5f, kDropouts, true},
        Step{"Dropout Length 5 to 300", kDropoutLength, 5.0f, 300.0f, kDropouts, true},
        Step{"Dropout Length 300 to 5", kDropoutLength, 300.0f, 5.0f, kDropouts, true},
        Step{"Distortion Drive 0 to 1", kDistortionDrive, 0.0f, 1.0f, {}, true, Step::Nearly},
        Step{"Distortion Drive 1 to 0", kDistortionDrive, 1.0f, 0.0f, {}, true, Step::Nearly},
        Step{"Ghost Echo Mix 0 to 1", kGhostEchoMix, 0.0f, 1.0f, {}, false},
        Step{"Ghost Echo Mix 1 to 0", kGhostEchoMix, 1.0f, 0.0f, {}, false},
        Step{"Ghost Echo Time 50 to 1500", kGhostEchoTime, 50.0f, 1500.0f, kEcho, false},
        Step{"Ghost Echo Time 1500 to 50", kGhostEchoTime, 1500.0f, 50.0f, kEcho, false},
        Step{"Ghost Echo Feedback 0 to 0.95", kGhostEchoFeedback, 0.0f, 0.95f, kEcho, false},
        Step{"Ghost Echo Feedback 0.95 to 0", kGhostEchoFeedback, 0.95f, 0.0f, kEcho, false},
        Step{"Ghost Echo Darken 0 to 1", kGhostEchoDarken, 0.0f, 1.0f, kEcho, false},
        Step{"Ghost Echo Darken 1 to 0", kGhostEchoDarken, 1.0f, 0.0f, kEcho, false},
        Step{"Lowpass Muffle 20000 to 200", kLowpassMuffle, 20000.0f, 200.0f, {}, false},
        Step{"Lowpass Muffle 200 to 20000", kLowpassMuffle, 200.0f, 20000.0f, {}, false},
        Step{"Highpass Rumble 20 to 2000", kHighpassRumble, 20.0f, 2000.0f, {}, false},
        Step{"Highpass Rumble 2000 to 20", kHighpassRumble, 2000.0f, 20.0f, {}, false},
        Step{"Mix 1 to 0", kMix, 1.0f, 0.0f, {}, false, Step::Exactly},
        Step{"Mix 0 to 1", kMix, 0.0f, 1.0f, {}, false, Step::Exactly},
        Step{"Output Gain 2 to 0", kOutputGain, 2.0f, 0.0f, {}, false, Step::Exactly},
        Step{"Output Gain 0 to 2", kOutputGain, 0.0f, 2.0f, {}, false, Step::Exactly},
        Step{"Enabled 1 to 0", plugin::kEnabled, 1.0f, 0.0f, {}, false, Step::Exactly},
        Step{"Enabled 0 to 1", plugin::kEnabled, 0.0f, 1.0f, {}, false, Step::Exactly}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

class Playing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pluginLibrary().ok()) << pluginLibrary().error(); }
};

// Glides count frames, not calls: the same automation at 64- and 1024-frame
// blocks, and at blocks of every length, gives the same output.
TEST_F(Playing, GlidesDoNotDependOnTheHostsBlockSize) {
    const std::vector<float> input = testSignal(static_cast<int32_t>(kFrames), 5);
    const std::vector<Change> automation = {
        {8192, kOutputGain, 0.4f},       {8192, kLowpassMuffle, 900.0f},  {16384, kMix, 0.3f},
        {16384, kDistortionDrive, 0.9f}, {16384, kGhostEchoTime, 700.0f}, {24576, plugin::kEnabled, 0.0f},
        {25600, plugin::kEnabled, 1.0f}, {32768, kSampleHold, 6.0f},      {32768, plugin::kSeed, 77.0f}};
    const std::vector<float> reference = render(input, 1024, {}, automation);
    EXPECT_EQ(difference(render(input, 64, {}, automation), reference), "");
    // Blocks that do not divide the changes' frames see each change late,
    // but never later than the grid point it is taken at.
    EXPECT_EQ(difference(render(input, 32, {}, automation), reference), "");
}

// At rest the plugin is the exported library, initialised with 512 and
// processing in 512, also after a control has glided to a new value and
// stopped there, and after a round trip through the bypass.
TEST_F(Playing, AtRestThePluginIsTheLibrary) {
    const std::vector<float> input = testSignal(static_cast<int32_t>(kFrames), 6);
    const std::vector<float> played =
        render(input, 256, {}, {{4096, plugin::kEnabled, 0.0f}, {8192, plugin::kEnabled, 1.0f}});
    const std::vector<float> expected = pluginReference(kRate, {}, input);
    // The engine ran on while bypassed: once the crossfade is over, the
    // effect is as if it had never been off.
    EXPECT_EQ(difference(std::vector<float>(played.begin(), played.begin() + 2 * 4096),
                         std::vector<float>(expected.begin(), expected.begin() + 2 * 4096)),
              "");
    EXPECT_EQ(difference(std::vector<float>(played.begin() + 2 * 9216, played.end()),
                         std::vector<float>(expected.begin() + 2 * 9216, expected.end())),
              "");
    // Bypassed and at rest, the input passes untouched, as late as the
    // latency the plugin reports, as it comes through the effect.
    const auto late = static_cast<std::ptrdiff_t>(2 * plugin::wetPathFrames(kRate));
    EXPECT_EQ(
        difference(std::vector<float>(played.begin() + 2 * 5120, played.begin() + 2 * 8192),
                   std::vector<float>(input.begin() + 2 * 5120 - late, input.begin() + 2 * 8192 - late)),
        "");
}

double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        ab += a[i] * double{b[i]}, aa += a[i] * double{a[i]}, bb += b[i] * double{b[i]};
    return ab / std::sqrt(aa * bb);
}

// Hiss on silence: two seeds are two independent tracks, one seed always
// the same track, and a seed changed while playing takes effect at once.
TEST_F(Playing, ASeedGivesEachTrackItsOwnChanceAndAlwaysTheSame) {
    const std::vector<float> silence(2 * kFrames, 0.0f);
    const Controls hiss = {{kNoiseFloor, 0.5f}, {kCrackleDensity, 0.0f}, {kDropoutAmount, 0.0f}};
    auto seeded = [&](float seed) {
        Controls c = hiss;
        c.emplace_back(plugin::kSeed, seed);
        return render(silence, 256, c);
    };
    const std::vector<float> own = seeded(0.0f), first = seeded(1.0f), second = seeded(2.0f);
    EXPECT_LT(std::abs(correlation(own, first)), 0.02);
    EXPECT_LT(std::abs(correlation(first, second)), 0.02);
    EXPECT_LT(std::abs(correlation(seeded(65535.0f), second)), 0.02);
    EXPECT_EQ(difference(seeded(1.0f), first), "");
    EXPECT_EQ(difference(render(silence, 1024, hiss), own), "");  // seed 0 is the module's own

    Controls c = hiss;
    const std::vector<float> changed = render(silence, 256, c, {{kChangeAt, plugin::kSeed, 1.0f}});
    EXPECT_EQ(difference(std::vector<float>(changed.begin(), changed.begin() + 2 * kChangeAt),
                         std::vector<float>(own.begin(), own.begin() + 2 * kChangeAt)),
              "");
    EXPECT_NE(changed[2 * kChangeAt + 64], own[2 * kChangeAt + 64]);
}

// Samples that are not finite enter as 0: the output is what the library
// makes of the same input with zeros in their place, and finite.
TEST_F(Playing, InputThatIsNotFiniteEntersAsZero) {
    std::vector<float> input = testSignal(static_cast<int32_t>(kFrames), 7), zeroed = input;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::pair<uint32_t, float> pokes[] = {
        {100, nan}, {101, -nan}, {5000, inf}, {5001, -inf}, {30001, nan}};
    for (const auto& [frame, value] : pokes) {
        input[2 * frame + frame % 2] = value;
        zeroed[2 * frame + frame % 2] = 0.0f;
    }
    const std::vector<float> played = render(input, 256, {});
    for (float x : played) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(difference(played, pluginReference(kRate, {}, zeroed)), "");
}

// Finite samples of any size leave the output finite, and enter the effect
// at +60 dBFS, where the chain stays finite: the output is what the library
// makes of the input held there.
TEST_F(Playing, HugeFiniteInputEntersAtTheInputLimit) {
    std::vector<float> input = testSignal(static_cast<int32_t>(kFrames), 9), held = input;
    const float big = std::numeric_limits<float>::max();
    const std::pair<uint32_t, float> pokes[] = {
        {100, big}, {18340, big}, {18341, -big}, {30001, 1e30f}, {30002, 1025.0f}};
    for (const auto& [frame, value] : pokes) {
        input[2 * frame] = value;
        held[2 * frame] = std::clamp(value, -1024.0f, 1024.0f);
    }
    const std::vector<float> played = render(input, 256, {});
    for (float x : played) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(difference(played, pluginReference(kRate, {}, held)), "");
}

}  // namespace
