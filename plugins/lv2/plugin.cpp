// The LV2 plugin: one engine per instance, behind the host's ports. It only
// moves samples: each run interleaves the host's two channel buffers into a
// block of the instance's own, lets the engine process it in place and copies
// it back, so the output is the engine's to the bit, as the exported library
// gives it for the same rate, a largest block of 512 and the same input.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>

#include "engine/engine.h"
#include "engine/params.h"
#include "lv2/ports.h"

namespace quorv::lv2 {
namespace {

// The engine would take a rate up to 1000 Hz as 48000 and play at the wrong
// pitch, and it sizes its buffers by the rate: above 768 kHz, the highest
// rate audio interfaces offer (where the buffers take about 15 MB), an
// instance is refused too.
constexpr double kHighestSampleRate = 768000.0;

bool acceptedRate(double rate) {
    return rate > Engine::kLowestSampleRate && rate <= kHighestSampleRate;  // false for NaN
}

class Instance {
public:
    explicit Instance(double sampleRate) : sampleRate_(sampleRate) {}
    ~Instance() { engine_.release(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The engine as right after init: defaults, cleared buffers, the random
    // seed. The only place that allocates, apart from the instance itself.
    bool reset() {
        applied_ = defaultSnapshot();
        return engine_.init(sampleRate_, kMaxBlock) == 1;
    }

    void connect(uint32_t port, void* data) {
        switch (port) {
            case kInLeft:
                in_[0] = static_cast<const float*>(data);
                break;
            case kInRight:
                in_[1] = static_cast<const float*>(data);
                break;
            case kOutLeft:
                out_[0] = static_cast<float*>(data);
                break;
            case kOutRight:
                out_[1] = static_cast<float*>(data);
                break;
            default:
                if (port < kPortCount) controls_[port - kFirstControl] = static_cast<const float*>(data);
                break;
        }
    }

    // A failed init leaves the instance inactive: it then outputs silence
    // rather than the input passed through unprocessed.
    void activate() { active_ = reset(); }
    void deactivate() { active_ = false; }

    void run(uint32_t frames) {
        // Before activate and after deactivate the instance plays silence
        // and leaves the engine alone, so the next activate starts from init.
        if (!active_) {
            for (float* out : out_)
                if (out != nullptr) std::fill_n(out, frames, 0.0f);
            return;
        }
        applyControls();
        for (uint32_t done = 0; done < frames;) {
            const uint32_t count = std::min(frames - done, static_cast<uint32_t>(kMaxBlock));
            // Every input sample of the piece is read before any output sample
            // is written, so inputs and outputs may share memory.
            for (std::size_t c = 0; c < 2; ++c) {
                const float* in = in_[c];
                for (uint32_t i = 0; i < count; ++i) frames_[2 * i + c] = in != nullptr ? in[done + i] : 0.0f;
            }
            engine_.process(frames_.data(), static_cast<int32_t>(count));
            for (std::size_t c = 0; c < 2; ++c) {
                float* out = out_[c];
                if (out == nullptr) continue;
                for (uint32_t i = 0; i < count; ++i) out[done + i] = frames_[2 * i + c];
            }
            done += count;
        }
    }

private:
    // Each value goes through the engine's clamping (a NaN is ignored there,
    // which keeps the last value), and only when it differs bit for bit from
    // what this instance last set: hosts that run one frame at a time would
    // otherwise pay for 25 writes, and a new block set-up, per frame.
    void applyControls() {
        for (int32_t i = 0; i < kParamCount; ++i) {
            const float* port = controls_[static_cast<std::size_t>(i)];
            if (port == nullptr) continue;
            const float value = *port;
            float& applied = applied_[static_cast<std::size_t>(i)];
            if (std::bit_cast<uint32_t>(value) == std::bit_cast<uint32_t>(applied)) continue;
            engine_.setParam(i, value);
            applied = value;
        }
    }

    Engine engine_;
    const double sampleRate_;
    bool active_ = false;
    std::array<const float*, 2> in_{};
    std::array<float*, 2> out_{};
    std::array<const float*, kParamCount> controls_{};
    ParamSnapshot applied_{};
    // One interleaved piece. The engine loads a frame's two floats as one
    // 8-byte value, so the block is aligned for that.
    alignas(16) std::array<float, 2 * kMaxBlock> frames_{};
};

Instance* self(LV2_Handle handle) { return static_cast<Instance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*) {
    if (!acceptedRate(sampleRate)) return nullptr;
    auto* instance = new (std::nothrow) Instance(sampleRate);
    if (instance == nullptr) return nullptr;
    if (!instance->reset()) {
        delete instance;
        return nullptr;
    }
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { self(handle)->connect(port, data); }
void activate(LV2_Handle handle) { self(handle)->activate(); }
void run(LV2_Handle handle, uint32_t frames) { self(handle)->run(frames); }
void deactivate(LV2_Handle handle) { self(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete self(handle); }
const void* extensionData(const char*) { return nullptr; }

constexpr LV2_Descriptor kDescriptor = {
    kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace
}  // namespace quorv::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &quorv::lv2::kDescriptor : nullptr;
}
