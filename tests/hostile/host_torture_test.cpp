// Hosts at every common sample rate and a few odd ones, with every block size
// from one frame to well beyond the largest announced, full-scale input, and
// hosts that re-initialise, cycle or call in the wrong order.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "hostile_host.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

namespace {

constexpr double kRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000, 384000, 1000.5};
constexpr int32_t kMaxBlock = 4096;
constexpr int32_t kBlockSizes[] = {1, 7, 64, 512, 1024, 4096, kMaxBlock + 1, 3 * kMaxBlock};

// Frames of audio for rate: enough for stutters and dropouts to come and go.
int32_t streamFrames(double rate) {
    const double seconds = kSanitized ? 0.2 : 0.5;
    return static_cast<int32_t>(rate * seconds);
}

void processAll(std::vector<float>& stream, int32_t blockSize) { processInBlocks(stream, {blockSize}); }

// Bytes of heap in use, where the C library tells and no sanitizer owns the heap.
std::optional<std::size_t> heapInUse() {
#if defined(__GLIBC__)
    if (!kSanitized) return mallinfo2().uordblks;
#endif
    return std::nullopt;
}

}  // namespace

TEST(HostTorture, EveryRateAndBlockSizeKeepsTheOutputBounded) {
    for (const double rate : kRates) {
        for (const int32_t blockSize : kBlockSizes) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
            // Noise with every event firing, then full scale with every
            // parameter at the top of its range.
            ASSERT_EQ(wexo_mod_init(rate, kMaxBlock), 1);
            setEverythingFiring();
            std::vector<float> noise = testSignal(streamFrames(rate), static_cast<uint32_t>(blockSize));
            processAll(noise, blockSize);
            EXPECT_EQ(firstUnbounded(noise), -1);

            ASSERT_EQ(wexo_mod_init(rate, kMaxBlock), 1);
            setAllAtMaximum();
            std::vector<float> full = fullScaleSignal(streamFrames(rate), static_cast<uint32_t>(blockSize));
            processAll(full, blockSize);
            EXPECT_EQ(firstUnbounded(full), -1);
        }
    }
    wexo_mod_shutdown();
}

TEST(HostTorture, ReinitAtAnotherRateWithoutShutdownStartsAfresh) {
    const struct {
        double from, to;
    } changes[] = {{48000, 96000}, {96000, 8000}, {384000, 1000.5}, {1000.5, 384000}, {44100, 44100}};
    for (const auto& change : changes) {
        SCOPED_TRACE(testing::Message() << change.from << " Hz to " << change.to << " Hz");
        const std::vector<float> input = testSignal(static_cast<int32_t>(change.to * 0.3), 3);

        ASSERT_EQ(wexo_mod_init(change.from, 512), 1);
        setAllAtMaximum();
        std::vector<float> before = fullScaleSignal(static_cast<int32_t>(change.from * 0.3));
        processAll(before, 512);
        ASSERT_EQ(wexo_mod_init(change.to, 256), 1);  // no shutdown in between
        setEverythingFiring();
        std::vector<float> reinitialised = input;
        processAll(reinitialised, 256);
        EXPECT_EQ(firstUnbounded(reinitialised), -1);

        wexo_mod_shutdown();
        ASSERT_EQ(wexo_mod_init(change.to, 256), 1);
        setEverythingFiring();
        std::vector<float> fresh = input;
        processAll(fresh, 256);
        EXPECT_EQ(firstDifference(fresh, reinitialised), -1);
    }
    wexo_mod_shutdown();
}

// Each init takes both buffers and each shutdown gives them back; so does
// an init over a module that is still ready. Under LeakSanitizer a buffer
// left behind fails the run; in the plain Linux build the heap in use is compared.
TEST(HostTorture, TenThousandInitShutdownCyclesLeaveNothingBehind) {
    float frames[2 * 16] = {};
    ASSERT_EQ(wexo_mod_init(1000.5, 16), 1);
    wexo_mod_shutdown();
    const std::optional<std::size_t> heapBefore = heapInUse();
    for (int cycle = 0; cycle < 10000; ++cycle) {
        ASSERT_EQ(wexo_mod_init(1000.5 + cycle % 7, 16), 1) << cycle;
        wexo_mod_process(frames, 16);
        wexo_mod_shutdown();
    }
    for (int cycle = 0; cycle < 1000; ++cycle) ASSERT_EQ(wexo_mod_init(1000.5, 1 + cycle % 64), 1) << cycle;
    wexo_mod_shutdown();
    EXPECT_EQ(heapInUse(), heapBefore);
}

TEST(HostTorture, ProcessingWhenNotReadyLeavesTheBlockAlone) {
    const std::vector<float> input = testSignal(1024);
    const struct {
        const char* what;
        void (*enterState)();
    } states[] = {
        {"after shutdown",
         [] {
             ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
             wexo_mod_shutdown();
         }},
        {"after shutdown twice",
         [] {
             ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
             wexo_mod_shutdown();
             wexo_mod_shutdown();
         }},
        {"after an infinite rate",
         [] {
             ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
             ASSERT_EQ(wexo_mod_init(std::numeric_limits<double>::infinity(), 512), 0);
         }},
        {"after a rate beyond 32-bit frame counts", [] { ASSERT_EQ(wexo_mod_init(2e9, 512), 0); }},
        {"after a block beyond 32-bit frame counts",
         [] { ASSERT_EQ(wexo_mod_init(48000.0, std::numeric_limits<int32_t>::max()), 0); }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        state.enterState();
        std::vector<float> block = input;
        wexo_mod_process(block.data(), 1024);
        wexo_mod_process(block.data(), 1);
        wexo_mod_process(nullptr, 1024);
        EXPECT_EQ(firstDifference(block, input), -1);
        // Parameters still work, and a later init makes the module ready again.
        wexo_mod_set_param(kMix, 0.0f);
        EXPECT_EQ(wexo_mod_get_param(kMix), 0.0f);
        ASSERT_EQ(wexo_mod_init(1000.5, 64), 1);
        wexo_mod_set_param(kMix, 0.0f);
        wexo_mod_set_param(kOutputGain, 0.5f);
        wexo_mod_process(block.data(), 1);
        EXPECT_EQ(block[0], input[0] * 0.5f);
        wexo_mod_shutdown();
    }
}

// A host's block need only be aligned for floats: one that starts 4 bytes
// past an 8-byte boundary renders the same bits as an aligned one.
TEST(HostTorture, ABlockAlignedOnlyForFloatsGivesTheSameBits) {
    const std::vector<float> input = fullScaleSignal(20000, 3);
    ASSERT_EQ(wexo_mod_init(44100.0, 512), 1);
    setEverythingFiring();
    std::vector<float> aligned = input;
    processInBlocks(aligned, {1, 333, 512});

    ASSERT_EQ(wexo_mod_init(44100.0, 512), 1);
    setEverythingFiring();
    std::vector<float> storage(input.size() + 1);
    float* const shifted = storage.data() + 1;
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(shifted) % 8, 0u);
    std::copy(input.begin(), input.end(), shifted);
    const int32_t frames = 20000;
    const int32_t sizes[] = {1, 333, 512};
    for (int32_t done = 0, k = 0; done < frames; ++k) {
        const int32_t count = std::min(sizes[k % 3], frames - done);
        wexo_mod_process(shifted + 2 * static_cast<std::ptrdiff_t>(done), count);
        done += count;
    }
    wexo_mod_shutdown();
    EXPECT_EQ(firstDifference(aligned, std::vector<float>(shifted, shifted + input.size())), -1);
}
