// The LV2 plugin: the plugin core behind the host's ports. It only hands the
// core the ports' values, buffers and the host's transport, and shows the
// core's meters in its output ports; everything it plays is the core's.
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/control_ports.h"
#include "core/core.h"
#include "lv2/ports.h"
#include "lv2/transport.h"

namespace quorv::lv2 {
namespace {

class Instance {
public:
    Instance(double sampleRate, const LV2_URID_Map* map) : core_(sampleRate) { transport_.map(map); }

    bool reset() { return core_.activate(); }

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
            case kLatencyPort:
                latency_ = static_cast<float*>(data);
                break;
            case kInputPeakPort:
            case kOutputPeakPort:
            case kStutterLampPort:
            case kDropoutLampPort:
                meters_.connect(port, static_cast<float*>(data));
                break;
            case kTransportPort:
                transport_.connect(data);
                break;
            default:
                if (const int32_t control = controlOfPort(port); control >= 0)
                    controls_.connect(control, static_cast<const float*>(data));
                break;
        }
    }

    // A failed activation leaves the core inactive: it then outputs silence
    // rather than the input passed through unprocessed.
    void activate() { core_.activate(); }
    void deactivate() { core_.deactivate(); }

    void run(uint32_t frames) {
        controls_.passChanges(core_);
        if (latency_ != nullptr) *latency_ = static_cast<float>(core_.latencyFrames());
        transport_.run(frames, [this](uint32_t offset, uint32_t count, const plugin::Transport* transport) {
            const float* const in[2] = {at(in_[0], offset), at(in_[1], offset)};
            float* const out[2] = {at(out_[0], offset), at(out_[1], offset)};
            core_.process(in, out, count, transport);
            meters_.collect(core_.meters());
        });
        meters_.show(core_.meters());
    }

private:
    template <class T>
    static T* at(T* channel, uint32_t offset) {
        return channel != nullptr ? channel + offset : nullptr;
    }

    // The meters' output ports, each written after every run wherever it
    // is connected: the peaks in dBFS, worked out again only when a peak
    // has changed, and the lamps as 0 or 1. A run the song's positions cut
    // in pieces is a process call of the core for each, and each publishes:
    // the ports show all that the run's calls published, so that no peak of
    // its first pieces falls out of the meters' hold before the run ends.
    class MeterPorts {
    public:
        void connect(uint32_t port, float* data) {
            if (port == kInputPeakPort) input_.port = data;
            if (port == kOutputPeakPort) output_.port = data;
            if (port == kStutterLampPort) stutter_ = data;
            if (port == kDropoutLampPort) dropout_ = data;
        }
        void collect(const plugin::Meters& meters) { plugin::Meters::fold(run_, meters.published()); }
        void show(const plugin::Meters& meters) {
            collect(meters);
            input_.show(run_.input);
            output_.show(run_.output);
            if (stutter_ != nullptr) *stutter_ = run_.stutterRepeating ? 1.0f : 0.0f;
            if (dropout_ != nullptr) *dropout_ = run_.dropoutRunning ? 1.0f : 0.0f;
            run_ = {};
        }

    private:
        struct Peak {
            float* port = nullptr;
            float peak = 0.0f;
            float db = plugin::Meters::decibels(0.0f);
            void show(float now) {
                if (port == nullptr) return;
                if (now != peak) db = plugin::Meters::decibels(peak = now);
                *port = db;
            }
        };
        Peak input_, output_;
        plugin::Meters::Piece run_{};  // what the run's calls published so far
        float* stutter_ = nullptr;
        float* dropout_ = nullptr;
    };

    plugin::Core core_;
    std::array<const float*, 2> in_{};
    std::array<float*, 2> out_{};
    plugin::ControlPorts controls_;
    float* latency_ = nullptr;
    MeterPorts meters_;
    TransportPort transport_;
};

// The host's URID map, when it offers one.
const LV2_URID_Map* uridMap(const LV2_Feature* const* features) {
    for (; features != nullptr && *features != nullptr; ++features)
        if ((*features)->URI != nullptr && std::strcmp((*features)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*features)->data);
    return nullptr;
}

Instance* self(LV2_Handle handle) { return static_cast<Instance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    if (!plugin::Core::acceptedRate(sampleRate)) return nullptr;
    auto* instance = new (std::nothrow) Instance(sampleRate, uridMap(features));
    if (instance == nullptr) return nullptr;
    // Refused at once when the buffers cannot be had, rather than silent later.
    if (!instance->reset()) {
        delete instance;
        return nullptr;
    }
    instance->deactivate();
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
