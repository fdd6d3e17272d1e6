// The LV2 plugin's meters, read from its output ports as an editor or a host
// reads them while the plugin plays in real time: the input's and the
// output's peaks in dBFS follow the sound and hold each peak long enough
// for a reader looking 25 or 30 times a second, whatever the host's block
// size; the lamps light for every replay of a slice and every dropout, and
// for nothing else; an instance that is not playing reads silence; and the
// new ports, connected or not, change no bit of the output.
#include "core/meters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "core/controls.h"
#include "engine/dropout.h"
#include "lv2/atoms.h"
#include "lv2/plugin_host.h"
#include "module/module.h"
#include "support/engine_inspector.h"
#include "support/plugin_reference.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;
using plugin::Meters;

namespace {

const PluginLibrary& pluginLibrary() {
    static const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    return library;
}

constexpr double kRate = 48000.0;

uint32_t framesOf(double seconds, double rate) { return static_cast<uint32_t>(std::lround(seconds * rate)); }

// The frames a peak is held for at least, and at most with the piece it came in.
uint32_t holdFrames(double rate) { return framesOf(Meters::kHoldSeconds, rate); }

std::vector<float> sine(double amplitude, double hz, uint32_t frames, double rate = kRate) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    for (uint32_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return out;
}

// What a reader sees when it looks at stream frame `frame`: the ports as the
// last block to end by then left them, the block of frames [played, shown).
struct Look {
    uint32_t frame;
    uint32_t played, shown;
    float inputPeak, outputPeak, stutterLamp, dropoutLamp;
};

struct Played {
    std::vector<float> output;  // interleaved
    std::vector<Look> looks;
};

// Plays the input in host blocks of blockFrames as a host does in real time,
// each block's run once its last input has come, with the controls set
// before activation. A reader looks every lookFrames.
Played play(const std::vector<float>& input, uint32_t blockFrames, const Settings& controls,
            uint32_t lookFrames, double rate = kRate) {
    Played played{input, {}};
    PluginInstance instance(pluginLibrary().descriptor(0), rate);
    EXPECT_TRUE(instance.ok());
    if (!instance.ok()) return played;
    for (const auto& [id, value] : controls) instance.controls[static_cast<std::size_t>(id)] = value;
    instance.activate();
    const auto frames = static_cast<uint32_t>(input.size() / 2);
    uint32_t look = lookFrames;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = std::min(blockFrames, frames - done);
        instance.process(played.output.data() + 2 * static_cast<std::size_t>(done), count);
        done += count;
        // Until the next block has come in and run.
        for (; look < done + blockFrames; look += lookFrames)
            if (look >= done)
                played.looks.push_back({look, done - count, done, instance.inputPeak, instance.outputPeak,
                                        instance.stutterLamp, instance.dropoutLamp});
    }
    return played;
}

// The largest magnitude of both channels over frames [from, to) of a stream, in dBFS on the meters' scale.
float peakDb(const std::vector<float>& frames, int64_t from, int64_t to) {
    float peak = 0.0f;
    for (int64_t i = std::max<int64_t>(0, 2 * from); i < std::min<int64_t>(2 * to, std::ssize(frames)); ++i)
        peak = std::max(peak, std::fabs(frames[static_cast<std::size_t>(i)]));
    return Meters::decibels(peak);
}

// The input as the plugin takes it, past its guard.
std::vector<float> guarded(std::vector<float> frames) {
    for (float& x : frames) x = std::isfinite(x) ? std::clamp(x, -1024.0f, 1024.0f) : 0.0f;
    return frames;
}

class Meter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pluginLibrary().ok()) << pluginLibrary().error(); }
};

}  // namespace

// Each look shows at least the peak of the block just played and of the
// hold before it, and nothing older than two holds and a piece of 512
// frames, or than the block; silence reads the floor, anything louder than
// the scale its top.
TEST_F(Meter, PeaksFollowTheInputAndTheOutputInDbfs) {
    const uint32_t second = framesOf(1.0, kRate);
    std::vector<float> hostile(2 * static_cast<std::size_t>(second), 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& [frame, value] : {std::pair{4000u, nan},
                                       {9000u, inf},
                                       {9001u, -inf},
                                       {20000u, 1e30f},
                                       {30000u, -0.25f},
                                       {40000u, nan}})
        hostile[2 * frame + frame % 2] = value;
    std::vector<float> loud = sine(10.0, 440.0, second);
    Settings bypassed = cleanSettings();
    bypassed.emplace_back(plugin::kEnabled, 0.0f);
    Settings clean = cleanSettings();
    clean.emplace_back(kOutputGain, 1.0f);

    struct Case {
        const char* name;
        std::vector<float> input;
        Settings controls;
        float inputDb;  // what every look after the first 50 ms reads at the input, where it is steady
    } cases[] = {
        {"a sine at half of full scale, the effect clean", sine(0.5, 1000.0, second), clean, -6.0206f},
        {"silence, the effect clean", std::vector<float>(2 * second, 0.0f), cleanSettings(),
         Meters::kFloorDb},
        {"silence and the hiss of the defaults", std::vector<float>(2 * second, 0.0f), {}, Meters::kFloorDb},
        {"the test signal through every stage", testSignal(static_cast<int32_t>(second), 3), busySettings(3),
         NAN},
        {"a sine 20 dB over full scale, bypassed", loud, bypassed, Meters::kCeilingDb},
        {"NaN, infinity and a huge sample in silence", hostile, cleanSettings(), NAN},
    };
    const int64_t hold = holdFrames(kRate);
    for (const Case& c : cases) {
        for (const uint32_t block : {1u, 64u, 512u, 4096u, 8192u}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            const Played played = play(c.input, block, c.controls, 100);
            const std::vector<float> taken = guarded(c.input);
            ASSERT_FALSE(played.looks.empty());
            for (const Look& look : played.looks) {
                const int64_t shown = look.shown;
                const int64_t sure = std::min<int64_t>(look.played, shown - hold);
                const int64_t longest = std::min<int64_t>(look.played, shown - 2 * hold - 512);
                // The meters' own arithmetic is the reference's, the windows the tolerance.
                EXPECT_GE(look.inputPeak, peakDb(taken, sure, shown)) << "at " << look.frame;
                EXPECT_LE(look.inputPeak, peakDb(taken, longest, shown)) << "at " << look.frame;
                EXPECT_GE(look.outputPeak, peakDb(played.output, sure, shown)) << "at " << look.frame;
                EXPECT_LE(look.outputPeak, peakDb(played.output, longest, shown)) << "at " << look.frame;
                if (!std::isnan(c.inputDb) && look.shown >= hold) {
                    EXPECT_NEAR(look.inputPeak, c.inputDb, 0.001) << "at " << look.frame;
                }
                EXPECT_GE(look.outputPeak, Meters::kFloorDb);
                EXPECT_LE(look.outputPeak, Meters::kCeilingDb);
            }
        }
    }
}

// One click in two seconds of silence: a reader that looks only every
// 33 ms (or 40 ms) sees it at the input and at the output, at the small
// blocks of a live host and the large ones of a bounce; half a second later
// both read silence again.
TEST_F(Meter, AReaderLookingTwentyFiveTimesASecondSeesASingleClick) {
    // Early in a block of 4096, whose run ends two holds later.
    const uint32_t frames = framesOf(2.0, kRate), click = 9 * 4096 + 10;
    std::vector<float> input(2 * static_cast<std::size_t>(frames), 0.0f);
    input[2 * click + 1] = -0.9f;
    const float clickDb = 20.0f * std::log10(0.9f);
    // Without the echo's feedback, which the tape would play back.
    Settings clean = cleanSettings();
    clean.emplace_back(kGhostEchoFeedback, 0.0f);
    for (const uint32_t block : {64u, 4096u, 8192u}) {
        for (const uint32_t look : {framesOf(0.033, kRate), framesOf(0.040, kRate)}) {
            SCOPED_TRACE("blocks of " + std::to_string(block) + ", a look every " + std::to_string(look) +
                         " frames");
            const Played played = play(input, block, clean, look);
            const float outputDb = peakDb(played.output, 0, frames);
            ASSERT_GT(outputDb, -12.0f) << "the click does not come through the clean effect";
            float inputSeen = Meters::kFloorDb, outputSeen = Meters::kFloorDb;
            for (const Look& l : played.looks) {
                inputSeen = std::max(inputSeen, l.inputPeak);
                outputSeen = std::max(outputSeen, l.outputPeak);
                if (l.frame >= click + framesOf(0.5, kRate)) {
                    EXPECT_EQ(l.inputPeak, Meters::kFloorDb) << "at " << l.frame;
                    EXPECT_EQ(l.outputPeak, Meters::kFloorDb) << "at " << l.frame;
                }
            }
            EXPECT_NEAR(inputSeen, clickDb, 0.001);
            EXPECT_NEAR(outputSeen, outputDb, 0.001);
        }
    }
}

namespace {

// Whether each frame, as heard, replays a slice or lies in a dropout (its
// gain set on its way to 0), as the library's engine plays the controls:
// what the stutter and the dropout do depends on nothing of the audio.
struct Happenings {
    std::vector<bool> replayed, droppedOut;
};

Happenings happeningsOf(const Settings& controls, uint32_t frames, double rate) {
    auto module = std::make_unique<Module>();
    EXPECT_EQ(module->init(rate, plugin::kMaxBlock), 1);
    for (const auto& [id, value] : controls)
        if (isValidParam(id)) module->setParam(id, value);
    EngineInspector inside(*module);
    Happenings h{std::vector<bool>(frames), std::vector<bool>(frames)};
    float frame[2] = {0.0f, 0.0f};
    auto before = inside.running();
    for (uint32_t i = 0; i < frames; ++i) {
        module->process(frame, 1);
        const auto after = inside.running();
        h.replayed[i] = before.stutter.mode == StutterRepeat;
        h.droppedOut[i] = after.dropout.active || after.dropout.env < before.dropout.env;
        before = after;
    }
    module->release();
    return h;
}

// The runs of frames for which `on` holds, first and last.
std::vector<std::pair<int64_t, int64_t>> runsOf(const std::vector<bool>& on) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (int64_t i = 0; i < std::ssize(on); ++i)
        if (on[static_cast<std::size_t>(i)]) {
            if (runs.empty() || runs.back().second != i - 1) runs.emplace_back(i, i);
            runs.back().second = i;
        }
    return runs;
}

bool anyIn(const std::vector<bool>& on, int64_t from, int64_t to) {
    for (int64_t i = std::max<int64_t>(0, from); i <= std::min<int64_t>(to, std::ssize(on) - 1); ++i)
        if (on[static_cast<std::size_t>(i)]) return true;
    return false;
}

}  // namespace

// The shortest slices and dropouts there are, as often as they come: every
// one is seen lit by a reader looking every 33 ms, at any host block size
// and rate, and every lamp it sees lit has a replay or a dropout behind it.
TEST_F(Meter, EveryReplayAndEveryDropoutLightsItsLampAndNothingElseDoes) {
    const Settings shortest = {{kStutterAmount, 0.5f},  {kStutterRate, 20.0f},  {kStutterLength, 10.0f},
                               {kStutterRepeats, 1.0f}, {kDropoutAmount, 0.5f}, {kDropoutRate, 20.0f},
                               {kDropoutLength, 5.0f}};
    for (const double rate : {22050.0, 48000.0, 96000.0}) {
        const uint32_t frames = framesOf(4.0, rate);
        const Happenings happened = happeningsOf(shortest, frames, rate);
        const auto replays = runsOf(happened.replayed), dropouts = runsOf(happened.droppedOut);
        ASSERT_GT(replays.size(), 20u);
        ASSERT_GT(dropouts.size(), 20u);
        const std::vector<float> input = testSignal(static_cast<int32_t>(frames), 4);
        for (const uint32_t block : {1u, 64u, 4096u, 8192u}) {
            SCOPED_TRACE("at " + std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
            const Played played = play(input, block, shortest, framesOf(0.033, rate), rate);
            const int64_t hold = holdFrames(rate);
            for (const auto& [lamp, runs, on] :
                 {std::tuple{&Look::stutterLamp, &replays, &happened.replayed},
                  std::tuple{&Look::dropoutLamp, &dropouts, &happened.droppedOut}}) {
                const bool stutter = lamp == &Look::stutterLamp;
                for (const auto& [first, last] : *runs) {
                    if (last + 2 * hold + 512 + block >= frames)
                        continue;  // the reader's last looks are past the end
                    const int64_t from = first, to = last + 2 * hold + 512 + block;
                    float Look::*const shows = lamp;
                    const bool seen = std::any_of(
                        played.looks.begin(), played.looks.end(),
                        [&](const Look& l) { return l.shown > from && l.shown <= to && l.*shows == 1.0f; });
                    EXPECT_TRUE(seen) << (stutter ? "a replay" : "a dropout") << " at frames " << first
                                      << " to " << last << " was not seen";
                }
                for (const Look& l : played.looks) {
                    ASSERT_TRUE(l.*lamp == 0.0f || l.*lamp == 1.0f) << l.*lamp;
                    // What the stages look like may run a chunk of 64
                    // frames ahead of what is heard, and a dropout's gain
                    // takes up to 140 frames to come back.
                    const int64_t since =
                        static_cast<int64_t>(l.shown) - 2 * hold - 512 - block - (stutter ? 0 : 140);
                    if (l.*lamp == 1.0f) {
                        EXPECT_TRUE(anyIn(*on, since, l.shown + 65))
                            << (stutter ? "the stutter" : "the dropout")
                            << " lamp lit with nothing behind it at " << l.frame;
                    }
                }
            }
        }
    }
}

// Each lamp lights within the first second when its amount is 1, and never
// when it is 0, while the other stage is as busy as it can be.
TEST_F(Meter, ALampLightsForItsOwnStageAlone) {
    struct Case {
        const char* name;
        Settings controls;
        float Look::*lamp;
        bool lights;
    } cases[] = {
        {"Stutter Amount 1", {{kStutterAmount, 1.0f}, {kDropoutAmount, 0.0f}}, &Look::stutterLamp, true},
        {"Stutter Amount 0",
         {{kStutterAmount, 0.0f}, {kDropoutAmount, 1.0f}, {kDropoutRate, 20.0f}},
         &Look::stutterLamp,
         false},
        {"Dropout Amount 1, Dropout Length 5 ms",
         {{kDropoutAmount, 1.0f}, {kDropoutLength, 5.0f}, {kStutterAmount, 0.0f}},
         &Look::dropoutLamp,
         true},
        {"Dropout Amount 0",
         {{kDropoutAmount, 0.0f}, {kStutterAmount, 1.0f}, {kStutterRate, 20.0f}, {kStutterLength, 10.0f}},
         &Look::dropoutLamp,
         false},
    };
    const uint32_t frames = framesOf(3.0, kRate), second = framesOf(1.0, kRate);
    const std::vector<float> input = testSignal(static_cast<int32_t>(frames), 5);
    for (const Case& c : cases) {
        for (const uint32_t block : {64u, 4096u}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            const Played played = play(input, block, c.controls, framesOf(0.033, kRate));
            const auto lit = [&](const Look& l) { return l.*(c.lamp) == 1.0f; };
            if (c.lights) {
                EXPECT_TRUE(std::any_of(played.looks.begin(), played.looks.end(),
                                        [&](const Look& l) { return l.frame < second && lit(l); }));
            } else {
                EXPECT_TRUE(std::none_of(played.looks.begin(), played.looks.end(), lit));
            }
        }
    }
}

// Before activate, after deactivate and after an activate, before anything
// plays, the meters read silence and the lamps are off, however loud and
// busy the instance was before.
TEST_F(Meter, AnInstanceThatIsNotPlayingReadsSilence) {
    PluginInstance instance(pluginLibrary().descriptor(0), kRate);
    ASSERT_TRUE(instance.ok());
    for (const auto& [id, value] : busySettings(7)) instance.controls[static_cast<std::size_t>(id)] = value;
    instance.controls[kStutterRepeats] = 8.0f;
    instance.controls[kDropoutLength] = 300.0f;
    std::vector<float> loud = sine(1.0, 300.0, 4096), silence(2 * 64, 0.0f);
    auto expectSilence = [&](const char* when) {
        EXPECT_EQ(instance.inputPeak, Meters::kFloorDb) << when;
        EXPECT_EQ(instance.outputPeak, Meters::kFloorDb) << when;
        EXPECT_EQ(instance.stutterLamp, 0.0f) << when;
        EXPECT_EQ(instance.dropoutLamp, 0.0f) << when;
    };
    instance.process(loud.data(), 4096);
    expectSilence("before activate");

    // Played until both lamps have lit and the meters hold the sine.
    instance.activate();
    bool stuttered = false, droppedOut = false;
    for (int block = 0; block < 200 && !(stuttered && droppedOut); ++block) {
        loud = sine(1.0, 300.0, 4096);
        instance.process(loud.data(), 4096);
        stuttered = stuttered || instance.stutterLamp == 1.0f;
        droppedOut = droppedOut || instance.dropoutLamp == 1.0f;
    }
    ASSERT_TRUE(stuttered && droppedOut);
    EXPECT_NEAR(instance.inputPeak, 0.0f, 0.001);

    instance.deactivate();
    instance.process(loud.data(), 4096);
    expectSilence("after deactivate");
    // Clean, so that silence in is silence out: what is left would be the meters' own.
    for (const auto& [id, value] : cleanSettings()) instance.controls[static_cast<std::size_t>(id)] = value;
    instance.activate();
    instance.process(silence.data(), 64);
    expectSilence("after activate, on silence");
}

// A run the song's positions cut in pieces is one look for a reader: a
// click at its start shows after it, however far into the run the
// position comes, past two holds.
TEST_F(Meter, ARunCutByTheSongsPositionsShowsThePeaksOfAllItsPieces) {
    UridMap map;
    PluginInstance instance(pluginLibrary().descriptor(0), kRate, map.features());
    ASSERT_TRUE(instance.ok());
    for (const auto& [id, value] : cleanSettings()) instance.controls[static_cast<std::size_t>(id)] = value;
    instance.controls[kOutputGain] = 1.0f;
    instance.activate();
    const uint32_t frames = 4 * holdFrames(kRate);
    std::vector<float> run(2 * static_cast<std::size_t>(frames), 0.0f);
    run[2 * 100] = 0.5f;
    const std::vector<float> input = run;
    Sequence sequence(map);
    sequence.position(frames - 64, rolling(frames - 64, 120.0, kRate));
    instance.connect(lv2::kTransportPort, sequence.buffer());
    instance.process(run.data(), frames);
    EXPECT_GE(instance.inputPeak, peakDb(input, 0, frames) - 1e-3f);
    EXPECT_GE(instance.outputPeak, peakDb(run, 0, frames) - 1e-3f);
}

// None of the meters needs a port: whatever is connected, the output is
// what the plugin plays without them; a meter connected later shows at once.
TEST_F(Meter, TheNewPortsChangeNoBitConnectedOrNot) {
    constexpr uint32_t kFrames = 30000;
    const std::vector<float> input = testSignal(kFrames, 12);
    const Settings settings = busySettings(12);
    const std::vector<float> expected = pluginReference(kRate, settings, input);
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "every port" : "no new port");
        PluginInstance instance(pluginLibrary().descriptor(0), kRate);
        ASSERT_TRUE(instance.ok());
        for (const auto& [id, value] : settings) instance.controls[static_cast<std::size_t>(id)] = value;
        if (!connected)
            for (uint32_t port = lv2::kInputPeakPort; port < lv2::kPortCount; ++port)
                instance.connect(port, nullptr);
        instance.activate();
        std::vector<float> audio = input;
        struct Runs {
            PluginInstance& instance;
            void process(float* frames, int32_t count) {
                instance.process(frames, static_cast<uint32_t>(count));
            }
        } runs{instance};
        processInBlocks(audio, {1, 64, 700, 4096}, runs);
        EXPECT_EQ(difference(audio, expected), "");
        EXPECT_EQ(connected, instance.inputPeak != -1000.0f) << "a port not connected was written";
        if (!connected) {
            instance.connect(lv2::kInputPeakPort, &instance.inputPeak);
            std::vector<float> more = testSignal(64, 13);
            instance.process(more.data(), 64);
            EXPECT_GT(instance.inputPeak, Meters::kFloorDb);
        }
    }
}
