// The plugin core's meters read on other threads while it plays, as an
// editor in the host's process reads them: without a lock, every value a
// reader gets is one the core published, and publications only move on.
// Meant to run under ThreadSanitizer too, where any data race fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/core.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::plugin;

TEST(MetersConcurrency, ReadersOnOtherThreadsWhileTheCorePlaysActivatesAndStops) {
    constexpr auto kDuration = std::chrono::milliseconds(1500);
    Core core(48000.0);
    for (const auto& [id, value] : {std::pair{kStutterAmount, 1.0f},
                                    {kStutterLength, 10.0f},
                                    {kDropoutAmount, 1.0f},
                                    {kDropoutRate, 20.0f},
                                    {kDropoutLength, 5.0f}})
        core.setControl(id, value);
    ASSERT_TRUE(core.activate());

    std::atomic<bool> stop{false};
    std::atomic<int64_t> badReads{0}, backwards{0}, lit{0}, loud{0};
    auto reader = [&] {
        uint32_t last = core.meters().publications();
        while (!stop.load()) {
            const Meters& m = core.meters();
            const uint32_t now = m.publications();
            const float in = m.inputPeak(), out = m.outputPeak();
            if (!(in >= 0.0f && in <= Core::kInputLimit) || !(out >= 0.0f && std::isfinite(out))) ++badReads;
            if (static_cast<int32_t>(now - last) < 0) ++backwards;
            if (m.stutterRepeating() || m.dropoutRunning()) ++lit;
            if (in > 0.5f) ++loud;
            last = now;
        }
    };
    std::thread first(reader), second(reader);

    const std::vector<float> signal = test::testSignal(48000);
    std::vector<float> left(256), right(256);
    const auto end = std::chrono::steady_clock::now() + kDuration;
    int64_t blocks = 0;
    for (std::size_t offset = 0; std::chrono::steady_clock::now() < end;
         offset = (offset + 256) % (48000 - 256)) {
        for (std::size_t i = 0; i < 256; ++i) {
            left[i] = signal[2 * (offset + i)];
            right[i] = signal[2 * (offset + i) + 1];
        }
        const float* in[2] = {left.data(), right.data()};
        float* out[2] = {left.data(), right.data()};
        core.process(in, out, 256);
        // Now and then stopped and started again, which clears the meters.
        if (++blocks % 500 == 0) {
            core.deactivate();
            ASSERT_TRUE(core.activate());
        }
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_GT(blocks, 1000);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_GT(lit.load(), 0);
    EXPECT_GT(loud.load(), 0);
}
