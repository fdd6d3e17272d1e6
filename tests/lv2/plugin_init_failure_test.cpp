// When the engine cannot obtain its buffers, instantiate returns NULL and a
// failed activate leaves the instance silent rather than passing its input
// through unprocessed. The failures come from a calloc of this executable's
// own, which takes the place of the C library's for the loaded plugin too.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "lv2/plugin_host.h"
#include "support/plugin_reference.h"
#include "support/streams.h"

extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

// The calls from now on that fail: after `callsBefore` successful ones, `failing` in a row.
thread_local int gCallsBefore = -1;
thread_local int gFailing = 0;

}  // namespace

extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (gCallsBefore == 0 && gFailing > 0) {
        --gFailing;
        return nullptr;
    }
    if (gCallsBefore > 0) --gCallsBefore;
    return __libc_calloc(count, size);
}

using namespace quorv;
using namespace quorv::test;

namespace {

struct FailingCalloc {
    FailingCalloc(int callsBefore, int failing) {
        gCallsBefore = callsBefore;
        gFailing = failing;
    }
    ~FailingCalloc() {
        gCallsBefore = -1;
        gFailing = 0;
    }
};

}  // namespace

TEST(Lv2InitFailure, InstantiateReturnsNullWhenEitherBufferCannotBeObtained) {
    const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    ASSERT_TRUE(library.ok()) << library.error();
    for (int buffer = 0; buffer < 2; ++buffer) {  // the ring, then the stutter buffer
        FailingCalloc failing(buffer, 1);
        PluginInstance instance(library.descriptor(0), 48000.0);
        EXPECT_FALSE(instance.ok()) << "buffer " << buffer;
    }
    PluginInstance instance(library.descriptor(0), 48000.0);
    EXPECT_TRUE(instance.ok());
}

TEST(Lv2InitFailure, AFailedActivatePlaysSilenceAndTheNextOnePlays) {
    const PluginLibrary library(QUORVANELITH_LV2_BINARY);
    ASSERT_TRUE(library.ok()) << library.error();
    ASSERT_TRUE(test::library().ok()) << test::library().error();
    PluginInstance instance(library.descriptor(0), 48000.0);
    ASSERT_TRUE(instance.ok());

    std::vector<float> audio = testSignal(4000, 2);
    {
        FailingCalloc failing(0, 1);
        instance.activate();
    }
    instance.process(audio.data(), 4000);
    for (const float x : audio) ASSERT_EQ(x, 0.0f);
    instance.deactivate();

    instance.activate();
    audio = testSignal(4000, 2);
    const std::vector<float> expected = libraryRender(48000.0, {}, audio);
    instance.process(audio.data(), 4000);
    for (std::size_t i = 0; i < audio.size(); ++i) ASSERT_EQ(bitsOf(audio[i]), bitsOf(expected[i])) << i;
}
