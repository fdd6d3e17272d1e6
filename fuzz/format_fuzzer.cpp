// A hostile VST3 or CLAP host (QUORVANELITH_FUZZ_VST3 or _CLAP): reads its
// input as a script of calls through the format's entry points, with the
// hosts of tests/vst3 and tests/clap, to two instance slots in any order:
// make an instance at any rate and largest block, activate, deactivate,
// set any control to any value, process any number of frames up to the
// largest block of input with non-finite samples, save one instance's state
// and load it into the other, destroy. After every process call it checks
// that the output is finite and within [-4, 4] (input enters the core
// finite, at most 1e6 in magnitude here); the sanitizers watch the
// framework, the plugin core and the engine, built into this target.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/controls.h"
#include "fuzz_support.h"
#if defined(QUORVANELITH_FUZZ_VST3)
#include "vst3/vst3_host.h"
extern "C" const void* GetPluginFactory();
extern "C" bool ModuleEntry(void*);
using Library = quorv::test::Vst3Library;
using Instance = quorv::test::Vst3Instance;
const Library& theLibrary() {
    static const bool entered = ModuleEntry(nullptr);
    static const Library library(GetPluginFactory);
    (void)entered;
    return library;
}
#else
#include "clap/clap_host.h"
extern "C" const clap_plugin_entry_t clap_entry;
using Library = quorv::test::ClapLibrary;
using Instance = quorv::test::ClapInstance;
const Library& theLibrary() {
    static const Library library(&clap_entry);
    return library;
}
#endif

namespace {

constexpr uint32_t kLargestBlock = 4096;

struct Script {
    const uint8_t* data;
    std::size_t size, at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    float anyFloat() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Library& library = theLibrary();
    if (!library.ok()) fail("the plugin's entry failed");
    Script in{data, size};
    std::unique_ptr<Instance> slots[2];
    std::vector<float> audio(2 * kLargestBlock);
    uint32_t largest[2] = {0, 0};
    for (int calls = 0; !in.done() && calls < 64; ++calls) {
        const uint8_t op = in.byte();
        std::unique_ptr<Instance>& slot = slots[op & 1];
        uint32_t& maxBlock = largest[op & 1];
        switch ((op >> 1) % 7) {
            case 0: {
                static const double rates[] = {0.0, NAN, 1e9, 44100.0, 48000.0, 8000.0, 96000.0, 1000.5};
                const double rate = rates[in.byte() % 8];
                maxBlock = 1 + in.byte() * kLargestBlock / 256;
                slot = std::make_unique<Instance>(library, rate, maxBlock);
                if (!slot->ok()) slot.reset();
                break;
            }
            case 1:
                if (slot) slot->activate();
                break;
            case 2:
                if (slot) slot->deactivate();
                break;
            case 3: {
                const int32_t control = in.byte() % quorv::plugin::kControlCount;
                const float value = in.anyFloat();
                if (slot) slot->set(control, value);
                break;
            }
            case 4: {
                const uint32_t frames = in.u32() % (maxBlock + 1);
                const uint8_t shape = in.byte();
                for (uint32_t i = 0; i < 2 * frames; ++i)
                    audio[i] = shape == 0xFF && i % 97 == 0 ? NAN : std::sin(0.01f * static_cast<float>(i)) * static_cast<float>(shape % 4);
                if (!slot) break;
                slot->process(audio.data(), frames);
                for (uint32_t i = 0; i < 2 * frames; ++i)
                    if (!(std::fabs(audio[i]) <= 4.0f)) fail("an output sample is not finite or beyond [-4, 4]");
                break;
            }
            case 5:
                if (slots[0] && slots[1]) slots[1 - (op & 1)]->load(slot->save(), 1 + in.byte());
                break;
            case 6:
                slot.reset();
                break;
        }
    }
    return 0;
}
