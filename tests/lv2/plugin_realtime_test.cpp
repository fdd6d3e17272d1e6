// run() never allocates or releases memory: hosts call it on their audio
// thread. Counted by the allocation interposer (or the sanitizers' hooks)
// over every call the plugin makes, its own copy of the engine included:
// the check every format passes (support/format_realtime.h), and LV2's own
// runs while inactive and transport sequences cut short.
#include <gtest/gtest.h>
#include <lv2/atom/util.h>

#include <limits>
#include <utility>
#include <vector>

#include "hostile/allocation_counter.h"
#include "lv2/atoms.h"
#include "lv2/plugin_host.h"
#include "support/format_realtime.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

namespace {

// The plugin as support/format_realtime.h drives every format: the song told
// as jalv and Ardour tell it, one time:Position in the transport port's
// buffer, written before the counting starts and changed in place before
// each run, as a host's own buffer is.
class Lv2RealtimeInstance {
public:
    Lv2RealtimeInstance(const PluginLibrary& library, double rate, uint32_t)
        : song_(map_), instance_(library.descriptor(0), rate, map_.features()) {
        frameKey_ = map_.id(LV2_TIME__frame);
        tempoKey_ = map_.id(LV2_TIME__beatsPerMinute);
        song_.position(0, rolling(0, 120.0, rate));
        port_ = static_cast<LV2_Atom_Sequence*>(song_.buffer());
        if (instance_.ok()) instance_.connect(lv2::kTransportPort, port_);
    }
    bool ok() const { return instance_.ok(); }
    bool activate() { return instance_.activate(); }
    void set(int32_t id, float value) { instance_.set(id, value); }
    void process(float* frames, uint32_t count) { instance_.process(frames, count); }
    void playSong(double tempo, int64_t frame) {
        LV2_ATOM_SEQUENCE_FOREACH(port_, event) {
            auto* object = reinterpret_cast<LV2_Atom_Object*>(&event->body);
            LV2_ATOM_OBJECT_FOREACH(object, property) {
                if (property->key == frameKey_)
                    reinterpret_cast<LV2_Atom_Long*>(&property->value)->body = frame;
                if (property->key == tempoKey_)
                    reinterpret_cast<LV2_Atom_Float*>(&property->value)->body = static_cast<float>(tempo);
            }
        }
    }

private:
    UridMap map_;
    Sequence song_;
    PluginInstance instance_;
    LV2_Atom_Sequence* port_ = nullptr;
    LV2_URID frameKey_ = 0, tempoKey_ = 0;
};

}  // namespace

TEST(Lv2Realtime, RunAllocatesNothingWhateverTheChangesAndRunSizes) {
    const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    expectNoAllocationWhileProcessing<Lv2RealtimeInstance>(library);
}

// Nor does a run while the instance is not active, which plays silence, in
// an instance made without features, as some hosts make them.
TEST(Lv2Realtime, RunWhileInactiveAllocatesNothing) {
    const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    ASSERT_TRUE(library.ok()) << library.error();
    PluginInstance instance(library.descriptor(0), 48000.0);
    ASSERT_TRUE(instance.ok());
    std::vector<float> audio = testSignal(4096, 3);
    instance.activate();
    instance.process(audio.data(), 4096);
    instance.deactivate();
    AllocationWindow window;
    instance.process(audio.data(), 4096);
    window.close();
    EXPECT_EQ(window.counts().allocations, 0);
    EXPECT_EQ(window.counts().releases, 0);
    EXPECT_EQ(difference(audio, std::vector<float>(audio.size(), 0.0f)), "");
}

// The same while the host tells its transport with every run, both syncs on:
// a song that rolls, stops, jumps and changes tempo, in and out of range,
// in sequences whole and cut short.
TEST(Lv2Realtime, RunAllocatesNothingWhileTheTransportJumpsAndBends) {
    const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    ASSERT_TRUE(library.ok()) << library.error();
    UridMap map;
    const double tempos[] = {127.0, 0.0, -5.0, 1e9, std::numeric_limits<double>::quiet_NaN(), 20.0, 999.0};
    std::vector<Sequence> sequences;
    std::vector<void*> buffers;
    for (int i = 0; i < 16; ++i) {
        Sequence s(map);
        s.position(0, rolling(i * 7919, 127.0, 48000.0));
        s.position(50, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Double, tempos[i % 7]}});
        s.position(100, {{LV2_TIME__speed, LV2_ATOM__Float, i % 3 == 0 ? 0.0 : 1.0}});
        if (i % 4 == 3) {
            LV2_Atom_Sequence h = s.header();
            h.atom.size -= 12;  // the last event cut short
            s.keep(h);
        }
        sequences.push_back(std::move(s));
    }
    for (Sequence& s : sequences) buffers.push_back(s.buffer());
    PluginInstance instance(library.descriptor(0), 48000.0, map.features());
    ASSERT_TRUE(instance.ok());
    constexpr uint32_t kLongest = 20000;
    std::vector<float> left(kLongest), right(kLongest);
    const std::vector<float> signal = testSignal(kLongest, 3);
    for (uint32_t i = 0; i < kLongest; ++i) {
        left[i] = signal[2 * i];
        right[i] = signal[2 * i + 1];
    }
    instance.connect(lv2::kInLeft, left.data());
    instance.connect(lv2::kInRight, right.data());
    instance.connect(lv2::kOutLeft, left.data());
    instance.connect(lv2::kOutRight, right.data());
    instance.controls[static_cast<std::size_t>(kStutterAmount)] = 1.0f;
    instance.controls[static_cast<std::size_t>(plugin::kEchoSync)] = 9.0f;
    instance.controls[static_cast<std::size_t>(plugin::kStutterSync)] = 5.0f;
    instance.activate();

    const uint32_t runs[] = {1, 7, 512, 513, 4096, kLongest, 0, 64};
    AllocationWindow window;
    uint32_t frames = 0;
    for (int call = 0; frames < 5 * 48000; ++call) {
        instance.connect(lv2::kTransportPort, buffers[static_cast<std::size_t>(call) % buffers.size()]);
        instance.controls[static_cast<std::size_t>(plugin::kStutterSync)] = static_cast<float>(call / 5 % 9);
        const uint32_t count = runs[static_cast<std::size_t>(call) % std::size(runs)];
        instance.run(count);
        frames += count;
    }
    window.close();
    EXPECT_EQ(window.counts().allocations, 0);
    EXPECT_EQ(window.counts().releases, 0);
}
