// What the LV2 plugin shows a host: its URI, its ports in index order and the
// limits it holds a host to. The plugin and the generator of its description
// both read it, so that they cannot disagree on a port's index.
#pragma once

#include <cstdint>

#include "engine/params.h"

namespace quorv::lv2 {

inline constexpr const char* kPluginUri = "urn:quorvanelith:quorvanelith";

// Stereo in, stereo out, then one control input per parameter in the
// engine's order.
enum Port : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFirstControl };
inline constexpr uint32_t kPortCount = kFirstControl + static_cast<uint32_t>(kParamCount);

constexpr uint32_t controlPort(int32_t param) { return kFirstControl + static_cast<uint32_t>(param); }

// The largest block the engine is initialised with, whatever the host's
// buffer size: it sizes the ring, and with it the sound once the ring has
// wrapped. One fixed value makes the plugin sound the same in every host, at
// every buffer size, and the same as the exported library initialised with
// 512. Longer host blocks are processed in pieces of this size.
inline constexpr int32_t kMaxBlock = 512;

}  // namespace quorv::lv2
