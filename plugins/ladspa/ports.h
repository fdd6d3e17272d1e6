// What the LADSPA plugin shows a host: its unique ID and label, and its
// ports in index order. The plugin and its tests both read it.
#pragma once

#include <cstdint>

#include "core/controls.h"

namespace quorv::ladspa {

// A LADSPA plugin is known to hosts by this number and its label; neither
// may ever change, or saved host setups lose the plugin.
inline constexpr unsigned long kUniqueId = 7341509;
inline constexpr const char* kLabel = "quorvanelith";

// Stereo in, stereo out, then one control input per control of the plugin
// core in its order up to the bypass, as the LV2 plugin numbers them (sox
// takes control values in this order), then an output that hosts read, by a
// convention of its name, as the plugin's latency in frames, then the
// controls after the bypass: a command line written for the ports before
// them plays as it did, with the later controls at their defaults.
enum Port : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFirstControl };
inline constexpr int32_t kEarlyControls = plugin::kEchoSync;
inline constexpr uint32_t kLatencyPort = kFirstControl + static_cast<uint32_t>(kEarlyControls);
inline constexpr uint32_t kLaterControlPort = kLatencyPort + 1;
inline constexpr uint32_t kPortCount =
    kLaterControlPort + static_cast<uint32_t>(plugin::kControlCount - kEarlyControls);

constexpr uint32_t controlPort(int32_t control) {
    return control < kEarlyControls ? kFirstControl + static_cast<uint32_t>(control)
                                    : kLaterControlPort + static_cast<uint32_t>(control - kEarlyControls);
}
constexpr int32_t controlOfPort(uint32_t port) {
    if (port >= kFirstControl && port < kLatencyPort) return static_cast<int32_t>(port - kFirstControl);
    if (port >= kLaterControlPort && port < kPortCount)
        return kEarlyControls + static_cast<int32_t>(port - kLaterControlPort);
    return -1;
}
inline constexpr const char* kLatencyPortName = "latency";

}  // namespace quorv::ladspa
