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
// core in its order: the engine's parameters, then the seed and the bypass,
// then the latency the plugin reports, an output; then the meters, outputs
// (core/meters.h).
// Each newer port follows the older ones, leaving every older index as it
// was, so that sessions and presets saved with fewer ports load unchanged.
enum Port : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFirstControl };
inline constexpr uint32_t kLatencyPort = kFirstControl + static_cast<uint32_t>(plugin::kControlCount);
inline constexpr uint32_t kInputPeakPort = kLatencyPort + 1;   // dBFS
inline constexpr uint32_t kOutputPeakPort = kLatencyPort + 2;  // dBFS
inline constexpr uint32_t kStutterLampPort = kLatencyPort + 3;  // 1 while a slice replays, else 0
inline constexpr uint32_t kDropoutLampPort = kLatencyPort + 4;  // 1 while a dropout runs, else 0
inline constexpr uint32_t kPortCount = kDropoutLampPort + 1;

constexpr uint32_t controlPort(int32_t control) { return kFirstControl + static_cast<uint32_t>(control); }

inline constexpr int32_t kMaxBlock = plugin::kMaxBlock;

}  // namespace quorv::lv2
