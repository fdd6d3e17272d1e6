// A hostile VST3 or CLAP host (QUORVANELITH_FUZZ_VST3 or _CLAP): reads its
// input as a script of calls through the format's entry points, with the
// hosts of tests/vst3 and tests/clap, to two instance slots in any order:
// make an instance at any rate and largest block, activate, deactivate,
// set any control to any value, send a change under any parameter id at
// all, process any number of frames up to the largest block of input that
// is a tone, holds NaN or holds any float the script gives (the float's
// largest among them), save one instance's state and load it into the
// other, load bytes of the script as a state, switch between the C and a
// comma-decimal locale, tell a song rolling from any frame at any tempo
// (out of range and not a number among them; each process call then tells
// it on, and a jump is a new song), destroy. After every process call it checks that
// the output is finite and within [-4, 4], or, where the bypass lets the
// input through, within the input's own size as the plugin holds it; the
// sanitizers watch the framework, the plugin core and the engine, built
// into this target.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/controls.h"
#include "core/core.h"
#include "format_library.h"
#include "fuzz_support.h"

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
    double anyDouble() {
        const uint64_t bits = uint64_t{u32()} << 32 | u32();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::vector<char> bytes(std::size_t count) {
        std::vector<char> out;
        while (count-- > 0 && !done()) out.push_back(static_cast<char>(byte()));
        return out;
    }
};

// A host's locale: the C one, or one that writes 0.5 as "0,5", where installed.
void useLocale(bool comma) {
    if (!comma || std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C");
}

// What an output sample may be: the effect's limit, or the input as the
// plugin core holds it where the bypass crossfades to it or the mix hears it;
// a little room for the crossfade's rounding. The dry is heard a latency
// late, so the input that bounds it is any the instance has taken.
float outputBound(float largestInput) {
    return std::max(4.0f, std::min(largestInput, quorv::plugin::Core::kInputLimit)) * 1.0001f;
}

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
    float loudest[2] = {0.0f, 0.0f};  // the largest finite input sample each instance has taken
    for (int calls = 0; !in.done() && calls < 64; ++calls) {
        const uint8_t op = in.byte();
        std::unique_ptr<Instance>& slot = slots[op & 1];
        uint32_t& maxBlock = largest[op & 1];
        float& loudestInput = loudest[op & 1];
        switch ((op >> 1) % 10) {
            case 0: {
                static const double rates[] = {0.0, NAN, 1e9, 44100.0, 48000.0, 8000.0, 96000.0, 1000.5};
                const double rate = rates[in.byte() % 8];
                maxBlock = 1 + in.byte() * kLargestBlock / 256;
                slot = std::make_unique<Instance>(library, rate, maxBlock);
                loudestInput = 0.0f;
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
            case 4:
            case 7: {
                const uint32_t frames = in.u32() % (maxBlock + 1);
                const uint8_t shape = in.byte();
                // A tone, now and then NaN in it; or floats of the script's, any at all.
                const bool given = (op >> 1) % 10 == 7;
                const float given0 = given ? in.anyFloat() : 0.0f, given1 = given ? in.anyFloat() : 0.0f;
                float largestInput = 0.0f;
                for (uint32_t i = 0; i < 2 * frames; ++i) {
                    if (given)
                        audio[i] = i % (1 + shape % 64) == 0 ? (i & 2 ? given1 : given0)
                                                             : std::sin(0.01f * static_cast<float>(i));
                    else
                        audio[i] = shape == 0xFF && i % 97 == 0 ? NAN
                                                                : std::sin(0.01f * static_cast<float>(i)) *
                                                                      static_cast<float>(shape % 4);
                    if (std::isfinite(audio[i])) largestInput = std::max(largestInput, std::fabs(audio[i]));
                }
                if (!slot) break;
                loudestInput = std::max(loudestInput, largestInput);
                slot->process(audio.data(), frames);
                const float bound = outputBound(loudestInput);
                for (uint32_t i = 0; i < 2 * frames; ++i)
                    if (!(std::fabs(audio[i]) <= bound))
                        fail("an output sample is not finite or beyond its bound");
                break;
            }
            case 5:
                if (slots[0] && slots[1]) slots[1 - (op & 1)]->load(slot->save(), 1 + in.byte());
                break;
            case 6:
                slot.reset();
                break;
            case 8: {
                const uint32_t id = in.u32();
                const double value = in.anyDouble();
                const uint8_t space = in.byte();
                if (slot) sendAnyId(*slot, id, value, space);
                break;
            }
            case 9: {
                const uint8_t what = in.byte();
                if (what < 32) {
                    useLocale(what & 1);
                    break;
                }
                if (what < 64) {
                    static const double tempos[] = {127.0, 0.0,   -1.0, 19.99,    20.0,
                                                    999.0, 999.5, NAN,  INFINITY, 1e300};
                    const double tempo = what % 16 < 10 ? tempos[what % 16] : in.anyDouble();
                    const auto frame = static_cast<int64_t>(static_cast<int32_t>(in.u32()));
                    if (slot) slot->playSong(tempo, frame);
                    break;
                }
                const std::vector<char> state = in.bytes(in.byte() * 4u);
                if (slot) slot->load(state, 1 + what % 64);
                break;
            }
        }
    }
    useLocale(false);
    return 0;
}
