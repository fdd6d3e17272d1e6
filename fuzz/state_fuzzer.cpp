// State of any kind, as a VST3 or CLAP host (QUORVANELITH_FUZZ_VST3 or _CLAP)
// hands it over from a session file: the input's first byte chooses the
// host's locale (the C one, or one that writes 0.5 as "0,5") and the size of
// the pieces the host reads in, the rest is the state. Loaded into a fresh
// instance, it must leave every control a number within its range (the
// format's value, made plain); the instance's own state then loads into
// another fresh instance, in the other locale, to the same values bit for
// bit; and both play a block whose output is finite and within [-4, 4].
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/controls.h"
#include "format_library.h"

namespace {

constexpr uint32_t kFrames = 256;

[[noreturn]] void fail(const char* what, int32_t control = -1) {
    std::fprintf(stderr, "%s%s%s\n", what, control >= 0 ? ": " : "",
                 control >= 0 ? quorv::plugin::controlRow(control).name : "");
    std::abort();
}

void useLocale(bool comma) {
    if (!comma || std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C");
}

uint32_t bitsOf(double value) {
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void playsWithinTheLimit(Instance& instance) {
    std::vector<float> audio(2 * kFrames);
    for (uint32_t i = 0; i < 2 * kFrames; ++i) audio[i] = std::sin(0.01f * static_cast<float>(i));
    if (!instance.activate()) return;
    instance.process(audio.data(), kFrames);
    for (const float x : audio)
        if (!(std::fabs(x) <= 4.0f)) fail("an output sample is not finite or beyond [-4, 4]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Library& library = theLibrary();
    if (!library.ok()) fail("the plugin's entry failed");
    const bool comma = data[0] & 0x80;
    const std::size_t chunk = 1 + data[0] % 127;
    const std::vector<char> state(data + 1, data + size);

    useLocale(comma);
    Instance first(library, 48000.0, kFrames);
    if (!first.ok()) fail("no instance");
    first.load(state, chunk);
    for (int32_t id = 0; id < quorv::plugin::kControlCount; ++id) {
        const quorv::plugin::ControlRow row = quorv::plugin::controlRow(id);
        const double value = first.value(id);
        const bool inRange = id == quorv::plugin::kEnabled ? value == 0.0 || value == 1.0
                                                           : value >= row.minValue && value <= row.maxValue;
        if (!inRange) fail("a control holds no value of its range after the load", id);
    }
    const std::vector<char> saved = first.save();

    useLocale(!comma);
    Instance second(library, 48000.0, kFrames);
    if (!second.ok()) fail("no instance");
    if (!second.load(saved, chunk)) fail("the instance's own state does not load");
    for (int32_t id = 0; id < quorv::plugin::kControlCount; ++id)
        if (bitsOf(second.value(id)) != bitsOf(first.value(id)))
            fail("a saved value comes back otherwise", id);

    playsWithinTheLimit(first);
    playsWithinTheLimit(second);
    useLocale(false);
    return 0;
}
