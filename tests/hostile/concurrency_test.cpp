// Parameters set and read from other threads while blocks are processed, as
// the interface allows: each parameter is one cell, written and read whole,
// and the processing call takes its snapshot without locks. Meant to run under
// ThreadSanitizer too, where any data race fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "hostile_host.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

// Three threads share the module: the processor watches the clock and raises stop, while setter
// and reader loop until they see it. Failures are only counted while the threads run and are
// judged once all three have joined.
TEST(Concurrency, ParametersSetAndReadWhileBlocksAreProcessed) {
    constexpr auto kDuration = std::chrono::milliseconds(2500);
    // Stands before the threads start: a fatal assertion returns from the test, and destroying a
    // std::thread still joinable would end the process.
    ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
    setEverythingFiring();
    const auto rows = paramRows();

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0}, sets{0}, reads{0};
    std::atomic<int64_t> unboundedOutputs{0}, badReads{0}, badRecords{0};

    std::thread processor([&] {
        const std::vector<float> input = testSignal(48000);
        std::vector<float> block(2 * 256);
        const auto end = std::chrono::steady_clock::now() + kDuration;
        // With 96000 samples and blocks of 512 this is 95488. Keeping the offset below it keeps
        // the copy inside the input. The first pass ends at 95232, then 95744 wraps to 256, an
        // even offset, so left and right stay in place.
        const std::size_t lastOffset = input.size() - block.size();
        for (std::size_t offset = 0; std::chrono::steady_clock::now() < end;
             offset = (offset + block.size()) % lastOffset) {
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(offset), block.size(), block.begin());
            wexo_mod_process(block.data(), 256);
            if (firstUnbounded(block) != -1) ++unboundedOutputs;
            ++blocks;
        }
        stop = true;
    });

    // Any index, in range or not, any value: in range, beyond it, infinite, NaN.
    std::thread setter([&] {
        TestRandom random{777u};
        while (!stop) {
            // Gives -1 to kParamCount, one index out of range at each end. The cast comes before
            // the subtraction, so 0 becomes -1 and not a huge unsigned number.
            const auto index = static_cast<int32_t>(random.next() % (kParamCount + 2)) - 1;
            // Only the lookup in rows is clamped; the module still gets the raw index.
            const ParamInfo& row = rows[static_cast<std::size_t>(std::clamp(index, 0, kParamCount - 1))];
            float value = row.minValue + (row.maxValue - row.minValue) * random.unit();
            // Half the draws, 4 to 7, keep the value within the range.
            switch (random.next() % 8) {
                case 0:
                    value = std::nanf("");
                    break;
                case 1:
                    value = row.maxValue + 1e4f * random.unit();
                    break;
                case 2:
                    value = row.minValue - 1e4f * random.unit();
                    break;
                case 3:
                    value = random.bipolar() < 0.0f ? -INFINITY : INFINITY;
                    break;
                default:
                    break;
            }
            wexo_mod_set_param(index, value);
            ++sets;
        }
    });

    std::thread reader([&] {
        while (!stop) {
            for (int32_t i = 0; i < kParamCount; ++i) {
                const float value = wexo_mod_get_param(i);
                // Written as a negation so that NaN, which fails both comparisons, counts as bad.
                if (!(value >= rows[i].minValue && value <= rows[i].maxValue)) ++badReads;
            }
            ParamInfo info;
            // Only this thread increments reads, so the index is the same here and in the
            // comparison below.
            wexo_mod_get_param_info(static_cast<int32_t>(reads % kParamCount), &info);
            if (info.minValue != rows[reads % kParamCount].minValue) ++badRecords;
            ModuleInfo module;
            wexo_mod_get_info(&module);
            if (module.hostTag != 1) ++badRecords;
            ++reads;
        }
    });

    processor.join();
    setter.join();
    reader.join();
    // Only after the joins, when no thread can still be calling the module.
    wexo_mod_shutdown();

    // Without these three, a thread that never got a turn would let the zero counts below pass
    // unearned.
    EXPECT_GT(blocks, 0);
    EXPECT_GT(sets, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(unboundedOutputs, 0) << "blocks with output not within [-4, 4], of " << blocks;
    EXPECT_EQ(badReads, 0) << "of " << reads << " rounds of reads";
    EXPECT_EQ(badRecords, 0);
}
