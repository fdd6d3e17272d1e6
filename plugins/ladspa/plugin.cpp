// The LADSPA plugin: the plugin core behind the host's ports. It hands the
// core the ports' values and buffers, and describes the controls with the
// hints LADSPA has; everything it plays is the core's.
#include <ladspa.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <new>

#include "core/control_ports.h"
#include "core/core.h"
#include "engine/identity.h"
#include "engine/params.h"
#include "ladspa/ports.h"

namespace quorv::ladspa {
namespace {

class Instance {
public:
    explicit Instance(double sampleRate) : core_(sampleRate) {}

    bool activate() { return core_.activate(); }
    void deactivate() { core_.deactivate(); }

    void connect(unsigned long port, LADSPA_Data* data) {
        switch (port) {
            case kInLeft:
                in_[0] = data;
                break;
            case kInRight:
                in_[1] = data;
                break;
            case kOutLeft:
                out_[0] = data;
                break;
            case kOutRight:
                out_[1] = data;
                break;
            case kLatencyPort:
                latency_ = data;
                break;
            default:
                if (port < kPortCount)
                    if (const int32_t control = controlOfPort(static_cast<uint32_t>(port)); control >= 0)
                        controls_.connect(control, data);
                break;
        }
    }

    void run(unsigned long frames) {
        controls_.passChanges(core_);
        if (latency_ != nullptr) *latency_ = static_cast<LADSPA_Data>(core_.latencyFrames());
        // A host's count is unsigned long; the core takes blocks of any
        // length up to 32 bits, so a longer one goes in several calls.
        constexpr unsigned long kLongest = 1ul << 30;
        for (unsigned long done = 0; done < frames;) {
            const unsigned long count = frames - done < kLongest ? frames - done : kLongest;
            const float* const in[2] = {in_[0] ? in_[0] + done : nullptr, in_[1] ? in_[1] + done : nullptr};
            float* const out[2] = {out_[0] ? out_[0] + done : nullptr, out_[1] ? out_[1] + done : nullptr};
            core_.process(in, out, static_cast<uint32_t>(count));
            done += count;
        }
    }

private:
    plugin::Core core_;
    std::array<const LADSPA_Data*, 2> in_{};
    std::array<LADSPA_Data*, 2> out_{};
    plugin::ControlPorts controls_;
    LADSPA_Data* latency_ = nullptr;
};

Instance* self(LADSPA_Handle handle) { return static_cast<Instance*>(handle); }

LADSPA_Handle instantiate(const LADSPA_Descriptor*, unsigned long sampleRate) {
    const auto rate = static_cast<double>(sampleRate);
    if (!plugin::Core::acceptedRate(rate)) return nullptr;
    auto* instance = new (std::nothrow) Instance(rate);
    if (instance == nullptr) return nullptr;
    // Refused at once when the buffers cannot be had, rather than silent
    // later. Left active, for hosts that run a plugin without activating it.
    if (!instance->activate()) {
        delete instance;
        return nullptr;
    }
    return instance;
}

void connectPort(LADSPA_Handle handle, unsigned long port, LADSPA_Data* data) {
    self(handle)->connect(port, data);
}
// A failed activation leaves the core inactive: it then outputs silence
// rather than the input passed through unprocessed.
void activate(LADSPA_Handle handle) { self(handle)->activate(); }
void run(LADSPA_Handle handle, unsigned long frames) { self(handle)->run(frames); }
void deactivate(LADSPA_Handle handle) { self(handle)->deactivate(); }
void cleanup(LADSPA_Handle handle) { delete self(handle); }

// The default hint nearest the control's default, measured on the scale the
// control is heard on; the first of equals in the header's order. A host
// that takes the hints plays that value, which is seldom the default itself.
LADSPA_PortRangeHintDescriptor nearestDefault(const plugin::ControlRow& row, bool logarithmic, bool integer) {
    const double lo = row.minValue, hi = row.maxValue, want = row.defaultValue;
    auto between = [&](double share) {
        return logarithmic ? std::exp(std::log(lo) * (1.0 - share) + std::log(hi) * share)
                           : lo * (1.0 - share) + hi * share;
    };
    struct Candidate {
        LADSPA_PortRangeHintDescriptor hint;
        double value;
    };
    const std::array<Candidate, 9> candidates = {{
        {LADSPA_HINT_DEFAULT_MINIMUM, lo},
        {LADSPA_HINT_DEFAULT_LOW, between(0.25)},
        {LADSPA_HINT_DEFAULT_MIDDLE, between(0.5)},
        {LADSPA_HINT_DEFAULT_HIGH, between(0.75)},
        {LADSPA_HINT_DEFAULT_MAXIMUM, hi},
        {LADSPA_HINT_DEFAULT_0, 0.0},
        {LADSPA_HINT_DEFAULT_1, 1.0},
        {LADSPA_HINT_DEFAULT_100, 100.0},
        {LADSPA_HINT_DEFAULT_440, 440.0},
    }};
    auto distance = [&](double value) {
        return logarithmic ? std::fabs(std::log(value) - std::log(want)) : std::fabs(value - want);
    };
    LADSPA_PortRangeHintDescriptor best = LADSPA_HINT_DEFAULT_NONE;
    double bestDistance = INFINITY;
    for (const Candidate& c : candidates) {
        if (!(c.value >= lo && c.value <= hi)) continue;
        // Hosts round an integer control's default.
        const double value = integer ? std::round(c.value) : c.value;
        if (const double d = distance(value); d < bestDistance) {
            best = c.hint;
            bestDistance = d;
        }
    }
    return best;
}

struct Description {
    std::array<LADSPA_PortDescriptor, kPortCount> kinds{};
    std::array<const char*, kPortCount> names{};
    std::array<LADSPA_PortRangeHint, kPortCount> hints{};
    LADSPA_Descriptor descriptor{};

    Description() {
        constexpr LADSPA_PortDescriptor kAudioIn = LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO;
        constexpr LADSPA_PortDescriptor kAudioOut = LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO;
        kinds[kInLeft] = kinds[kInRight] = kAudioIn;
        kinds[kOutLeft] = kinds[kOutRight] = kAudioOut;
        names[kInLeft] = "Left In";
        names[kInRight] = "Right In";
        names[kOutLeft] = "Left Out";
        names[kOutRight] = "Right Out";
        for (int32_t id = 0; id < plugin::kControlCount; ++id) {
            const uint32_t port = controlPort(id);
            const plugin::ControlRow row = plugin::controlRow(id);
            kinds[port] = LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL;
            names[port] = row.name;
            LADSPA_PortRangeHint& hint = hints[port];
            if (id == plugin::kEnabled) {
                // A toggle takes no other hint but its default; above 0 is on.
                hint.HintDescriptor = LADSPA_HINT_TOGGLED | LADSPA_HINT_DEFAULT_1;
                continue;
            }
            const bool logarithmic =
                isValidParam(id) && kParamRanges[static_cast<std::size_t>(id)].logarithmic;
            const bool integer = plugin::isIntegerControl(id);
            hint.HintDescriptor = LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE |
                                  (logarithmic ? LADSPA_HINT_LOGARITHMIC : 0) |
                                  (integer ? LADSPA_HINT_INTEGER : 0) |
                                  nearestDefault(row, logarithmic, integer);
            hint.LowerBound = row.minValue;
            hint.UpperBound = row.maxValue;
        }
        kinds[kLatencyPort] = LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL;
        names[kLatencyPort] = kLatencyPortName;
        hints[kLatencyPort].HintDescriptor =
            LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_INTEGER | LADSPA_HINT_DEFAULT_0;
        hints[kLatencyPort].LowerBound = 0.0f;
        descriptor.UniqueID = kUniqueId;
        descriptor.Label = kLabel;
        // The core neither allocates nor locks while processing, and it
        // reads its input before it writes its output, so buffers may be shared.
        descriptor.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
        descriptor.Name = kModuleName;
        descriptor.Maker = kModuleAuthor;
        descriptor.Copyright = "ISC";
        descriptor.PortCount = kPortCount;
        descriptor.PortDescriptors = kinds.data();
        descriptor.PortNames = names.data();
        descriptor.PortRangeHints = hints.data();
        descriptor.instantiate = instantiate;
        descriptor.connect_port = connectPort;
        descriptor.activate = activate;
        descriptor.run = run;
        descriptor.deactivate = deactivate;
        descriptor.cleanup = cleanup;
    }
};

}  // namespace
}  // namespace quorv::ladspa

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(
    unsigned long index) {
    static const quorv::ladspa::Description description;
    return index == 0 ? &description.descriptor : nullptr;
}
