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
// core in its order, as the LV2 plugin numbers them (sox takes control
// values in this order), then an output that hosts read, by a convention of
// its name, as the plugin's latency in frames.
enum Port : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFirstControl };
inline constexpr uint32_t kLatencyPort = kFirstControl + static_cast<uint32_t>(plugin::kControlCount);
inline constexpr uint32_t kPortCount = kLatencyPort + 1;
inline constexpr const char* kLatencyPortName = "latency";

}  // namespace quorv::ladspa
