// The controls of a format whose host connects each to a float of its own
// (LV2, LADSPA): every run hands the core the values that changed since the
// last, so that a run at rest costs a comparison a control. Touched by the
// run alone, on the audio thread.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "core/core.h"

namespace quorv::plugin {

class ControlPorts {
public:
    void connect(int32_t id, const float* port) { ports_[static_cast<std::size_t>(id)] = port; }

    void passChanges(Core& core) {
        for (std::size_t id = 0; id < ports_.size(); ++id) {
            if (ports_[id] == nullptr) continue;
            const auto bits = std::bit_cast<uint32_t>(*ports_[id]);
            if (bits == last_[id]) continue;
            last_[id] = bits;
            core.setControl(static_cast<int32_t>(id), std::bit_cast<float>(bits));
        }
    }

private:
    std::array<const float*, kControlCount> ports_{};
    // No port has held anything yet: a NaN of a pattern of its own, and one
    // a port holding it would set nothing with anyway.
    static constexpr uint32_t kNothing = 0x7fc0'5151u;
    std::array<uint32_t, kControlCount> last_ = [] {
        std::array<uint32_t, kControlCount> a{};
        a.fill(kNothing);
        return a;
    }();
};

}  // namespace quorv::plugin
