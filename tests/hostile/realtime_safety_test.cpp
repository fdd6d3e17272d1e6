// A processing call never allocates or releases memory, whatever the
// parameters and however often the host changes them: an allocation on the
// audio thread can wait on a lock inside the allocator and make the host miss
// its deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "module/module.h"
#include "hostile_host.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

namespace {

// Keeps the compiler from dropping an allocation that is released at once.
void escape(void* pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

}  // namespace

// Runs each form in a window of its own, since the zero counts in the tests below mean something
// only if the counter sees every way in which memory is taken here.
TEST(AllocationCounter, CountsEveryAllocationForm) {
    // A plain function pointer is enough because the lambdas capture nothing, and calling through
    // it takes no memory that could be mistaken for the form's own.
    struct Form {
        const char* name;
        void (*allocateAndRelease)();
    } forms[] = {
        {"malloc",
         [] {
             void* p = std::malloc(40);
             escape(p);
             std::free(p);
         }},
        {"calloc",
         [] {
             void* p = std::calloc(10, 4);
             escape(p);
             std::free(p);
         }},
        {"realloc",
         [] {
             // With a null pointer realloc acts as malloc, so this form both takes a new block and
             // enters through realloc.
             void* p = std::realloc(nullptr, 40);
             escape(p);
             std::free(p);
         }},
        {"aligned_alloc",
         [] {
             // The size is a multiple of the alignment, 128 = 2 * 64, as aligned_alloc requires.
             void* p = std::aligned_alloc(64, 128);
             escape(p);
             std::free(p);
         }},
        {"posix_memalign",
         [] {
             void* p = nullptr;
             ASSERT_EQ(posix_memalign(&p, 64, 128), 0);
             escape(p);
             std::free(p);
         }},
        {"new",
         [] {
             auto* p = new int(1);
             escape(p);
             delete p;
         }},
        {"new[]",
         [] {
             auto* p = new int[10];
             escape(p);
             delete[] p;
         }},
        {"new nothrow",
         [] {
             auto* p = new (std::nothrow) int(1);
             escape(p);
             delete p;
         }},
        {"new[] nothrow",
         [] {
             auto* p = new (std::nothrow) int[10];
             escape(p);
             delete[] p;
         }},
        {"new aligned",
         [] {
             // An alignment of 64 is above what plain operator new guarantees on the usual
             // platforms, so the new expression picks the overload that takes std::align_val_t.
             struct alignas(64) Wide {
                 float x[16];
             };
             auto* p = new Wide();
             escape(p);
             delete p;
         }},
        {"new[] aligned",
         [] {
             struct alignas(64) Wide {
                 float x[16];
             };
             auto* p = new Wide[3];
             escape(p);
             delete[] p;
         }},
        {"new aligned nothrow",
         [] {
             // Calls the operator itself, which gives 64 raw bytes and constructs no object; the
             // release has to name the same alignment.
             void* p = ::operator new (64, std::align_val_t{64}, std::nothrow);
             escape(p);
             ::operator delete (p, std::align_val_t{64}, std::nothrow);
         }},
        {"vector",
         [] {
             // The release comes from the destructor at the end of the lambda, which is still
             // before the window closes.
             std::vector<float> v(1000);
             escape(v.data());
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // Opened after the trace message is built and closed before the expectations, so that the
        // test framework's own allocations stay out of the counts.
        AllocationWindow window;
        form.allocateAndRelease();
        window.close();
        // At least one, not exactly one: a form may pass through another, as operator new commonly
        // does through malloc.
        EXPECT_GE(window.counts().allocations, 1);
        EXPECT_GE(window.counts().releases, 1);
    }
}

TEST(AllocationCounter, SeesTheModulesOwnAllocations) {
    AllocationWindow window;
    ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
    window.close();
    EXPECT_GE(window.counts().allocations, 2);  // the delay line and the stutter buffer

    // A second window, so that anything init itself released cannot count towards the two releases
    // expected of shutdown.
    AllocationWindow release;
    wexo_mod_shutdown();
    release.close();
    EXPECT_GE(release.counts().releases, 2);
}

TEST(RealTimeSafety, TenSecondsOfEveryEventFiringAllocateNothing) {
    constexpr int32_t kFrames = 48000 * 10;
    ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
    setEverythingFiring();
    const auto rows = paramRows();
    std::vector<float> stream = testSignal(kFrames);
    // The sizes are used in turn, and 1024 and 4096 exceed the 512 announced to init, so oversized
    // blocks are measured too.
    const int32_t blockSizes[] = {512, 1, 7, 64, 333, 1024, 4096, 2};

    // The events stay at their most frequent; every other parameter changes
    // before every block, now and then to a value out of range or NaN.
    const ParamId pinned[] = {kStutterAmount, kStutterRate, kDropoutAmount, kDropoutRate, kCrackleDensity};
    // The fixed seed makes every run draw the same parameters and values; it must not be zero,
    // from which this generator never moves.
    TestRandom random{12345u};
    AllocationCounts processing;
    AllocationCounts parameterCalls;
    int64_t blocks = 0;
    for (int32_t done = 0; done < kFrames; ++blocks) {
        AllocationWindow setting;
        // Up to four parameters are set before a block: a draw that lands on a pinned one is
        // skipped, not drawn again, and one index can come up twice.
        for (int k = 0; k < 4; ++k) {
            const auto index = static_cast<int32_t>(random.next() % kParamCount);
            bool isPinned = false;
            for (const ParamId p : pinned) isPinned = isPinned || index == p;
            if (isPinned) continue;
            const ParamInfo& row = rows[index];
            float value = row.minValue + (row.maxValue - row.minValue) * random.unit();
            // Kinds 0, 1 and 2 of the 16 replace the value with NaN, one too high or one too low;
            // the other 13 keep the value drawn within the range.
            const uint32_t kind = random.next() % 16;
            if (kind == 0) value = std::nanf("");
            // The added 1 puts the value above the range even when the maximum is 0; a maximum of
            // 20 gives 201.
            if (kind == 1) value = row.maxValue * 10.0f + 1.0f;
            if (kind == 2) value = row.minValue - 1000.0f;
            wexo_mod_set_param(index, value);
            (void)wexo_mod_get_param(index);
        }
        setting.close();
        parameterCalls.allocations += setting.counts().allocations;
        parameterCalls.releases += setting.counts().releases;

        // The eight sizes add up to 6039 frames, so 79 full turns cover 477081 of the 480000; six
        // more blocks leave 978 frames, to which the 4096 that comes next is cut.
        const int32_t count = std::min(blockSizes[blocks % std::size(blockSizes)], kFrames - done);
        float* block = stream.data() + 2 * static_cast<std::size_t>(done);
        AllocationWindow window;
        wexo_mod_process(block, count);
        window.close();
        processing.allocations += window.counts().allocations;
        processing.releases += window.counts().releases;
        done += count;
    }
    wexo_mod_shutdown();

    EXPECT_EQ(processing.allocations, 0) << "in " << blocks << " blocks";
    EXPECT_EQ(processing.releases, 0);
    EXPECT_EQ(parameterCalls.allocations, 0);
    EXPECT_EQ(parameterCalls.releases, 0);
    // Processing works in place, so the stream now holds the output, which must stay within the
    // limit despite the NaN and out-of-range settings.
    EXPECT_EQ(firstUnbounded(stream), -1);
}

// A host with many tracks: engines created at different rates, each
// processing as the others do, allocate only in init and give everything
// back when released.
TEST(RealTimeSafety, ManyEnginesAllocateOnlyInInitAndReleaseAll) {
    constexpr int kEngines = 64;
    const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 1000.5, 192000.0, 32000.0};
    // The engine objects are allocated before any window opens, so only what their init takes is
    // counted.
    const auto engines = std::make_unique<Module[]>(kEngines);
    std::vector<float> block = testSignal(777);
    const std::vector<float> input = block;

    AllocationWindow initialising;
    // Eight rates and five block sizes, 64 to 1024, share no common factor, so the first 40
    // engines all get different pairs.
    for (int i = 0; i < kEngines; ++i) ASSERT_EQ(engines[i].init(rates[i % 8], 64 << (i % 5)), 1);
    initialising.close();
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kEngines; ++i) {
            engines[i].setParam(round % kParamCount, 1e9f);
            // Restores the input that the previous engine overwrote; like setParam above, it stays
            // outside the window.
            block = input;
            AllocationWindow window;
            // The count runs from 1 to 777, never past the buffer. In round 8 engine 0 gets 1 +
            // 776 = 777 frames, though its init announced only 64.
            engines[i].process(block.data(), 1 + (round * 97 + i * 31) % 777);
            window.close();
            ASSERT_EQ(window.counts().allocations, 0) << "engine " << i << " round " << round;
            ASSERT_EQ(window.counts().releases, 0) << "engine " << i << " round " << round;
        }
    }
    AllocationWindow releasing;
    for (int i = 0; i < kEngines; ++i) engines[i].release();
    releasing.close();
    EXPECT_EQ(initialising.counts().allocations, 2 * kEngines);  // a delay line and a stutter buffer each
    EXPECT_EQ(initialising.counts().releases, 0);
    // Equal to the 128 allocations counted during init, so no buffer is left behind and none was
    // swapped for another along the way.
    EXPECT_EQ(releasing.counts().releases, 2 * kEngines);
    EXPECT_EQ(releasing.counts().allocations, 0);
}
