// The LV2 plugin told the host's transport as time:Position objects on its
// atom input, the way jalv and Ardour tell it: what it then plays on the
// song's grid, and what it makes of objects and sequences that are broken.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "lv2/atoms.h"
#include "lv2/plugin_host.h"
#include "support/plugin_reference.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The library is constructed on the first call and shared by all tests here; as a function static
// it lives until the program exits, so it outlasts every instance made from its descriptor.
const PluginLibrary& lv2Library() {
    static const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    return library;
}

// One UridMap serves both the plugin's features and the sequences written for it. The ids in the
// atoms therefore match those the plugin gets for the same URIs; with two maps a tempo could go
// unrecognised.
class Lv2Transport : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no descriptor is asked of a
    // library that did not load.
    void SetUp() override { ASSERT_TRUE(lv2Library().ok()) << lv2Library().error(); }

    // Renders input in runs of runSize frames, the sequence of each run
    // written by write(run index, first frame of the run).
    template <class Write>
    std::vector<float> render(const std::vector<float>& input, uint32_t runSize, Write&& write,
                              const Settings& settings) {
        PluginInstance instance(lv2Library().descriptor(0), kRate, map_.features());
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // that return void.
        EXPECT_TRUE(instance.ok());
        // Settings are applied in order, so a later entry for the same control wins over an
        // earlier one.
        for (const auto& [id, value] : settings) instance.controls[static_cast<std::size_t>(id)] = value;
        instance.activate();
        std::vector<float> audio = input;
        // Audio is interleaved stereo, hence half as many frames as samples here and the offset of
        // 2 * done below.
        const auto frames = static_cast<uint32_t>(audio.size() / 2);
        Sequence sequence(map_);
        for (uint32_t done = 0, run = 0; done < frames; done += runSize, ++run) {
            // Without this, the events of one run would be told again in the next. If write adds
            // nothing, the plugin gets an empty sequence.
            sequence.clear();
            write(sequence, run, done);
            // The buffer is asked for after write, so the port sees the finished sequence wherever
            // its bytes then lie.
            instance.connect(lv2::kTransportPort, sequence.buffer());
            // The last run is cut to what remains: 44100 frames in runs of 512 make 86 full runs
            // and one of 68.
            instance.process(audio.data() + 2 * done, std::min(runSize, frames - done));
        }
        return audio;
    }

    // The instance, the positions and the reference must all use this one rate, or song frames and
    // tempo would stand for different times.
    static constexpr double kRate = 44100.0;
    UridMap map_;
};

// The sync controls hold indexes into the plugin's note tables. They come after the busy settings
// so that they have the last word.
Settings syncedSettings() {
    Settings s = busySettings(2);
    s.emplace_back(kStutterAmount, 0.8f);
    s.emplace_back(plugin::kEchoSync, 11.0f);    // 1/4
    s.emplace_back(plugin::kStutterSync, 5.0f);  // 1/16
    return s;
}

// As jalv tells it: a position when the transport starts rolling and none
// while it rolls on; as a host may tell it too, the same position again in
// the middle of a run, where the song stands then. Both play what a render
// at the tempo plays.
TEST_F(Lv2Transport, APositionAtTheSongsStartPlaysWhatARenderAtItsTempoPlays) {
    // Three seconds at 127 beats a minute is 6.35 beats, each about 20835 frames long.
    const std::vector<float> input = testSignal(3 * 44100, 4);
    Settings settings = syncedSettings();
    settings.emplace_back(kMix, 1.0f);
    Settings library;
    // Controls numbered from kParamCount up are the plugin's own, so the reference does not get
    // them as settings. The song below carries the synced notes instead.
    for (const auto& setting : settings)
        if (setting.first < kParamCount) library.push_back(setting);
    const Song song{127.0, 11, 5};
    // Should the note tables be reordered, the test stops here instead of comparing renders of
    // other notes than the ones meant.
    ASSERT_STREQ(plugin::kEchoNotes[11].label, "1/4");
    ASSERT_STREQ(plugin::kStutterNotes[5].label, "1/16");
    const std::vector<float> expected = pluginReference(kRate, library, input, &song);
    // None of these sizes divides the 132300 frames, so each render also ends in a shortened run.
    for (const uint32_t runSize : {256u, 1000u, 4096u}) {
        EXPECT_EQ(difference(render(
                                 input, runSize,
                                 [](Sequence& s, uint32_t run, uint32_t) {
                                     // Later runs carry no event, so the plugin has to count the
                                     // song on by itself across runs.
                                     if (run == 0) s.position(0, rolling(0, 127.0, kRate));
                                 },
                                 settings),
                             expected),
                  "")
            << "runs of " << runSize;
    }
    EXPECT_EQ(difference(render(
                             input, 1000,
                             [](Sequence& s, uint32_t, uint32_t first) {
                                 // Both positions agree with a song that simply rolls on: the run
                                 // starting at frame 2000 is told 2000 at its start and 2300 at
                                 // offset 300. The last run has just 300 frames, which puts its
                                 // second position right past its end.
                                 s.position(0, rolling(first, 127.0, kRate));
                                 s.position(300, rolling(first + 300, 127.0, kRate));
                             },
                             settings),
                         expected),
              "");
}

// Broken atoms and numbers that are no tempo or position, every run after a
// good position at the song's start: the plugin plays what it plays told
// that position alone.
TEST_F(Lv2Transport, MalformedTruncatedAndNonsensePositionsAreIgnored) {
    const std::vector<float> input = testSignal(44100, 5);
    const Settings settings = syncedSettings();
    const auto good = [](Sequence& s, uint32_t run, uint32_t) {
        if (run == 0) s.position(0, rolling(0, 127.0, kRate));
    };
    const std::vector<float> expected = render(input, 512, good, settings);
    // Proves that the good position changes the sound. Otherwise a plugin deaf to its transport
    // would pass every case below.
    ASSERT_NE(difference(expected, render(
                                       input, 512, [](Sequence&, uint32_t, uint32_t) {}, settings)),
              "");

    using Break = void (*)(Sequence&, UridMap&);
    // The lambdas capture nothing, so they convert to plain function pointers; that is why the map
    // comes as a parameter.
    struct Case {
        const char* name;
        Break write;
    };
    const Case cases[] = {
        {"tempi out of range and not numbers",
         [](Sequence& s, UridMap&) {
             for (const double bpm : {0.0, 19.9, 999.5, -127.0, nan, inf})
                 s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Double, bpm}});
             // 1e30 still fits a float, so this is a finite tempo far out of range, not an
             // infinity.
             s.position(5, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 1e30}});
         }},
        {"positions that are not numbers",
         [](Sequence& s, UridMap&) {
             s.position(0,
                        {{LV2_TIME__frame, LV2_ATOM__Double, nan}, {LV2_TIME__speed, LV2_ATOM__Float, nan}});
             s.position(1, {{LV2_TIME__bar, LV2_ATOM__Double, inf},
                            {LV2_TIME__barBeat, LV2_ATOM__Float, nan},
                            {LV2_TIME__beatsPerBar, LV2_ATOM__Float, 4.0}});
             // Finite, yet far beyond what a 64-bit frame count holds, so a check for NaN and
             // infinity alone would not catch it.
             s.position(2, {{LV2_TIME__frame, LV2_ATOM__Double, 1e300}});
         }},
        {"an event larger than the sequence",
         [](Sequence& s, UridMap&) {
             // 60 is a tempo the plugin could play, here and in the cases below, so reading it
             // despite the damage would show as a difference from 127.
             s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0}});
             LV2_Atom_Event e;
             std::memcpy(&e, s.bytes().data() + sizeof(LV2_Atom_Sequence), sizeof e);
             // Atoms are padded to 8 bytes, so at most 7 spare bytes follow the body; 8 more
             // always reach past the sequence's end.
             e.body.size += 8;
             std::memcpy(s.bytes().data() + sizeof(LV2_Atom_Sequence), &e, sizeof e);
         }},
        {"a sequence cut inside its event",
         [](Sequence& s, UridMap&) {
             s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0}});
             LV2_Atom_Sequence h = s.header();
             // A float and its padding take 8 bytes, so taking off 12 leaves the tempo's value
             // outside the sequence.
             h.atom.size -= 12;
             s.keep(h);
         }},
        {"a property value larger than its object",
         [](Sequence& s, UridMap&) {
             s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0}});
             // The property's value atom in the first event: 16 bytes of sequence header, 16 of
             // event header, 8 of object body and 8 of key and context put it at byte 48.
             const std::size_t value = sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) +
                                       sizeof(LV2_Atom_Object_Body) + offsetof(LV2_Atom_Property_Body, value);
             uint32_t size = 64;
             std::memcpy(s.bytes().data() + value, &size, sizeof size);
         }},
        {"a tempo too short for its type, and of a type that is no number",
         [](Sequence& s, UridMap& map) {
             s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0}});
             const std::size_t value = sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) +
                                       sizeof(LV2_Atom_Object_Body) + offsetof(LV2_Atom_Property_Body, value);
             // Two bytes where a float needs four.
             LV2_Atom atom{2, map.id(LV2_ATOM__Float)};
             std::memcpy(s.bytes().data() + value, &atom, sizeof atom);
             // Well formed apart from its type, which is the only ground for ignoring it.
             s.position(1, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Bool, 60.0}});
         }},
        {"an object too short for its header, and one of another kind",
         [](Sequence& s, UridMap& map) {
             // An object's body starts with 8 bytes, its id and its type; this one has 4.
             s.event(0, map.id(LV2_ATOM__Object), std::vector<uint8_t>(4, 0));
             s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0}}, LV2_TIME__Rate);
             s.event(0, map.id(LV2_ATOM__Float), std::vector<uint8_t>(4, 0));
         }},
        {"a sequence of another type, or shorter than its own header",
         [](Sequence& s, UridMap& map) {
             s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 60.0}});
             LV2_Atom_Sequence h = s.header();
             h.atom.type = map.id(LV2_ATOM__Tuple);
             s.keep(h);
         }},
        {"a sequence shorter than its own header",
         [](Sequence& s, UridMap&) {
             LV2_Atom_Sequence h = s.header();
             // The sequence body's own fields take 8 bytes. Subtracting them from 4 in unsigned
             // 32-bit arithmetic would wrap to 4294967292 bytes of events.
             h.atom.size = 4;
             s.keep(h);
         }},
        {"events timed before the run and after it",
         [](Sequence& s, UridMap&) {
             // The values are themselves no position and no tempo, so what this case tests is that
             // the odd times do no harm.
             s.position(-100, {{LV2_TIME__frame, LV2_ATOM__Double, nan}});
             s.position(1 << 30, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, -1.0}});
         }},
    };
    for (const Case& c : cases) {
        UridMap* map = &map_;
        const Break write = c.write;
        const std::vector<float> got = render(
            input, 512,
            [&](Sequence& s, uint32_t run, uint32_t first) {
                good(s, run, first);
                // Run 0 stays intact so that the song starts. In later runs good writes nothing,
                // so the broken event is the first in the sequence, where the byte offsets above
                // expect it.
                if (run > 0) write(s, *map);
            },
            settings);
        EXPECT_EQ(difference(got, expected), "") << c.name;
    }
}

}  // namespace
