// What the LV2 plugin shows a host: its URI, its ports in index order and the
// limits it holds a host to. The plugin and the generator of its description
// both read it, so that they cannot disagree on a port's index.
#pragma once

#include <cstdint>

#include "core/controls.h"

namespace quorv::lv2 {

inline constexpr const char* kPluginUri = "urn:quorvanelith:quorvanelith";
// The editor, an LV2 UI of its own, after the plugin's URI; the framework
// that builds it is told the same (dpf/DistrhoPluginInfo.h: DISTRHO_UI_URI).
inline constexpr const char* kEditorFragment = "#editor";

// Stereo in, stereo out, then one control input per control of the plugin
// core in its order up to the bypass: the engine's parameters, then the
// seed and the bypass; then the latency the plugin reports, an output; then
// the meters, outputs (core/meters.h); then the two sync controls, and the
// host's transport, an atom input of time:Position objects.
// Each newer port follows the older ones, leaving every older index as it
// was, so that sessions and presets saved with fewer ports load unchanged.
enum Port : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFirstControl };
// The controls that come before the latency, as the first plugin had them.
inline constexpr int32_t kEarlyControls = plugin::kEchoSync;
inline constexpr uint32_t kLatencyPort = kFirstControl + static_cast<uint32_t>(kEarlyControls);
inline constexpr uint32_t kInputPeakPort = kLatencyPort + 1;    // dBFS
inline constexpr uint32_t kOutputPeakPort = kLatencyPort + 2;   // dBFS
inline constexpr uint32_t kStutterLampPort = kLatencyPort + 3;  // 1 while a slice replays, else 0
inline constexpr uint32_t kDropoutLampPort = kLatencyPort + 4;  // 1 while a dropout runs, else 0
inline constexpr uint32_t kLaterControlPort =
    kDropoutLampPort + 1;  // "Echo Sync", then the controls after it
inline constexpr uint32_t kTransportPort =
    kLaterControlPort + static_cast<uint32_t>(plugin::kControlCount - kEarlyControls);
inline constexpr uint32_t kPortCount = kTransportPort + 1;

constexpr uint32_t controlPort(int32_t control) {
    return control < kEarlyControls ? kFirstControl + static_cast<uint32_t>(control)
                                    : kLaterControlPort + static_cast<uint32_t>(control - kEarlyControls);
}
// The control a port carries, or -1.
constexpr int32_t controlOfPort(uint32_t port) {
    if (port >= kFirstControl && port < kLatencyPort) return static_cast<int32_t>(port - kFirstControl);
    if (port >= kLaterControlPort && port < kTransportPort)
        return kEarlyControls + static_cast<int32_t>(port - kLaterControlPort);
    return -1;
}

inline constexpr int32_t kMaxBlock = plugin::kMaxBlock;

}  // namespace quorv::lv2
