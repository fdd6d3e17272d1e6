// A format's process call never allocates or releases memory: hosts call it
// on their audio thread. Counted by the allocation interposer (or the
// sanitizers' hooks) over every call the plugin makes, the framework's and
// the engine's included, with new parameter values in every call, and a
// song whose tempo, position and rolling change with every call, told as
// the format tells them, in and out of range and not numbers.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/controls.h"
#include "hostile/allocation_counter.h"
#include "support/streams.h"

namespace quorv::test {

template <class Instance, class Library>
void expectNoAllocationWhileProcessing(const Library& library) {
    ASSERT_TRUE(library.ok()) << library.error();
    constexpr uint32_t kLongest = 100000;
    AllocationWindow setUp;
    Instance instance(library, 48000.0, kLongest);
    ASSERT_TRUE(instance.ok());
    for (const auto& [index, value] : {std::pair{kStutterAmount, 1.0f},
                                       {kDropoutAmount, 1.0f},
                                       {kDropoutRate, 20.0f},
                                       {kCrackleDensity, 200.0f}})
        instance.set(index, value);
    ASSERT_TRUE(instance.activate());
    std::vector<float> audio = testSignal(kLongest, 3);
    instance.process(audio.data(), kLongest);  // the host's own buffers are sized here
    setUp.close();
    // The counter sees the plugin's own allocations: the instance, the ring and the stutter buffer.
    ASSERT_GE(setUp.counts().allocations, 3) << "the allocation counter does not see the plugin";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.1f, 0.9f, nan, 1e30f, -std::numeric_limits<float>::infinity(), 0.5f};
    const uint32_t runs[] = {1, 7, 512, 513, 4096, kLongest, 0, 64};
    const double tempos[] = {127.0, 0.0,   -90.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                             20.0,  999.0, 19.0};
    AllocationWindow window;
    uint32_t frames = 0;
    for (int call = 0; frames < 10 * 48000; ++call) {
        const auto index = static_cast<int32_t>(call % kParamCount);
        const plugin::ControlRow row = plugin::controlRow(index);
        instance.set(index, row.minValue + values[static_cast<std::size_t>(call) % std::size(values)] *
                                               (row.maxValue - row.minValue));
        instance.set(kGhostEchoTime, 50.0f + static_cast<float>(call % 1400));
        instance.set(plugin::kSeed, static_cast<float>(call % 3));
        instance.set(plugin::kEnabled, static_cast<float>(call / 7 % 2));
        instance.set(plugin::kEchoSync, static_cast<float>(call % 19));
        instance.set(plugin::kStutterSync, static_cast<float>(call / 3 % 9));
        instance.playSong(tempos[static_cast<std::size_t>(call) % std::size(tempos)],
                          (call * 7919) % 300000 - 1000);
        const uint32_t count = runs[static_cast<std::size_t>(call) % std::size(runs)];
        instance.process(audio.data(), count);
        frames += count;
    }
    window.close();
    EXPECT_EQ(window.counts().allocations, 0);
    EXPECT_EQ(window.counts().releases, 0);
}

}  // namespace quorv::test
