// run() never allocates or releases memory: hosts call it on their audio
// thread. Counted by the allocation interposer (or the sanitizers' hooks)
// over every call the plugin makes, its own copy of the engine included.
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "hostile/allocation_counter.h"
#include "lv2/atoms.h"
#include "lv2/plugin_host.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

TEST(Lv2Realtime, RunAllocatesNothingWhateverTheControlsAndRunSizes) {
    const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    ASSERT_TRUE(library.ok()) << library.error();
    // The counter sees the plugin's own allocations: the instance, the ring
    // and the stutter buffer.
    AllocationWindow setUp;
    PluginInstance instance(library.descriptor(0), 48000.0);
    setUp.close();
    ASSERT_TRUE(instance.ok());
    ASSERT_GE(setUp.counts().allocations, 3) << "the allocation counter does not see the plugin";
    constexpr uint32_t kLongest = 100000;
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
    for (const auto& [index, value] : {std::pair{kStutterAmount, 1.0f},
                                       {kDropoutAmount, 1.0f},
                                       {kDropoutRate, 20.0f},
                                       {kCrackleDensity, 200.0f}})
        instance.controls[static_cast<std::size_t>(index)] = value;
    instance.activate();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.1f, 0.9f, nan, 1e30f, -std::numeric_limits<float>::infinity(), 0.5f};
    const uint32_t runs[] = {1, 7, 512, 513, 4096, kLongest, 0, 64};
    AllocationWindow window;
    uint32_t frames = 0;
    for (int call = 0; frames < 10 * 48000; ++call) {
        // A different value on two controls before every run, so that the
        // engine derives a new block set-up each time.
        const auto index = static_cast<std::size_t>(call % kParamCount);
        instance.controls[index] =
            kParamRanges[index].minValue + values[static_cast<std::size_t>(call) % std::size(values)] *
                                               (kParamRanges[index].maxValue - kParamRanges[index].minValue);
        instance.controls[static_cast<std::size_t>(kGhostEchoTime)] = 50.0f + static_cast<float>(call % 1400);
        const uint32_t count = runs[static_cast<std::size_t>(call) % std::size(runs)];
        instance.run(count);
        frames += count;
    }
    instance.deactivate();
    instance.run(4096);  // silence while inactive
    window.close();
    EXPECT_EQ(window.counts().allocations, 0);
    EXPECT_EQ(window.counts().releases, 0);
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
